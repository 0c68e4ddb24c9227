// The structure cache files: layout, format, temporary names and unreadable files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "../support/temp_dir.h"
#include "seedmap/structure_cache.h"
#include "world/inflate.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Gives an empty vector when the file cannot be opened.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> gzip_of(const std::string& text) {
    z_stream zs{};
    // Window bits 31, that is 15 plus 16, make zlib write a gzip wrapper instead of a zlib one.
    deflateInit2(&zs, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // The buffer has room for the text plus 128 bytes. One Z_FINISH call writes the stream, and
    // the vector is then cut to the bytes written.
    std::vector<uint8_t> out(text.size() + 128);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = uInt(text.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

TEST(StructureCacheLayout, FoldersAndNames) {
    const fs::path root = "/r";
    // Seed folders use 16 lowercase hex digits, zero-padded: seed 1 is 0000000000000001 and
    // uint64_t(-1) is sixteen f's.
    EXPECT_EQ(structure_seed_folder(root, uint64_t(-1)), fs::path("/r/structures/ffffffffffffffff"));
    EXPECT_EQ(structure_seed_folder(root, 1), fs::path("/r/structures/0000000000000001"));
    // The arguments are seed, version, dimension and flags, giving the name
    // dimension_vVERSION_fFLAGS_g2. Dimension 7 is named overworld.
    EXPECT_EQ(structure_cache_folder(root, 1, 20, -1, 1).filename(), "nether_v20_f1_g2");
    EXPECT_EQ(structure_cache_folder(root, 1, 35, 7, 0).filename(), "overworld_v35_f0_g2");
    // Region files are named x_z.json.gz, with signed coordinates.
    EXPECT_EQ(structure_region_file_name(3, -2), "3_-2.json.gz");
}

TEST(StructureCacheFile, WritesTheFixedGzipHeaderAndCompactJson) {
    test::TempDir dir;
    // The folders a/b do not exist yet; writing creates them.
    const fs::path file = dir / "a/b/3_-2.json.gz";
    const std::vector<CachedHit> hits = {{"village", 1, -2, 2}, {"igloo", 5, 6, 0}};
    ASSERT_TRUE(write_structure_cache_file(file, hits).ok());
    const auto bytes = read_bytes(file);
    // At least the 10-byte gzip header plus the 8-byte trailer.
    ASSERT_GE(bytes.size(), 18u);
    const std::vector<uint8_t> header(bytes.begin(), bytes.begin() + 10);
    // These are fixed header bytes with a zero modification time, so equal hits give equal files.
    EXPECT_EQ(header, (std::vector<uint8_t>{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 4, 255}));
    auto text = inflate_capped(bytes, InflateFormat::Gzip);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text->begin(), text->end()),
              R"([{"t":"village","x":1,"z":-2,"f":2},{"t":"igloo","x":5,"z":6}])");
    EXPECT_EQ(read_structure_cache_file(file), hits);
    // no temporary file stays behind
    size_t files = 0;
    // Counting regular files would reveal a temporary left beside the final file.
    for (auto& e : fs::directory_iterator(file.parent_path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
}

struct ReadCase {
    const char* name;
    std::string json;
    bool readable;
    size_t count;
};
// Lets gtest print a case by its name.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
class StructureCacheRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(StructureCacheRead, AcceptsOnlyArraysOfHits) {
    const ReadCase& c = GetParam();
    test::TempDir dir;
    const fs::path file = dir / "x.json.gz";
    // Each case's JSON goes through a real gzip stream, so only the content decides whether it is
    // readable.
    test::write_file(file, gzip_of(c.json));
    auto hits = read_structure_cache_file(file);
    EXPECT_EQ(bool(hits), c.readable);
    if (hits) {
        EXPECT_EQ(hits->size(), c.count);
    }
}

// Unknown keys, even nested ones, and whitespace are accepted. Fractional or out-of-int32
// coordinates, a missing t, duplicate keys, trailing text and non-arrays make the whole file
// unreadable.
INSTANTIATE_TEST_SUITE_P(
    Contents, StructureCacheRead,
    ::testing::Values(ReadCase{"empty_array", "[]", true, 0},
                      ReadCase{"extra_key", R"([{"t":"a","x":1,"z":2,"q":[1,{"r":2}]}])", true, 1},
                      ReadCase{"whitespace", " [ {\"t\":\"a\", \"x\":1, \"z\":2} ]\n", true, 1},
                      ReadCase{"fractional_x", R"([{"t":"a","x":1.5,"z":2}])", false, 0},
                      ReadCase{"missing_t", R"([{"x":1,"z":2}])", false, 0},
                      ReadCase{"x_beyond_int32", R"([{"t":"a","x":2147483648,"z":2}])", false, 0},
                      ReadCase{"duplicate_key", R"([{"t":"a","x":1,"x":3,"z":2}])", false, 0},
                      ReadCase{"trailing_text", R"([] x)", false, 0},
                      ReadCase{"not_an_array", R"({"t":"a"})", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StructureCacheRead, DamagedStreamsAreUnreadableAndLeftAlone) {
    test::TempDir dir;
    auto gz = gzip_of(R"([{"t":"a","x":1,"z":2}])");
    // Dropping the last 4 bytes cuts into the gzip trailer, which holds the CRC and the size.
    gz.resize(gz.size() - 4);  // cut the trailer
    const fs::path cut = dir / "cut.json.gz";
    test::write_file(cut, gz);
    EXPECT_FALSE(read_structure_cache_file(cut));
    // A failed read leaves the file's bytes unchanged.
    EXPECT_EQ(read_bytes(cut), gz);
    const fs::path plain = dir / "plain.json.gz";
    // Plain JSON without gzip framing is refused too.
    test::write_file(plain, {'[', ']'});
    EXPECT_FALSE(read_structure_cache_file(plain));
    EXPECT_FALSE(read_structure_cache_file(dir / "missing.json.gz"));
}

TEST(StructureCacheWrite, ConcurrentWritersNeverShareATemporaryFile) {
    test::TempDir dir;
    const fs::path file = dir / "0_0.json.gz";
    std::vector<CachedHit> big;
    // 20000 hits with flags cycling through 0..3, so hits whose zero flags are omitted are mixed
    // in.
    for (int i = 0; i < 20000; i++) big.push_back({"mineshaft", i, -i, i & 3});
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; t++)
        writers.emplace_back([&] {
            // An ASSERT inside the lambda returns only from that thread's lambda.
            for (int k = 0; k < 5; k++) ASSERT_TRUE(write_structure_cache_file(file, big).ok());
        });
    for (auto& w : writers) w.join();
    // Eight writers write to one path five times each; the final file must hold one whole write.
    EXPECT_EQ(read_structure_cache_file(file), big);
}

TEST(StructureCacheClear, RemovesOnlyTheSeed) {
    test::TempDir dir;
    // An empty hit list still writes a file and creates the seed and cache folders.
    ASSERT_TRUE(write_structure_cache_file(structure_cache_folder(dir.path(), 5, 22, 0, 0) / "0_0.json.gz", {}).ok());
    ASSERT_TRUE(write_structure_cache_file(structure_cache_folder(dir.path(), 6, 22, 0, 0) / "0_0.json.gz", {}).ok());
    clear_structure_cache(dir.path(), 5);
    // Clearing a seed that has no folder is not an error.
    clear_structure_cache(dir.path(), 77);  // nothing there: no failure
    EXPECT_FALSE(fs::exists(structure_seed_folder(dir.path(), 5)));
    EXPECT_TRUE(fs::exists(structure_seed_folder(dir.path(), 6)));
}

}  // namespace
}  // namespace qm
