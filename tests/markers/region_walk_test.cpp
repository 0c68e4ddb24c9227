/*
 * Tests walking the chunks of one region file. for_each_region_chunk hands each decodable chunk's
 * root to a callback in table order, and collect_region_records gathers what a per-chunk function
 * returns in that same order. Each chunk carries its own numbers under "n", so the order of visits
 * can be read back.
 */
#include "markers/region_walk.h"

#include <gtest/gtest.h>

#include <optional>

#include "../world/world_test_support.h"

namespace qm {
namespace region_walk_test {

using namespace qm::test;
namespace fs = std::filesystem;

// A chunk that carries the numbers the walk should hand back.
Bytes numbered(const std::vector<std::int32_t>& numbers) {
    NbtWriter w;
    w.root().int_array("n", numbers).end();
    return w.bytes;
}

std::vector<std::int32_t> numbers_of(const NbtValue& chunk) {
    const auto* n = nbt_as_int_array(nbt_child(chunk, "n"));
    // A null result gives no numbers, so the string-rooted chunk at (6, 0) is counted by the walk
    // yet adds nothing to visited.
    return n == nullptr ? std::vector<std::int32_t>{} : *n;
}

TEST(RegionWalk, ReadableChunksInFileOrderDamagedOnesPassedOver) {
    TempDir dir;
    RegionBuilder rb;
    rb.add(3, 0, numbered({30, 31}));
    rb.add(0, 1, numbered({1}), 1);
    rb.add(31, 31, numbered({99}), 3);
    rb.add(1, 0, numbered({10}));
    rb.raw(2, 0, Bytes{1, 2, 3, 4}, 2);    // not zlib data
    rb.raw(4, 0, Bytes{10, 0, 0, 7}, 3);   // cut-short NBT
    rb.add(5, 0, numbered({50}), 9);       // unknown compression
    NbtWriter text;
    text.tag(8, "").str("not a compound");
    rb.add(6, 0, text.bytes);              // decodes: handed on as it is
    Bytes bytes = rb.build();
    // Table entry 7 is bytes 28..31. A high offset byte of 0xFF with a one-sector length places
    // its record far beyond the file.
    bytes[7 * 4] = 0xFF;                   // (7, 0): its record lies past the end
    bytes[7 * 4 + 3] = 1;
    write_file(dir / "r.0.0.mca", bytes);

    std::vector<std::int32_t> visited;
    int chunks = 0;
    for_each_region_chunk(dir / "r.0.0.mca", [&](const NbtValue& chunk) {
        ++chunks;
        for (auto n : numbers_of(chunk)) visited.push_back(n);
    });
    // Order follows the table index x + 32 z: (1, 0)=1, (3, 0)=3, (0, 1)=32, (31, 31)=1023. Five
    // chunks decode, and the fifth is (6, 0).
    EXPECT_EQ(visited, (std::vector<std::int32_t>{10, 30, 31, 1, 99}));
    EXPECT_EQ(chunks, 5);
    EXPECT_EQ(collect_region_records(dir / "r.0.0.mca", numbers_of), visited);
}

TEST(RegionWalk, NoChunkFromAMissingUnreadableOrShortFile) {
    TempDir dir;
    // 4095 bytes is one short of the 4096-byte table that table-only.mca keeps.
    write_file(dir / "short.mca", Bytes(4095, 0));
    fs::create_directories(dir / "folder.mca");
    RegionBuilder rb;
    rb.add(0, 0, numbered({1}));
    Bytes whole = rb.build();
    write_file(dir / "table-only.mca", Bytes(whole.begin(), whole.begin() + 4096));  // entry, no record
    const std::optional<fs::path> files[] = {std::nullopt, dir / "missing.mca", dir / "short.mca",
                                             dir / "folder.mca", dir / "table-only.mca"};
    for (const auto& file : files) {
        int chunks = 0;
        for_each_region_chunk(file, [&](const NbtValue&) { ++chunks; });
        EXPECT_EQ(chunks, 0) << (file ? file->string() : "no file");
        EXPECT_TRUE(collect_region_records(file, numbers_of).empty());
    }
}

}  // namespace
}  // namespace qm
