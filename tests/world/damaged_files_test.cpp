// World files that are not what they claim: pipes, devices, folders, link loops, oversized
// files, inflate bombs and chunks of millions of tiny values. Each read answers at once with
// its error, and a damaged region file or chunk costs bounded work and memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "../support/damaged_files.h"
#include "bedrock/level_dat.h"
#include "common/file_io.h"
#include "markers/region_walk.h"
#include "render/chunk_sampling.h"
#include "render/tile_sources.h"
#include "world/chunk_scan.h"
#include "world/inflate.h"
#include "world/inhabited.h"
#include "world/nbt_file.h"
#include "world/region_reader.h"
#include "world_test_support.h"

namespace qm {
namespace damaged_files_test {

using test::Bytes;
using test::Damage;
using test::NbtWriter;
using test::TempDir;

constexpr Damage kAllDamage[] = {Damage::Pipe, Damage::DevZero, Damage::Directory, Damage::LinkLoop,
                                 Damage::TooLarge};

class DamagedWorldFile : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedWorldFile, WholeFileReadAnswersTheReadersText) {
    TempDir dir;
    const auto path = dir / "level.dat";
    test::make_damaged(path, GetParam(), kSmallFileLimit);
    const std::string text = test::damage_text(GetParam(), kSmallFileLimit);

    auto whole = read_file(path, kSmallFileLimit);
    ASSERT_FALSE(whole.ok());
    EXPECT_EQ(whole.error(), text);
    EXPECT_FALSE(read_whole_file(path, kSmallFileLimit).has_value());

    // Java level.dat and player files: the open error, never a decode error.
    auto java = read_gzip_nbt_file(path);
    ASSERT_FALSE(java.ok());
    EXPECT_EQ(java.error(), "Cannot open " + path.string() + ": " + text);

    auto bedrock = read_bedrock_level_dat(path);
    ASSERT_FALSE(bedrock.ok());
    EXPECT_EQ(bedrock.error(), "Cannot read level.dat: " + text);
}

TEST_P(DamagedWorldFile, RegionFileReadsAsUnreadable) {
    TempDir dir;
    const auto path = dir / "r.0.0.mca";
    test::make_damaged(path, GetParam(), kRegionFileLimit);
    auto whole = read_whole_file_or_error(path);
    ASSERT_FALSE(whole.ok());
    EXPECT_EQ(whole.error(), test::damage_text(GetParam(), kRegionFileLimit));
}

TEST_P(DamagedWorldFile, RegionListingSkipsIt) {
    TempDir dir;
    const auto folder = dir / "region";
    std::filesystem::create_directories(folder);
    test::make_damaged(folder / "r.0.0.mca", GetParam(), kRegionFileLimit);
    // A device full of non-zero bytes would look like a location table.
    std::filesystem::create_symlink("/dev/urandom", folder / "r.1.0.mca");
    EXPECT_TRUE(list_java_regions(dir.path(), "overworld").empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedWorldFile, ::testing::ValuesIn(kAllDamage),
                         [](const auto& info) { return std::string(test::damage_name(info.param)); });

TEST(WholeFileLimit, AFileOfExactlyTheLimitIsRead) {
    TempDir dir;
    const auto path = dir / "small.dat";
    test::write_file(path, Bytes(4096, 7));
    auto exact = read_file(path, 4096);
    ASSERT_TRUE(exact.ok()) << exact.error();
    EXPECT_EQ(exact->size(), 4096u);
    auto over = read_file(path, 4095);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(), "larger than 1 MiB");
}

TEST(WholeFileLimit, ALinkToARegularFileIsFollowed) {
    TempDir dir;
    test::write_file(dir / "real.dat", Bytes{1, 2, 3});
    std::filesystem::create_symlink("real.dat", dir / "level.dat");
    auto r = read_file(dir / "level.dat", kSmallFileLimit);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, (Bytes{1, 2, 3}));
}

// ---- damaged region files ----

// A zlib payload that inflates one byte past the cap.
const Bytes& bomb_payload() {
    static const Bytes payload = test::zlib_bytes(Bytes(kInflateLimit + 1, 0));
    return payload;
}

Bytes good_chunk() {
    NbtWriter w;
    w.root().long_("InhabitedTime", 1234).end();
    return w.bytes;
}

// Bombs at local chunks (0..bombs-1, 0), a good chunk at (5, 0).
Bytes region_with_bombs(int bombs) {
    test::RegionBuilder b;
    for (int i = 0; i < bombs; ++i) b.raw(i, 0, bomb_payload(), 2);
    b.add(5, 0, good_chunk());
    return b.build();
}

struct DamageBoundCase {
    std::string name;
    int bombs;
    bool good_chunk_read;
    friend void PrintTo(const DamageBoundCase& c, std::ostream* os) { *os << c.name; }
};

class RegionDamageBound : public ::testing::TestWithParam<DamageBoundCase> {};

TEST_P(RegionDamageBound, AfterThreeCostlyChunksTheRestOfTheFileIsDamaged) {
    const auto& c = GetParam();
    const Bytes region = region_with_bombs(c.bombs);

    // The world readers (block query, inhabited times, markers, item search).
    RegionDamage damage;
    for (int i = 0; i < c.bombs; ++i) EXPECT_EQ(read_region_chunk_ex(region, i, 0, &damage).slot, ChunkSlot::Damaged);
    const ChunkRead good = read_region_chunk_ex(region, 5, 0, &damage);
    EXPECT_EQ(good.root.has_value(), c.good_chunk_read);
    EXPECT_EQ(good.slot, c.good_chunk_read ? ChunkSlot::Present : ChunkSlot::Damaged);
    // The bound holds for one request: the next one reads the good chunk again.
    EXPECT_TRUE(read_region_chunk(region, 5, 0).has_value());

    // The tile sampler: the good chunk (it has no columns) is absent, or torn once the bound hit.
    RegionDamage tile_damage;
    const auto& reader = java_world_chunk_reader();
    for (int i = 0; i < c.bombs; ++i) EXPECT_TRUE(sample_region_chunk(reader, region, {i, 0}, {}, &tile_damage).torn);
    EXPECT_EQ(sample_region_chunk(reader, region, {5, 0}, {}, &tile_damage).torn, !c.good_chunk_read);

    // The marker walk visits the good chunk only while the bound is not reached.
    TempDir dir;
    test::write_file(dir / "r.0.0.mca", region);
    int visited = 0;
    for_each_region_chunk(dir / "r.0.0.mca", [&](const NbtValue&) { ++visited; });
    EXPECT_EQ(visited, c.good_chunk_read ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Bombs, RegionDamageBound,
                         ::testing::Values(DamageBoundCase{"TwoBombsLeaveTheFileReadable", 2, true},
                                           DamageBoundCase{"ThreeBombsEndTheFile", 3, false}),
                         [](const auto& info) { return info.param.name; });

// ---- location entries that share a sector ----

// A 16 KiB region file whose 1,024 location entries all point at the one chunk in sector 2.
Bytes region_of_one_shared_chunk() {
    test::RegionBuilder b;
    b.add(0, 0, good_chunk());
    Bytes region = b.build();
    for (std::size_t e = 0; e < 1024; ++e) std::copy_n(region.begin(), 4, region.begin() + static_cast<long>(e * 4));
    region.resize(16384, 0);
    return region;
}

TEST(SharedSectors, AChunkThatEveryEntryPointsAtIsDecodedOncePerRequest) {
    const Bytes region = region_of_one_shared_chunk();
    // The chunk readers: the first entry reads the chunk, every other entry is damage.
    RegionDamage damage;
    int decoded = 0;
    for (int lz = 0; lz < 32; ++lz) {
        for (int lx = 0; lx < 32; ++lx) {
            const ChunkRead r = read_region_chunk_ex(region, lx, lz, &damage);
            EXPECT_EQ(r.slot, r.root ? ChunkSlot::Present : ChunkSlot::Damaged);
            decoded += r.root ? 1 : 0;
        }
    }
    EXPECT_EQ(decoded, 1);
    // Without a request's bookkeeping (a single read) any entry still reads the chunk.
    EXPECT_TRUE(read_region_chunk(region, 31, 31).has_value());

    // The tile sampler tears the entries after the first.
    RegionDamage tile_damage;
    const auto& reader = java_world_chunk_reader();
    EXPECT_FALSE(sample_region_chunk(reader, region, {0, 0}, {}, &tile_damage).torn);
    EXPECT_TRUE(sample_region_chunk(reader, region, {1, 0}, {}, &tile_damage).torn);

    // The marker walk, and the inhabited times of the whole region.
    TempDir dir;
    test::write_file(dir / "region" / "r.0.0.mca", region);
    int visited = 0;
    for_each_region_chunk(dir / "region" / "r.0.0.mca", [&](const NbtValue&) { ++visited; });
    EXPECT_EQ(visited, 1);
    const auto grid = read_inhabited_grid(dir.path(), "overworld", 0, 0, 31, 31);
    ASSERT_EQ(grid.size(), 1024u);
    EXPECT_EQ(grid[0], 1234);
    EXPECT_EQ(std::count(grid.begin(), grid.end(), -1), 1023);
}

TEST(SharedSectors, ChunksOfTheirOwnSectorsAreAllRead) {
    // Records of several sectors each, side by side: no entry overlaps another.
    test::RegionBuilder b;
    Bytes filler(9000, 7);
    for (int lx = 0; lx < 4; ++lx) {
        NbtWriter w;
        w.root().long_("InhabitedTime", lx).tag(7, "pad").i32(static_cast<std::int32_t>(filler.size()));
        w.bytes.insert(w.bytes.end(), filler.begin(), filler.end());
        w.end();
        b.add(lx, 0, w.bytes, 3);
    }
    const Bytes region = b.build();
    RegionDamage damage;
    for (int lx = 0; lx < 4; ++lx) {
        auto root = read_region_chunk(region, lx, 0, &damage);
        ASSERT_TRUE(root.has_value()) << lx;
        EXPECT_EQ(nbt_as_long(nbt_child(*root, "InhabitedTime")), lx);
    }
    // An entry pointing into the middle of a record read before is damage, even when a record
    // of its own stands there (hidden in chunk 0's padding, sectors 2 to 4).
    Bytes overlapping = region;
    const Bytes small = good_chunk();
    Bytes hidden = {0, 0, 0, static_cast<std::uint8_t>(small.size() + 1), 3};
    hidden.insert(hidden.end(), small.begin(), small.end());
    std::copy(hidden.begin(), hidden.end(), overlapping.begin() + 3 * 4096);
    const Bytes entry = {0, 0, 3, 1};
    std::copy(entry.begin(), entry.end(), overlapping.begin() + 4 * 5);
    ASSERT_TRUE(read_region_chunk(overlapping, 5, 0).has_value()) << "the hidden record reads on its own";
    RegionDamage again;
    ASSERT_TRUE(read_region_chunk(overlapping, 0, 0, &again).has_value());
    EXPECT_EQ(read_region_chunk_ex(overlapping, 5, 0, &again).slot, ChunkSlot::Damaged);
}

// ---- a chunk of the value cap ----

// A chunk root whose "sections" list holds `n` empty compounds: one byte of data a value.
Bytes tiny_values_chunk(std::int32_t n) {
    NbtWriter w;
    w.root().int_("DataVersion", 3465).string_("Status", "minecraft:full").list("sections", 10, n);
    w.bytes.resize(w.bytes.size() + static_cast<std::size_t>(n), 0);
    w.end();
    return w.bytes;
}

TEST(NodeBudget, ATreeOfTinyValuesIsRefusedBeforeItGrows) {
    const Bytes chunk = tiny_values_chunk(static_cast<std::int32_t>(kNbtMaxValues - 16));
    auto tree = parse_nbt(chunk);
    ASSERT_FALSE(tree.ok());
    EXPECT_EQ(tree.error(), "decoded tree larger than 48 MiB of nodes");
    std::array<ColumnView, 256> columns;
    std::deque<std::string> names;
    EXPECT_FALSE(scan_chunk_columns(chunk, ColumnOptions{}, columns, names).ok());
    // Far below the budget the same shape decodes.
    auto small = parse_nbt(tiny_values_chunk(100000));
    ASSERT_TRUE(small.ok()) << small.error();
    EXPECT_EQ(nbt_as_list(nbt_child(*small, "sections"))->items.size(), 100000u);
}

// Runs `work` in a child process whose address space is capped, and answers the child's peak
// resident memory in MiB (or -1 when it did not exit with 0).
template <class Work>
long child_peak_mib(Work work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Guard the machine: far more than the bound, far less than the unbounded decode took.
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        std::ifstream statm("/proc/self/statm");
        long pages = 0;
        statm >> pages;
        const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 30);
        limit.rlim_cur = cap;
        ::setrlimit(RLIMIT_AS, &limit);
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss / 1024;
}

TEST(NodeBudget, MemoryOfAValueCapChunkStaysBounded) {
    TempDir dir;
    test::RegionBuilder b;
    b.add(0, 0, tiny_values_chunk(static_cast<std::int32_t>(kNbtMaxValues - 16)));
    test::write_file(dir / "r.0.0.mca", b.build());
    const auto region = read_whole_file(dir / "r.0.0.mca");
    ASSERT_TRUE(region.has_value());

    const long baseline = child_peak_mib([] { return true; });
    ASSERT_GE(baseline, 0);
    const long tree = child_peak_mib([&] { return !read_region_chunk(*region, 0, 0).has_value(); });
    const long tile = child_peak_mib([&] {
        return sample_region_chunk(java_world_chunk_reader(), *region, {0, 0}, {}).torn;
    });
    ASSERT_GE(tree, 0) << "the tree decode failed or ran out of its address space";
    ASSERT_GE(tile, 0) << "the column scan failed or ran out of its address space";
    RecordProperty("tree_peak_mib", std::to_string(tree - baseline));
    RecordProperty("tile_peak_mib", std::to_string(tile - baseline));
    // The chunk's inflated bytes, the nodes' budget and the vectors' spare room.
    EXPECT_LT(tree - baseline, 160) << "peak MiB of the tree decode";
    EXPECT_LT(tile - baseline, 160) << "peak MiB of the column scan";
}

// ---- a region of chunks that each fail the node budget ----

// 1,024 distinct chunks, each a root holding its own number and a list of `n` empty compounds:
// under kCostlyChunkBytes, but past the node budget, so each decode is refused only after
// about 393,000 values.
Bytes region_of_budget_chunks(std::int32_t n) {
    test::RegionBuilder b;
    for (int i = 0; i < 1024; ++i) {
        NbtWriter w;
        w.root().int_("n", i).list("sections", 10, n);
        w.bytes.resize(w.bytes.size() + static_cast<std::size_t>(n), 0);
        w.end();
        b.add(i % 32, i / 32, w.bytes);
    }
    return b.build();
}

bool any_claimed(const RegionDamage& d) { return std::find(d.claimed.begin(), d.claimed.end(), true) != d.claimed.end(); }

TEST(CostlyChunkMemory, ARegionOfBudgetChunksIsDecodedThreeTimesAndNeverAgain) {
    forget_costly_chunks();
    const Bytes region = region_of_budget_chunks(400000);
    ASSERT_LT(400000u + 64, kCostlyChunkBytes);

    // The first request decodes three chunks, each refused at the budget, and leaves the rest.
    RegionDamage first;
    for (int i = 0; i < 1024; ++i)
        EXPECT_EQ(read_region_chunk_ex(region, i % 32, i / 32, &first).slot, ChunkSlot::Damaged) << i;
    EXPECT_EQ(first.costly, kCostlyChunkLimit);
    EXPECT_GT(first.inflated, 3 * 400000u);  // three chunks' bytes, no more
    EXPECT_LT(first.inflated, 4 * 400000u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(remembered_costly_chunk(locate_region_chunk(region, i, 0)), i < kCostlyChunkLimit) << i;

    // Every later request meets the remembered chunks first: nothing is claimed or inflated.
    RegionDamage second;
    for (int i = 0; i < 1024; ++i) EXPECT_FALSE(read_region_chunk_ex(region, i % 32, i / 32, &second).root) << i;
    EXPECT_EQ(second.inflated, 0u);
    EXPECT_FALSE(any_claimed(second));
    TempDir dir;
    test::write_file(dir / "region" / "r.0.0.mca", region);
    int visited = 0;
    for_each_region_chunk(dir / "region" / "r.0.0.mca", [&](const NbtValue&) { ++visited; });
    EXPECT_EQ(visited, 0);
    const auto grid = read_inhabited_grid(dir.path(), "overworld", 0, 0, 31, 31);
    EXPECT_EQ(std::count(grid.begin(), grid.end(), -1), 1024);

    // The tile sampler counts a budget failure as costly and remembers it, too: with a fresh
    // memory its first request decodes three chunks, its next one none.
    forget_costly_chunks();
    const auto& reader = java_world_chunk_reader();
    RegionDamage tile_first;
    for (int i = 0; i < 1024; ++i) EXPECT_TRUE(sample_region_chunk(reader, region, {i % 32, i / 32}, {}, &tile_first).torn);
    EXPECT_EQ(tile_first.costly, kCostlyChunkLimit);
    RegionDamage tile_second;
    for (int i = 0; i < 1024; ++i) EXPECT_TRUE(sample_region_chunk(reader, region, {i % 32, i / 32}, {}, &tile_second).torn);
    EXPECT_FALSE(any_claimed(tile_second));

    // A chunk written anew (other bytes) at a remembered chunk's place is read afresh.
    test::RegionBuilder rewritten;
    rewritten.add(0, 0, good_chunk());
    const Bytes rewritten_region = rewritten.build();
    ASSERT_TRUE(remembered_costly_chunk(locate_region_chunk(region, 0, 0)));
    RegionDamage fresh;
    EXPECT_TRUE(read_region_chunk(rewritten_region, 0, 0, &fresh).has_value());
    forget_costly_chunks();
}

// Valid chunks count against the file's inflate budget; past it the rest of the file is left
// out and the request says why.
TEST(RegionInflateBudget, ChunksPastTheBudgetAreLeftOutWithAnError) {
    test::RegionBuilder b;
    for (int lx = 0; lx < 5; ++lx) {
        NbtWriter w;
        w.root().long_("InhabitedTime", lx).tag(7, "pad").i32(400000);
        w.bytes.resize(w.bytes.size() + 400000, static_cast<std::uint8_t>(lx));
        w.end();
        b.add(lx, 0, w.bytes);
    }
    const Bytes region = b.build();
    RegionDamage damage;
    damage.inflate_budget = std::size_t{1} << 20;
    for (int lx = 0; lx < 5; ++lx) {
        const bool within = lx < 3;  // three chunks pass 1 MiB
        EXPECT_EQ(read_region_chunk_ex(region, lx, 0, &damage).root.has_value(), within) << lx;
        if (lx < 2) {
            EXPECT_FALSE(damage.error()) << lx;
        }
    }
    ASSERT_TRUE(damage.error());
    EXPECT_EQ(*damage.error(), "The chunks of this region file inflate to more than 1 MiB; the chunks past that are left out");
    EXPECT_EQ(damage.costly, 0);
    // The default budget holds every ordinary region.
    RegionDamage ordinary;
    for (int lx = 0; lx < 5; ++lx) EXPECT_TRUE(read_region_chunk(region, lx, 0, &ordinary).has_value());
    EXPECT_FALSE(ordinary.error());
}

}  // namespace
}  // namespace qm
