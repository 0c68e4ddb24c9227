/*
 * Tests how regions are found and how chunks are read from them. It covers mapping dimension names
 * to folders in the dimensions layout and the legacy layout, listing region files by file name and
 * by location table, and finding region and entities files. It also checks that chunk reads report
 * a slot as Present, Absent or Damaged. Region bytes are built in memory with record_file or
 * test::RegionBuilder, or written under a TempDir. The fixture region files then show that real
 * files of every era decode.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "world/inflate.h"
#include "world/region_reader.h"
#include "world/world_commands.h"
#include "world_test_support.h"
#include "common/file_io.h"

namespace qm {
namespace {

using test::Bytes;
using test::NbtWriter;
using test::RegionBuilder;
using test::TempDir;
namespace fs = std::filesystem;

// A root compound with only an int "marker", so each read can confirm which chunk came back.
Bytes small_chunk(std::int32_t marker) {
    NbtWriter w;
    w.root().int_("marker", marker).end();
    return w.bytes;
}

// A region file whose first location entry has the given four bytes.
Bytes table_with(std::initializer_list<std::uint8_t> first) {
    // 4096 zero bytes form a location table in which only the first entry can be non-zero.
    Bytes b(4096, 0);
    std::size_t i = 0;
    for (auto x : first) b[i++] = x;
    return b;
}

// Listing order is not relied on, so results are sorted before they are compared.
RegionList sorted(RegionList l) {
    std::sort(l.begin(), l.end());
    return l;
}

TEST(FolderLayouts, DimensionFoldersOfBothLayouts) {
    const fs::path w = "/w";
    struct Case {
        std::string dim;
        std::string new_dir, legacy_dir;
    };
    // Unknown names and names in another case, such as "Nether" or "the_nether", fall back to the
    // overworld folders.
    const Case cases[] = {
        {"overworld", "/w/dimensions/minecraft/overworld/region", "/w/region"},
        {"nether", "/w/dimensions/minecraft/the_nether/region", "/w/DIM-1/region"},
        {"end", "/w/dimensions/minecraft/the_end/region", "/w/DIM1/region"},
        {"Nether", "/w/dimensions/minecraft/overworld/region", "/w/region"},
        {"the_nether", "/w/dimensions/minecraft/overworld/region", "/w/region"},
    };
    for (const Case& c : cases) {
        const auto dirs = dimension_region_dirs(w, c.dim);
        EXPECT_EQ(dirs[0], c.new_dir) << c.dim;
        EXPECT_EQ(dirs[1], c.legacy_dir) << c.dim;
    }
    // The same mapping serves other folder names; index 1 is the legacy path.
    EXPECT_EQ(dimension_dirs(w, "end", "entities")[1], "/w/DIM1/entities");
}

TEST(RegionListing, NewLayoutWinsWhenItHasRegions) {
    TempDir t;
    const fs::path w = t.path();
    // A table whose first entry is non-zero, so the file counts as holding a chunk.
    const Bytes used = table_with({0, 0, 2, 1});
    test::write_file(w / "dimensions/minecraft/overworld/region/r.0.0.mca", used);
    for (int i = 0; i < 10; ++i) test::write_file(w / "region" / ("r." + std::to_string(i) + ".5.mca"), used);
    // The dimensions layout has one file with a used table, so the ten legacy files are not
    // listed.
    EXPECT_EQ(list_java_regions(w, "overworld"), (RegionList{{0, 0}}));
    // Only all-zero tables in the new layout: the legacy folder is listed.
    test::write_file(w / "dimensions/minecraft/overworld/region/r.0.0.mca", Bytes(4096, 0));
    EXPECT_EQ(list_java_regions(w, "overworld").size(), 10u);
}

TEST(RegionListing, FileNamesAndTables) {
    TempDir t;
    const fs::path dir = t.path() / "DIM-1" / "region";
    const Bytes used = table_with({0, 0, 2, 1});
    // An explicit '+' sign and negative numbers are accepted; the skipped names have missing or
    // extra parts, letters, a value past the int32 range, another extension or prefix, a space, or
    // a doubled sign.
    const char* listed_names[] = {"r.+1.-2.mca", "r.-7.3.mca"};
    const char* skipped_names[] = {"r..mca",    "r.1.mca",   "r.1.2.3.mca", "r.a.b.mca",  "r.2147483648.0.mca",
                                   "r.1.2.mcc", "x.1.2.mca", "r.1 .2.mca",  "r.--1.2.mca"};
    for (const char* n : listed_names) test::write_file(dir / n, used);
    for (const char* n : skipped_names) test::write_file(dir / n, used);
    test::write_file(dir / "r.5.5.mca", Bytes{0, 0, 2});     // 3 bytes: not listed
    test::write_file(dir / "r.6.6.mca", Bytes{0, 0, 0, 1});  // 4 bytes, non-zero: listed
    test::write_file(dir / "r.8.8.mca", Bytes(4096, 0));     // empty table
    Bytes late = Bytes(4096, 0);
    // Only the last byte is non-zero, so the file is listed only if the whole table is scanned.
    late[4095] = 1;  // last entry only
    test::write_file(dir / "r.9.9.mca", late);
    // A directory with a region-like name is not listed.
    fs::create_directories(dir / "r.4.4.mca");  // a folder of that name
    // The two valid names plus r.6.6 and r.9.9; r.5.5 is too short and r.8.8 has an empty table.
    EXPECT_EQ(sorted(list_java_regions(t.path(), "nether")), (RegionList{{-7, 3}, {1, -2}, {6, 6}, {9, 9}}));
    EXPECT_TRUE(list_java_regions(t.path(), "end").empty());
    // A world folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(list_java_regions("/nonexistent-qm", "overworld").empty());
}

TEST(RegionListing, FixtureWorldsInTheLegacyLayout) {
    // 1.17.1 has an empty r.-2.-1.mca, which holds no chunk.
    EXPECT_EQ(sorted(list_java_regions(test::java_fixture("1.17.1-default"), "overworld")),
              (RegionList{{-2, 0}, {-1, -1}, {-1, 0}, {0, -1}, {0, 0}}));
    EXPECT_EQ(sorted(list_java_regions(test::java_fixture("1.18.1-default"), "overworld")),
              (RegionList{{-1, -1}, {-1, 0}, {0, -1}, {0, 0}}));
    EXPECT_EQ(list_java_regions(test::java_fixture("1.16.5-default"), "overworld").size(), 8u);
    EXPECT_TRUE(list_java_regions(test::java_fixture("1.18.1-default"), "nether").empty());
}

TEST(RegionListing, CommandAnswersPairsForBothLayouts) {
    TempDir t;
    // A real region file is copied into the dimensions layout's end folder under new coordinates;
    // the answer uses the coordinates from the file name.
    const fs::path src = test::java_fixture("1.18.1-default") / "region" / "r.0.-1.mca";
    fs::create_directories(t.path() / "dimensions/minecraft/the_end/region");
    fs::copy_file(src, t.path() / "dimensions/minecraft/the_end/region/r.3.-4.mca");
    EXPECT_EQ(list_regions_command(t.path().string(), "java", "end")->dump(), "[[3,-4]]");
    // "Bedrock" in another case is a Java world.
    EXPECT_EQ(list_regions_command(t.path().string(), "Bedrock", "end")->dump(), "[[3,-4]]");
    // The Bedrock branch answers [] until a database is open.
    EXPECT_EQ(list_regions_command(t.path().string(), "bedrock", "end")->dump(), "[]");
}

TEST(RegionPaths, EachFileIsFoundWhereItLies) {
    TempDir t;
    const fs::path w = t.path();
    test::write_file(w / "region/r.1.1.mca", Bytes(10));
    test::write_file(w / "region/r.2.2.mca", Bytes(10));
    test::write_file(w / "dimensions/minecraft/overworld/region/r.2.2.mca", Bytes(10));
    test::write_file(w / "DIM1/entities/r.-1.0.mca", Bytes(10));
    // Only the legacy file exists at 1,1; at 2,2 both exist and the dimensions layout wins; 3,3
    // exists nowhere.
    EXPECT_EQ(region_file_path(w, "overworld", 1, 1), w / "region/r.1.1.mca");
    EXPECT_EQ(region_file_path(w, "overworld", 2, 2), w / "dimensions/minecraft/overworld/region/r.2.2.mca");
    EXPECT_FALSE(region_file_path(w, "overworld", 3, 3));
    EXPECT_EQ(entities_region_file_path(w, "end", -1, 0), w / "DIM1/entities/r.-1.0.mca");
    // The entities file exists only for the end dimension, so the overworld lookup is empty.
    EXPECT_FALSE(entities_region_file_path(w, "overworld", -1, 0));
}

// Location entry at chunk (0, 0) with the given offset/count and a record at
// sector 2 with the given length, compression and payload.
Bytes record_file(std::uint32_t offset, std::uint8_t count, std::uint32_t length, std::uint8_t compression,
                  const Bytes& payload, std::size_t pad_to = 0) {
    // Two zero sectors (8192 bytes) form the table, so the record starts at byte 8192, which is
    // sector 2 of 4096 bytes. The three-byte big-endian offset and the sector count go in entry 0,
    // then the four-byte big-endian length, the compression byte and the payload are appended.
    Bytes b(8192, 0);
    b[0] = static_cast<std::uint8_t>(offset >> 16);
    b[1] = static_cast<std::uint8_t>(offset >> 8);
    b[2] = static_cast<std::uint8_t>(offset);
    b[3] = count;
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    b.push_back(compression);
    b.insert(b.end(), payload.begin(), payload.end());
    if (b.size() < pad_to) b.resize(pad_to, 0);
    return b;
}

TEST(ChunkRecords, LocationAndLengthVectors) {
    const Bytes nbt = small_chunk(7);
    const Bytes z = test::zlib_bytes(nbt);
    // The record length covers the compression byte as well as the payload, hence the + 1.
    const auto L = static_cast<std::uint32_t>(z.size() + 1);
    struct Case {
        const char* what;
        Bytes file;
        ChunkSlot slot;
    };
    // Claims one byte more than the file holds.
    Bytes one_past = record_file(2, 1, L + 1, 2, z);
    // A zero count or zero offset means no chunk (Absent); a length of 0 or 1, a record past the
    // data or an overflowing offset and length are Damaged; a table too short to hold the entry is
    // Absent.
    const Case cases[] = {
        {"ok", record_file(2, 1, L, 2, z), ChunkSlot::Present},
        {"count 0", record_file(2, 0, L, 2, z), ChunkSlot::Absent},
        {"offset 0", record_file(0, 1, L, 2, z), ChunkSlot::Absent},
        {"length 1", record_file(2, 1, 1, 2, z), ChunkSlot::Damaged},
        {"length 0", record_file(2, 1, 0, 2, z), ChunkSlot::Damaged},
        {"one byte past the end", one_past, ChunkSlot::Damaged},
        {"record beyond the data", record_file(9, 1, L, 2, z), ChunkSlot::Damaged},
        {"huge offset and length", record_file(0xFFFFFF, 255, 0xFFFFFFFF, 2, z), ChunkSlot::Damaged},
        {"max length at sector 2", record_file(2, 1, 0xFFFFFFFF, 2, z), ChunkSlot::Damaged},
        {"table cut short", Bytes{0, 0, 2}, ChunkSlot::Absent},
    };
    for (const Case& c : cases) {
        const ChunkRead r = read_region_chunk_ex(c.file, 0, 0);
        EXPECT_EQ(r.slot, c.slot) << c.what;
        // Only a Present slot carries a root, and read_region_chunk returns a value exactly in
        // that case.
        EXPECT_EQ(r.root.has_value(), c.slot == ChunkSlot::Present) << c.what;
        EXPECT_EQ(read_region_chunk(c.file, 0, 0).has_value(), c.slot == ChunkSlot::Present) << c.what;
    }
    // A record that ends exactly at the end of the data is read.
    const Bytes exact = record_file(2, 1, L, 2, z);
    // 8192 table bytes, 4 length bytes and L bytes end exactly at the last byte of the file.
    ASSERT_EQ(exact.size(), 8192 + 4 + L);
    EXPECT_EQ(nbt_as_int(nbt_child(*read_region_chunk(exact, 0, 0), "marker")), 7);
}

TEST(ChunkRecords, CompressionKinds) {
    const Bytes nbt = small_chunk(42);
    struct Case {
        std::uint8_t compression;
        Bytes payload;
        bool readable;
    };
    Bytes gz_damaged = test::gzip_bytes(nbt);
    gz_damaged[gz_damaged.size() - 3] ^= 0xFF;  // wrong length trailer
    // By this table, 1 reads gzip data, 2 zlib data and 3 raw NBT; 4 and 130 are refused, a
    // payload in the other format fails, and so do a bad trailer and NBT cut short.
    const Case cases[] = {
        {1, test::gzip_bytes(nbt), true},
        {2, test::zlib_bytes(nbt), true},
        {3, nbt, true},
        {4, nbt, false},
        {130, test::zlib_bytes(nbt), false},
        {1, test::zlib_bytes(nbt), false},
        {2, test::gzip_bytes(nbt), false},
        {1, gz_damaged, false},
        {3, Bytes{10, 0}, false},  // stored but damaged NBT
    };
    for (const Case& c : cases) {
        RegionBuilder rb;
        rb.raw(5, 9, c.payload, c.compression);
        const Bytes file = rb.build();
        auto root = read_region_chunk(file, 5, 9);
        EXPECT_EQ(root.has_value(), c.readable) << int(c.compression);
        if (root) {
            EXPECT_EQ(nbt_as_int(nbt_child(*root, "marker")), 42);
        }
        EXPECT_EQ(read_region_chunk_ex(file, 5, 9).slot, c.readable ? ChunkSlot::Present : ChunkSlot::Damaged);
        // The builder filled only the entry for (5,9), so the swapped position has no record and
        // is Absent, not Damaged.
        EXPECT_EQ(read_region_chunk_ex(file, 9, 5).slot, ChunkSlot::Absent);
    }
}

TEST(ChunkRecords, ShortRegionFileStillYieldsChunksInsideIt) {
    // Only the first sector of table, the record right after it in sector 1:
    // entries and records that lie in the data are read.
    RegionBuilder rb;
    rb.add(0, 0, small_chunk(1), 3);
    const Bytes built = rb.build();
    // The table is only 4096 bytes and entry 0 points to sector 1 with count 1; the record is
    // copied from the built file's sector 2 onward.
    Bytes compact(4096, 0);
    compact[2] = 1;  // sector 1
    compact[3] = 1;
    compact.insert(compact.end(), built.begin() + 8192, built.end());
    EXPECT_EQ(nbt_as_int(nbt_child(*read_region_chunk(compact, 0, 0), "marker")), 1);
    EXPECT_FALSE(read_region_chunk(compact, 1, 0));
    // 20 bytes hold no complete record, so neither the first nor the last position yields a chunk.
    const Bytes tiny(20, 0);
    EXPECT_FALSE(read_region_chunk(tiny, 0, 0));
    EXPECT_FALSE(read_region_chunk(tiny, 31, 31));
}

TEST(ChunkRecords, InflatedPayloadCapAt64MiB) {
    // A stored root ByteArray; its zlib stream inflates to exactly the limit,
    // or one byte more.
    auto payload_of = [](std::size_t total) {
        NbtWriter w;
        // The count total - 7 matches the zero bytes that follow the header, so the stored value
        // fills exactly total bytes.
        w.tag(7, "").i32(static_cast<std::int32_t>(total - 7));
        w.bytes.resize(total, 0);
        return test::zlib_bytes(w.bytes);
    };
    const Bytes exact = payload_of(kInflateLimit);
    auto ok = decompress_chunk_payload(exact, 2);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->size(), kInflateLimit);
    // One byte past kInflateLimit makes decompression return nothing.
    EXPECT_FALSE(decompress_chunk_payload(payload_of(kInflateLimit + 1), 2));
    RegionBuilder rb;
    rb.raw(0, 0, exact, 2);
    // A record that inflates to exactly the limit also reads through the whole chunk path.
    EXPECT_TRUE(read_region_chunk(rb.build(), 0, 0));
}

// Each fixture region file must have at least one non-absent slot, and every such slot must decode
// (read == present), so no real chunk counts as Damaged; 12 files are expected in all.
TEST(ChunkRecords, RealRegionFileOfEveryEra) {
    const fs::path regions = test::shared_dir() / "fixtures/java/regions";
    int files = 0;
    for (const auto& era : fs::directory_iterator(regions)) {
        for (const auto& f : fs::directory_iterator(era.path())) {
            const auto bytes = read_whole_file(f.path());
            ASSERT_TRUE(bytes);
            int present = 0, read = 0;
            for (int lz = 0; lz < 32; ++lz)
                for (int lx = 0; lx < 32; ++lx) {
                    const ChunkRead r = read_region_chunk_ex(*bytes, lx, lz);
                    present += r.slot != ChunkSlot::Absent;
                    if (r.root) {
                        ++read;
                        EXPECT_TRUE(r.root->is(NbtTag::Compound));
                        // Every era stores the chunk position.
                        const NbtValue* pos_holder =
                            nbt_child(*r.root, "Level") ? nbt_child(*r.root, "Level") : &*r.root;
                        EXPECT_TRUE(nbt_as_int(nbt_child(pos_holder, "xPos"))) << f.path();
                    }
                }
            EXPECT_GT(present, 0) << f.path();
            EXPECT_EQ(read, present) << f.path();
            ++files;
        }
    }
    EXPECT_EQ(files, 12);
}

}  // namespace
}  // namespace qm
