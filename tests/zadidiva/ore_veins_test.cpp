/*
 * Tests the ore-vein sampler. initOreVeinNoise fills an OreVeinParameters from a seed and a
 * version number, and must succeed before anything else reads it. After that, oreVeinBlockAt gives
 * a kind number or -1 for each block, and oreVeinColumnAt sums up one column's hits, split at y 0.
 * The synthetic tests cover the version gate, a pinned hash of answers, the height band of each
 * kind, and agreement between column and block answers, including at int32 extremes. The fixture
 * tests decode saved 1.18.1 region files and check that real raw-ore blocks fall in columns the
 * sampler counts as veined.
 */
#include "zadidiva/ore_veins.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "world/nbt.h"
#include "world/region_reader.h"

namespace ore_veins_test {

// The fixture folders read below are built from this directory.
const std::string kShared = QM_SHARED_DIR;
// The saved 1.18.1 world's seed, shared by the pinned hash, the synthetic checks and the fixture
// tests.
constexpr uint64_t kSeed118 = 8611159317257361621ULL;

// Version 21 returns 0 and leaves the struct untouched, shown by the 77 written into positionalLo
// surviving the call. Version 22 is the first that returns 1.
TEST(OreVeins, NotBefore118) {
    OreVeinParameters p{};
    p.positionalLo = 77;
    EXPECT_EQ(initOreVeinNoise(&p, 1, 21), 0);
    EXPECT_EQ(p.positionalLo, 77u);
    EXPECT_EQ(initOreVeinNoise(&p, 1, 22), 1);
}

// Every answer of an 80 x 80 x 115 block around the origin of the saved
// 1.18.1 world's seed, folded into one hash; pinned so that a faster sampler
// keeps answering exactly the same.
TEST(OreVeins, PinnedAnswers) {
    OreVeinParameters p;
    ASSERT_EQ(initOreVeinNoise(&p, kSeed118, 22), 1);
    // For each block, h is xored with the answer plus one, which maps -1 to 0, and then
    // multiplied. The x, z, y loop order is part of the hash, so reordering the loops changes the
    // pinned value. 80 × 80 × 115 gives 736000 samples.
    uint64_t h = 1469598103934665603ULL;
    for (int32_t x = -40; x < 40; x++)
        for (int32_t z = -40; z < 40; z++)
            for (int32_t y = -62; y <= 52; y++) {
                h ^= uint32_t(oreVeinBlockAt(x, y, z, &p) + 1);
                h *= 1099511628211ULL;
            }
    EXPECT_EQ(h, 0x4d4ff847db83954cULL);
}

// y 51 is one above the copper band 0..50, and y -61 is one below the iron band -60..-8. Using z =
// x/2 moves the column along with x.
TEST(OreVeins, OutsideBandIsNeverVein) {
    OreVeinParameters p;
    ASSERT_EQ(initOreVeinNoise(&p, kSeed118, 22), 1);
    for (int32_t x = -200; x < 200; x += 3) {
        EXPECT_EQ(oreVeinBlockAt(x, 51, x / 2, &p), -1);
        EXPECT_EQ(oreVeinBlockAt(x, -61, x / 2, &p), -1);
    }
}

// Copper kinds only in 0..50, iron kinds only in -60..-8, whatever the noise says.
TEST(OreVeins, KindsStayInTheirBands) {
    OreVeinParameters p;
    // A different seed and a later version than the saved world, to show that the bands hold
    // whatever the noise gives. Every other column of a 256 × 256 area is sampled over 111
    // heights.
    ASSERT_EQ(initOreVeinNoise(&p, 12345, 30), 1);
    std::map<int32_t, int> seen;
    for (int32_t x = 0; x < 256; x += 2)
        for (int32_t z = 0; z < 256; z += 2)
            for (int32_t y = -60; y <= 50; y += 1) {
                int32_t b = oreVeinBlockAt(x, y, z, &p);
                if (b < 0) continue;
                seen[b]++;
                // Kinds 6, 13 and 22 count as copper and 16, 27 and 23 as iron. Any other
                // non-negative answer fails at once.
                bool copperKind = b == 6 || b == 13 || b == 22;
                bool ironKind = b == 16 || b == 27 || b == 23;
                ASSERT_TRUE(copperKind || ironKind) << b;
                if (copperKind) {
                    ASSERT_TRUE(y >= 0 && y <= 50) << y;
                }
                if (ironKind) {
                    ASSERT_TRUE(y >= -60 && y <= -8) << y;
                }
            }
    // Both sums must be nonzero, so the band checks above were not passed by an area with no
    // veins.
    EXPECT_GT(seen[13] + seen[27], 0);  // fillers
    EXPECT_GT(seen[6] + seen[16], 0);   // ores
}

TEST(OreVeins, ColumnSummaryMatchesBlocks) {
    OreVeinParameters p;
    ASSERT_EQ(initOreVeinNoise(&p, kSeed118, 22), 1);
    int columnsWithHits = 0;
    for (int32_t x = -64; x < 64; x += 5)
        for (int32_t z = -64; z < 64; z += 5) {
            OreVeinColumn c = oreVeinColumnAt(x, z, &p);
            // INT32_MIN stands for "no hit" in each min and max, the same value the column summary
            // is expected to report for an empty half. `!up++` records the minimum only on the
            // first hit, while every hit overwrites the maximum.
            int up = 0, low = 0, umin = INT32_MIN, umax = INT32_MIN, lmin = INT32_MIN, lmax = INT32_MIN;
            for (int32_t y = -60; y <= 50; y++) {
                if (oreVeinBlockAt(x, y, z, &p) < 0) continue;
                // The upper half is y >= 0 and the lower half is y < 0, the same split the
                // column's upper and lower counts use.
                if (y >= 0) {
                    if (!up++) umin = y;
                    umax = y;
                } else {
                    if (!low++) lmin = y;
                    lmax = y;
                }
            }
            EXPECT_EQ(c.upperCount, up);
            EXPECT_EQ(c.lowerCount, low);
            EXPECT_EQ(c.upperMin, umin);
            EXPECT_EQ(c.upperMax, umax);
            EXPECT_EQ(c.lowerMin, lmin);
            EXPECT_EQ(c.lowerMax, lmax);
            columnsWithHits += (up + low) > 0;
        }
    // Stepping by 5 over -64..63 gives 26 × 26 = 676 columns, and at least one must hold a vein
    // for the equality checks to mean anything.
    EXPECT_GT(columnsWithHits, 0);
}

// At the corners of the int32 range the noise cells reach past the last
// block; the column and the blocks still agree and every answer is a vein
// kind or -1.
TEST(OreVeins, Int32Corners) {
    OreVeinParameters p;
    ASSERT_EQ(initOreVeinNoise(&p, kSeed118, 22), 1);
    // Values within a few blocks of both ends of int32. Only counts are compared here, and each
    // answer must be one of the six kinds or -1.
    const int32_t edges[] = {INT32_MIN, INT32_MIN + 1, INT32_MIN + 5, INT32_MAX - 5, INT32_MAX - 1, INT32_MAX};
    for (int32_t x : edges)
        for (int32_t z : edges) {
            OreVeinColumn c = oreVeinColumnAt(x, z, &p);
            int up = 0, low = 0;
            for (int32_t y = -60; y <= 50; y++) {
                const int32_t b = oreVeinBlockAt(x, y, z, &p);
                ASSERT_TRUE(b == -1 || b == 6 || b == 13 || b == 16 || b == 22 || b == 23 || b == 27) << b;
                // The ternary picks which counter to increment, upper for y >= 0 and lower
                // otherwise.
                if (b >= 0) (y >= 0 ? up : low)++;
            }
            EXPECT_EQ(c.upperCount, up) << x << "," << z;
            EXPECT_EQ(c.lowerCount, low) << x << "," << z;
        }
}

// ---- the game's saved 1.18.1 chunks ----

std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    // Reads the whole file into memory. A file that fails to open gives an empty vector.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One matching block: world x and z, the block name, and world y.
struct OreColumn {
    int32_t x, z;
    std::string block;
    int32_t y;
};

// Every block of the listed names in fully generated chunks, with its position.
std::vector<OreColumn> findBlocks(const std::string& folder, const std::vector<std::string>& names) {
    // Each region file holds 32 × 32 chunks, addressed by lx and lz. Only chunks whose Status is
    // "full", with or without the namespace, are scanned, so partly generated chunks are skipped.
    std::vector<OreColumn> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path().extension() != ".mca") continue;
        auto region = readFile(e.path());
        for (int lz = 0; lz < 32; lz++)
            for (int lx = 0; lx < 32; lx++) {
                auto root = qm::read_region_chunk(region, lx, lz);
                if (!root) continue;
                auto status = qm::nbt_as_string(qm::nbt_child(*root, "Status"));
                if (!status || (*status != "full" && *status != "minecraft:full")) continue;
                // Chunk coordinates times 16 give the world block origin used for the positions
                // below.
                int32_t cx = *qm::nbt_as_int(qm::nbt_child(*root, "xPos"));
                int32_t cz = *qm::nbt_as_int(qm::nbt_child(*root, "zPos"));
                const auto* sections = qm::nbt_as_list(qm::nbt_child(*root, "sections"));
                if (!sections) continue;
                for (const auto& s : sections->items) {
                    auto sy = qm::nbt_as_int(qm::nbt_child(s, "Y"));
                    const auto* states = qm::nbt_child(s, "block_states");
                    const auto* palette = qm::nbt_as_list(qm::nbt_child(states, "palette"));
                    if (!sy || !palette) continue;
                    // Maps each palette index to its position in names, or -1 if unwanted. One
                    // lookup per block then decides a match, and sections without any wanted name
                    // are skipped.
                    std::vector<int> wanted(palette->items.size(), -1);
                    bool any = false;
                    for (size_t i = 0; i < palette->items.size(); i++) {
                        auto n = qm::nbt_as_string(qm::nbt_child(palette->items[i], "Name"));
                        for (size_t k = 0; n && k < names.size(); k++)
                            if (*n == names[k]) wanted[i] = int(k), any = true;
                    }
                    if (!any) continue;
                    const auto* data = qm::nbt_as_long_array(qm::nbt_child(states, "data"));
                    // Bits per entry start at 4 and grow until 2^bits covers the palette. For
                    // example, 17 entries take 5 bits, so 64/5 = 12 entries fit in each long and
                    // the top 4 bits of each long go unused, meaning no entry spans two longs.
                    int bits = 4;
                    while ((size_t(1) << bits) < palette->items.size()) bits++;
                    const int perLong = 64 / bits;
                    for (int i = 0; i < 4096; i++) {
                        size_t idx = 0;
                        // Without a data array every block reads palette index 0, the single-entry
                        // case.
                        if (data) {
                            uint64_t word = uint64_t((*data)[size_t(i / perLong)]);
                            idx = size_t((word >> ((i % perLong) * bits)) & ((1ULL << bits) - 1));
                        }
                        // Within a section, x = i & 15, z = (i >> 4) & 15 and y = i >> 8. For
                        // example, i = 300 gives x 12, z 2, y 1, and section Y times 16 adds the
                        // base height.
                        if (idx < wanted.size() && wanted[idx] >= 0)
                            out.push_back({cx * 16 + (i & 15), cz * 16 + ((i >> 4) & 15), names[size_t(wanted[idx])],
                                           *sy * 16 + (i >> 8)});
                    }
                }
            }
    }
    return out;
}

// Every raw copper block must lie in a column with a positive upper count, and every raw iron
// block in one with a positive lower count. exact counts the blocks where the sampler gives 22 or
// 23 at the very position. It is reported but not asserted.
TEST(OreVeinsFixture, RawOreColumnsHaveVeinCounts_1_18_1) {
    auto blocks = findBlocks(kShared + "/fixtures/java/1.18.1-default/region",
                             {"minecraft:raw_copper_block", "minecraft:raw_iron_block"});
    ASSERT_FALSE(blocks.empty());
    OreVeinParameters p;
    ASSERT_EQ(initOreVeinNoise(&p, kSeed118, 22), 1);
    std::ostringstream misses;
    int columns = 0, exact = 0;
    for (const auto& b : blocks) {
        OreVeinColumn c = oreVeinColumnAt(b.x, b.z, &p);
        bool copper = b.block == "minecraft:raw_copper_block";
        int32_t count = copper ? c.upperCount : c.lowerCount;
        columns++;
        // Each block in an empty column is listed, so the failure message names every position at
        // once.
        if (count <= 0) misses << " " << b.block << "@(" << b.x << "," << b.y << "," << b.z << ")";
        // The block itself is the raw block the vein decides.
        exact += oreVeinBlockAt(b.x, b.y, b.z, &p) == (copper ? 22 : 23);
    }
    EXPECT_TRUE(misses.str().empty()) << misses.str() << " exact " << exact << " of " << columns;
    // These values go into gtest's test-result output alongside the printed line.
    RecordProperty("raw_ore_blocks", columns);
    RecordProperty("raw_ore_blocks_predicted_exactly", exact);
    std::printf("raw ore blocks %d, predicted exactly at their own position %d\n", columns, exact);
}

// Ore features also place copper and iron ore, so ore in a column without
// vein blocks is expected; the share is printed for comparison.
TEST(OreVeinsFixture, OreInColumnsWithoutVeins_1_18_1) {
    // Ordinary copper and iron ore blocks. Only the count inside the bands is asserted, and the
    // share found in vein-free columns is just reported.
    auto blocks = findBlocks(kShared + "/fixtures/java/1.18.1-default/region",
                             {"minecraft:copper_ore", "minecraft:deepslate_copper_ore", "minecraft:iron_ore",
                              "minecraft:deepslate_iron_ore"});
    ASSERT_FALSE(blocks.empty());
    OreVeinParameters p;
    ASSERT_EQ(initOreVeinNoise(&p, kSeed118, 22), 1);
    std::map<std::pair<int32_t, int32_t>, OreVeinColumn> columns;
    int inBand = 0, withoutVein = 0;
    for (const auto& b : blocks) {
        // Matching on the substring covers the deepslate variants as well.
        bool copper = b.block.find("copper") != std::string::npos;
        // The same bands as in KindsStayInTheirBands. Ore outside them cannot come from a vein, so
        // it is not counted.
        if (copper ? (b.y < 0 || b.y > 50) : (b.y < -60 || b.y > -8)) continue;
        auto it = columns.find({b.x, b.z});
        // Column summaries are cached by (x, z) because many ore blocks share a column.
        if (it == columns.end()) it = columns.emplace(std::make_pair(b.x, b.z), oreVeinColumnAt(b.x, b.z, &p)).first;
        inBand++;
        withoutVein += (copper ? it->second.upperCount : it->second.lowerCount) == 0;
    }
    std::printf("copper/iron ore blocks in the vein bands: %d, in columns with vein count 0: %d\n", inBand,
                withoutVein);
    RecordProperty("ore_in_band", inBand);
    RecordProperty("ore_in_band_without_vein", withoutVein);
    EXPECT_GT(inBand, 0);
}

}  // namespace
