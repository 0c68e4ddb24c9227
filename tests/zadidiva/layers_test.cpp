/*
 * Tests single biome layers, the layer stack built per version, layer salts and the Voronoi zoom
 * from 1:4 to block scale. TestChain places a layer function on top of one or two synthetic 1:1
 * parents whose cells come from lambdas, seeds the chain, and reads cells back. This lets each
 * layer's rule be checked against a hand-built neighbourhood. The parents find their lambda
 * through a data pointer into the TestChain, and the layer holds pointers to the parents, so a
 * TestChain must stay where it was built and must not be copied or moved.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "zadidiva/biomes.h"
#include "zadidiva/hashes.h"
#include "zadidiva/layers.h"
#include "zadidiva/report.h"

namespace {

// A parent layer whose cells come from a function of the cell coordinates.
using CellFn = std::function<int32_t(int64_t, int64_t)>;

// Area function for the synthetic parents. It takes the CellFn stored in l->data and writes w*h
// cells row by row. The loop uses 64-bit coordinates so that x+i cannot overflow int32. It always
// returns 0.
int32_t gridArea(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    const CellFn& fn = *static_cast<const CellFn*>(l->data);
    for (int64_t j = 0; j < h; j++)
        for (int64_t i = 0; i < w; i++) out[i + j * w] = fn(x + i, z + j);
    return 0;
}

// fn and fn2 are the parents' cell rules. parent and parent2 are plain 1:1 grid layers, and layer
// is the function under test with the given zoom, edge and salt. buf gives at() 65536 cells to
// write into.
struct TestChain {
    CellFn fn, fn2;
    BiomeLayer parent{}, parent2{}, layer{};
    std::vector<int32_t> buf = std::vector<int32_t>(1 << 16);
    TestChain(AreaFunction f, int version, int zoom, int edge, int64_t salt, CellFn a, CellFn b = nullptr,
              uint64_t seed = 1234) {
        fn = std::move(a);
        fn2 = std::move(b);
        initBiomeLayer(&parent, gridArea, version, 1, 0, 0, nullptr, nullptr);
        // The data pointer is set after init so that gridArea finds this object's fn. Moving the
        // TestChain would leave the pointer aimed at the old place.
        parent.data = &fn;
        if (fn2) {
            initBiomeLayer(&parent2, gridArea, version, 1, 0, 0, nullptr, nullptr);
            parent2.data = &fn2;
        }
        // The second parent is passed only when fn2 was given.
        // MissingSecondParentIsAnErrorNotAnExit relies on this to build a two-parent layer without
        // its second parent.
        initBiomeLayer(&layer, f, version, zoom, edge, salt, &parent, fn2 ? &parent2 : nullptr);
        seedLayerChain(&layer, seed);
    }
    // Reads one cell through the layer's own getMap. A nonzero return fails the test, but the cell
    // is still returned.
    int32_t at(int32_t x, int32_t z) {
        EXPECT_EQ(layer.getMap(&layer, buf.data(), x, z, 1, 1), 0);
        return buf[0];
    }
};

// Pinned layerSaltOf results for small and grouped inputs. Input 0 must give 0, and -1 must give
// all bits set.
TEST(LayerSalts, DerivedFromSmallSalts) {
    struct Row {
        int64_t n;
        uint64_t salt;
    } rows[] = {
        {1, 0x2b21a9c914e53925ULL},    {2, 0xba6848edcb2475d8ULL},    {3, 0x6957b26727512035ULL},
        {4, 0x4a64d1d588a49fa0ULL},    {5, 0x983440fadd13e3d5ULL},    {10, 0x86bab6d7626f4bd8ULL},
        {50, 0xeb8d73033000cad8ULL},   {70, 0x645ce656f8d92b78ULL},   {100, 0x4f6d08939ab0ada0ULL},
        {200, 0x2a2acd68f8001780ULL},  {1000, 0x4f0148948af0f780ULL}, {1001, 0x513941eda5ee46c5ULL},
        {1002, 0x195bd5c16a931dd8ULL}, {1003, 0xc7ef281b32a02a55ULL}, {1004, 0xe6c9d0c6eb886ea0ULL},
        {1005, 0xaae6a6c5ce8ef7f5ULL}, {1006, 0x118b02ad53ec8bf8ULL}, {1007, 0xe608d7b987850a05ULL},
        {2000, 0x863c20e1ae532c00ULL}, {2001, 0x0330d5b3133f6365ULL}, {2002, 0x0ba03ebc7806dcd8ULL},
        {2003, 0x29ba6ccb5c4f0175ULL}, {2004, 0xf908dcf0cb416ea0ULL}, {2005, 0x07bed1dc0dc58715ULL},
        {2006, 0x97ccf8644c7daf78ULL}, {0, 0},                        {-1, ~0ULL},
    };
    for (const Row& r : rows) EXPECT_EQ(layerSaltOf(r.n), r.salt) << r.n;
}

// A layer with salt 0 must keep startSalt and startSeed at 0 after seeding. The hashed Voronoi
// layer with salt -1 instead takes hashSeedSha256 of the world seed as startSalt and keeps
// startSeed at 0.
TEST(LayerSeeding, SpecialSalts) {
    BiomeLayer l{};
    initBiomeLayer(&l, mapZoomMajority, 15, 2, 3, 0, nullptr, nullptr);
    seedLayerChain(&l, 987654321);
    EXPECT_EQ(l.startSalt, 0u);
    EXPECT_EQ(l.startSeed, 0u);
    initBiomeLayer(&l, mapVoronoiHashed, 18, 4, 3, -1, nullptr, nullptr);
    seedLayerChain(&l, 987654321);
    EXPECT_EQ(l.startSalt, hashSeedSha256(987654321));
    EXPECT_EQ(l.startSeed, 0u);
}

TEST(LayerStack, WiringByBand) {
    // One static stack is reused, and each buildLayerStack call rewires it for a new version and
    // flag value.
    static BiomeLayerStack s;
    // For version 12, layers 27 and 28 have salt 0 and stay unseeded after seedLayerChain. The
    // stack runs from 1:4096 at layer 0 to 1:1 at layer 56.
    buildLayerStack(&s, 12, 0);  // band D
    EXPECT_EQ(s.layers[27].layerSalt, 0u);
    EXPECT_EQ(s.layers[28].layerSalt, 0u);
    EXPECT_EQ(s.entry256, &s.layers[21]);
    EXPECT_EQ(s.layers[21].scale, 256);
    EXPECT_EQ(s.layers[0].scale, 4096);
    EXPECT_EQ(s.layers[56].scale, 1);
    EXPECT_EQ(s.layers[47].scale, 4);
    seedLayerChain(s.entry1, 42);
    EXPECT_EQ(s.layers[27].startSalt, 0u);
    EXPECT_EQ(s.layers[28].startSeed, 0u);

    // From version 16, layers 27 and 28 carry layerSaltOf(1000) and layerSaltOf(1001).
    buildLayerStack(&s, 16, 0);  // band E
    EXPECT_EQ(s.layers[27].layerSalt, layerSaltOf(1000));
    EXPECT_EQ(s.layers[28].layerSalt, layerSaltOf(1001));

    buildLayerStack(&s, 17, 0);
    EXPECT_EQ(s.entry256, &s.layers[21]);
    // At version 18 the 1:256 entry moves from layer 21 to layer 22, and block layer 56 takes the
    // SHA-256 seed hash as its startSalt.
    buildLayerStack(&s, 18, 0);
    EXPECT_EQ(s.entry256, &s.layers[22]);
    seedLayerChain(s.entry1, 42);
    EXPECT_EQ(s.layers[56].startSalt, hashSeedSha256(42));
    EXPECT_EQ(s.layers[56].startSeed, 0u);

    // Version 2 starts the stack one step higher, at 1:8192.
    buildLayerStack(&s, 2, 0);
    EXPECT_EQ(s.layers[0].scale, 8192);
}

// For large biomes, version 5 adds no layer 57 and keeps entry16 at the plain index. Version 6
// fills layers up to 60 and starts at 1:16384. Version 12 fills 58 but not 59 or 60, starts at
// 1:4096 and puts entry16 at layer 37.
TEST(LayerStack, LargeBiomesByVersion) {
    static BiomeLayerStack plain, large;
    buildLayerStack(&plain, 5, 0);
    buildLayerStack(&large, 5, 1);
    EXPECT_EQ(large.layers[57].getMap, nullptr);
    EXPECT_EQ(large.entry16 - large.layers, plain.entry16 - plain.layers);

    buildLayerStack(&large, 6, 1);
    EXPECT_NE(large.layers[57].getMap, nullptr);
    EXPECT_NE(large.layers[60].getMap, nullptr);
    EXPECT_EQ(large.layers[0].scale, 16384);

    buildLayerStack(&large, 12, 1);
    EXPECT_NE(large.layers[58].getMap, nullptr);
    EXPECT_EQ(large.layers[59].getMap, nullptr);
    EXPECT_EQ(large.layers[60].getMap, nullptr);
    EXPECT_EQ(large.layers[0].scale, 4096);
    EXPECT_EQ(large.entry16, &large.layers[37]);
}

// Whatever the seed, the continent seed layer must put 1 at the origin. In the 5x5 window from
// (-2, -2), the origin is index 2 + 2*5 = 12.
TEST(LayerFunctions, ContinentSeedOriginIsLand) {
    for (uint64_t seed : {1ull, 2ull, 3ull, 99ull, 123456789ull}) {
        BiomeLayer l{};
        initBiomeLayer(&l, mapContinentSeed, 10, 1, 0, 1, nullptr, nullptr);
        seedLayerChain(&l, seed);
        int32_t out[25];
        ASSERT_EQ(mapContinentSeed(&l, out, -2, -2, 5, 5), 0);
        EXPECT_EQ(out[12], 1);
    }
}

// The parent is 5 everywhere except 7 at (1, 1). For output (1, 1), three of the four corners hold
// 5, so the majority zoom must answer 5 for every one of the 39 seeds, and (0, 0) must answer 5 as
// well.
TEST(LayerFunctions, ZoomMajorityThreeEqualCornersWin) {
    for (uint64_t seed = 1; seed < 40; seed++) {
        TestChain c(mapZoomMajority, 12, 2, 3, 1000,
                    [](int64_t X, int64_t Z) { return (X == 1 && Z == 1) ? 7 : 5; }, nullptr, seed);
        EXPECT_EQ(c.at(1, 1), 5);
        EXPECT_EQ(c.at(0, 0), 5);
    }
}

// Row 0 of the parent is 1 and every other row is 2, so the four corners form two equal pairs. The
// majority zoom must then draw exactly what mapZoomRandom draws for the same seed, and over 59
// seeds both values must appear.
TEST(LayerFunctions, ZoomMajorityTwoPairsDrawsLikeZoomRandom) {
    std::set<int> seen;
    for (uint64_t seed = 1; seed < 60; seed++) {
        auto pairs = [](int64_t, int64_t Z) { return Z == 0 ? 1 : 2; };
        TestChain maj(mapZoomMajority, 12, 2, 3, 1000, pairs, nullptr, seed);
        TestChain rnd(mapZoomRandom, 12, 2, 3, 1000, pairs, nullptr, seed);
        int v = maj.at(1, 1);
        EXPECT_EQ(v, rnd.at(1, 1));
        seen.insert(v);
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2}));
}

TEST(LayerFunctions, SpreadLandKeepsClassFourAtCoasts) {
    // Checkerboard of ocean diagonals around class 4 land.
    auto coast = [](int64_t X, int64_t Z) { return ((X + Z) & 1) ? 4 : 0; };
    TestChain c(mapSpreadLand, 12, 1, 2, 3, coast);
    std::vector<int32_t> out(64 * 64 * 4);
    ASSERT_EQ(c.layer.getMap(&c.layer, out.data(), 0, 0, 32, 32), 0);
    for (int j = 0; j < 32; j++)
        for (int i = 0; i < 32; i++)
            if ((i + j) & 1) {
                EXPECT_EQ(out[i + j * 32], 4);
            }

    // Here the parent is 0 only at cells where both X and Z are odd, and 12 elsewhere. The classic
    // spread on version 8 must produce some 10 and no 0 among the other cells.
    auto snowy = [](int64_t X, int64_t Z) { return (X & 1) && (Z & 1) ? 0 : 12; };
    TestChain classic(mapSpreadLandClassic, 8, 1, 2, 3, snowy);
    ASSERT_EQ(classic.layer.getMap(&classic.layer, out.data(), 0, 0, 32, 32), 0);
    std::set<int> values;
    for (int j = 0; j < 32; j++)
        for (int i = 0; i < 32; i++)
            if (!((i & 1) && (j & 1))) values.insert(out[i + j * 32]);
    EXPECT_TRUE(values.count(10));
    EXPECT_FALSE(values.count(0));
}

// On an all-1 parent, version 9 river noise gives only 2 or 3. Version 10 gives values from 2 up
// to 300000, with more than 1000 of the 1024 cells above 3.
TEST(LayerFunctions, RiverNoiseRangeByVersion) {
    auto land = [](int64_t, int64_t) { return 1; };
    TestChain v9(mapRiverNoise, 9, 1, 0, 100, land);
    TestChain v10(mapRiverNoise, 10, 1, 0, 100, land);
    std::vector<int32_t> a(1024), b(1024);
    ASSERT_EQ(v9.layer.getMap(&v9.layer, a.data(), 0, 0, 32, 32), 0);
    ASSERT_EQ(v10.layer.getMap(&v10.layer, b.data(), 0, 0, 32, 32), 0);
    int big = 0;
    for (int k = 0; k < 1024; k++) {
        EXPECT_TRUE(a[k] == 2 || a[k] == 3);
        EXPECT_GE(b[k], 2);
        EXPECT_LE(b[k], 300000);
        big += b[k] > 3;
    }
    EXPECT_GT(big, 1000);
}

// With X < 0 as 0 and the rest as 1, version 8 edges answer 7 on the 0 side and -1 on the other.
// The version 8 mix keeps a 0 parent cell but replaces 24 with the second parent's 7. Version 12
// keeps 24.
TEST(LayerFunctions, OldRiverEdgesMarkOceansAndMixKeepsThem) {
    auto oceanLand = [](int64_t X, int64_t) { return X < 0 ? 0 : 1; };
    TestChain edges(mapRiverEdges, 8, 1, 2, 1, oceanLand);
    EXPECT_EQ(edges.at(-5, 0), 7);
    EXPECT_EQ(edges.at(5, 0), -1);
    TestChain mix(mapRiverMix, 8, 1, 0, 100, [](int64_t, int64_t) { return 0; },
                  [](int64_t, int64_t) { return 7; });
    EXPECT_EQ(mix.at(3, 3), 0);
    TestChain mix2(mapRiverMix, 8, 1, 0, 100, [](int64_t, int64_t) { return 24; },
                   [](int64_t, int64_t) { return 7; });
    EXPECT_EQ(mix2.at(3, 3), 7);
    TestChain mix12(mapRiverMix, 12, 1, 0, 100, [](int64_t, int64_t) { return 24; },
                    [](int64_t, int64_t) { return 7; });
    EXPECT_EQ(mix12.at(3, 3), 24);
}

// With the second parent 44 everywhere, a single 1 on the first parent at X of plus or minus 8, or
// at 4, turns the result into 45, while at plus or minus 9 it stays 44. An all-24 first parent
// leaves 44 unchanged and turns 46 into 49.
TEST(LayerFunctions, OceanMixLandDistance) {
    auto warm = [](int64_t, int64_t) { return 44; };
    struct Case {
        int64_t landX;
        int32_t expected;
    } cases[] = {{8, 45}, {9, 44}, {-8, 45}, {-9, 44}, {4, 45}};
    for (const Case& c : cases) {
        int64_t lx = c.landX;
        TestChain t(mapOceanMix, 16, 1, 17, 100, [lx](int64_t X, int64_t) { return X == lx ? 1 : 0; }, warm);
        EXPECT_EQ(t.at(0, 0), c.expected) << lx;
    }
    TestChain deep(mapOceanMix, 16, 1, 17, 100, [](int64_t, int64_t) { return 24; }, warm);
    EXPECT_EQ(deep.at(0, 0), 44);
    TestChain cold(mapOceanMix, 16, 1, 17, 100, [](int64_t, int64_t) { return 24; },
                   [](int64_t, int64_t) { return 46; });
    EXPECT_EQ(cold.at(0, 0), 49);
}

TEST(LayerFunctions, CoastJungleEdges) {
    // The centre cell 21 with 1 at X = 1 must become 23. With 4 to the east and 0 to the west it
    // must become 16.
    auto nextToPlains = [](int64_t X, int64_t Z) { return (X == 0 && Z == 0) ? 21 : (X == 1 ? 1 : 21); };
    TestChain a(mapCoastBiomes, 12, 1, 2, 1000, nextToPlains);
    EXPECT_EQ(a.at(0, 0), 23);
    auto forestOcean = [](int64_t X, int64_t Z) {
        if (X == 0 && Z == 0) return 21;
        if (X == 1 && Z == 0) return 4;
        if (X == -1 && Z == 0) return 0;
        return 21;
    };
    TestChain b(mapCoastBiomes, 12, 1, 2, 1000, forestOcean);
    EXPECT_EQ(b.at(0, 0), 16);
}

// With the first parent 4 and the second 3, the result is 132 for every seed. With a first parent
// of 0 it must never be 132.
TEST(LayerFunctions, HillsWithRiverNoiseThreeMutatesWithoutDraw) {
    for (uint64_t seed = 1; seed < 20; seed++) {
        TestChain t(mapHills, 12, 1, 2, 1000, [](int64_t, int64_t) { return 4; }, [](int64_t, int64_t) { return 3; },
                    seed);
        EXPECT_EQ(t.at(0, 0), 132);
        TestChain o(mapHills, 12, 1, 2, 1000, [](int64_t, int64_t) { return 0; }, [](int64_t, int64_t) { return 3; },
                    seed);
        EXPECT_NE(o.at(0, 0), 132);
    }
}

// Each two-parent function built without its second parent must return ZD_ERR_CHAIN and print an
// "ERR " line. The process must not end.
TEST(LayerFunctions, MissingSecondParentIsAnErrorNotAnExit) {
    for (AreaFunction f : {mapHills, mapRiverMix, mapOceanMix, mapForcedOceanMix}) {
        TestChain t(f, 16, 1, 2, 1000, [](int64_t, int64_t) { return 1; });
        int32_t out[64];
        testing::internal::CaptureStderr();
        int32_t rc = t.layer.getMap(&t.layer, out, 0, 0, 2, 2);
        std::string text = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, ZD_ERR_CHAIN);
        EXPECT_EQ(text.rfind("ERR ", 0), 0u) << text;
    }
}

// A 16x16 block range from (0, 0) needs a 1:4 source starting at (-1, -1) with size 6x6, and y and
// sy pass through as 0.
TEST(Voronoi, CellsOfBlocks) {
    ScaledRange in{1, 0, 0, 16, 16, 0, 0}, out{};
    ASSERT_NE(getVoronoiSrcRange(&out, &in), nullptr);
    EXPECT_EQ(out.scale, 4);
    EXPECT_EQ(out.x, -1);
    EXPECT_EQ(out.z, -1);
    EXPECT_EQ(out.sx, 6);
    EXPECT_EQ(out.sz, 6);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.sy, 0);

    // An input at any scale other than 1:1 is refused with exactly this message and a null result.
    ScaledRange bad{4, 0, 0, 16, 16, 0, 0};
    testing::internal::CaptureStderr();
    EXPECT_EQ(getVoronoiSrcRange(&out, &bad), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERR getVoronoiSrcRange() expects input range with scale 1:1\n");

    uint64_t hash = hashSeedSha256(5);
    // The chosen cell must lie within one of (coordinate - 2) >> 2 on x and z. For example, x =
    // -20 gives -22 >> 2 = -6, so cx must be in -7..-5.
    for (int x = -20; x < 20; x += 3)
        for (int z = -20; z < 20; z += 5) {
            int32_t cx, cy, cz;
            voronoiCellAt(hash, x, 64, z, &cx, &cy, &cz);
            EXPECT_LE(std::abs(cx - ((x - 2) >> 2)), 1);
            EXPECT_LE(std::abs(cz - ((z - 2) >> 2)), 1);
        }
}

// A uniform 6x6 source of 9 must give 9 everywhere. With a source only 1 wide, the call must leave
// all four output cells at -1.
TEST(Voronoi, UniformSourceNeedsNoJitter) {
    std::vector<int32_t> src(36, 9), out(16 * 16, -1);
    voronoiZoom3D(123, out.data(), src.data(), 0, 0, 16, 16, 0, -1, -1, 6, 6);
    for (int v : out) EXPECT_EQ(v, 9);
    std::vector<int32_t> untouched(4, -1);
    voronoiZoom3D(123, untouched.data(), src.data(), 0, 0, 2, 2, 0, -1, -1, 1, 6);
    for (int v : untouched) EXPECT_EQ(v, -1);
}

// Source values 0..35 are all distinct, so level 0 and level 1 must differ. The parent rule
// (X+1)+(Z+1)*6 rebuilds the same grid from (-1, -1), where (-1, -1) gives src[0] = 0, and
// mapVoronoiHashed on version 18 must match level 0 cell for cell.
TEST(Voronoi, LevelsDifferAndHashedLayerIsLevelZero) {
    std::vector<int32_t> src(36);
    for (int k = 0; k < 36; k++) src[k] = k;
    std::vector<int32_t> l0(256), l1(256);
    uint64_t hash = hashSeedSha256(77);
    voronoiZoom3D(hash, l0.data(), src.data(), 0, 0, 16, 16, 0, -1, -1, 6, 6);
    voronoiZoom3D(hash, l1.data(), src.data(), 0, 0, 16, 16, 1, -1, -1, 6, 6);
    EXPECT_NE(l0, l1);

    CellFn fn = [](int64_t X, int64_t Z) { return int32_t((X + 1) + (Z + 1) * 6); };
    BiomeLayer parent{}, zoom{};
    initBiomeLayer(&parent, gridArea, 18, 1, 0, 0, nullptr, nullptr);
    parent.data = &fn;
    initBiomeLayer(&zoom, mapVoronoiHashed, 18, 4, 3, -1, &parent, nullptr);
    seedLayerChain(&zoom, 77);
    std::vector<int32_t> buf(4096);
    ASSERT_EQ(mapVoronoiHashed(&zoom, buf.data(), 0, 0, 16, 16), 0);
    EXPECT_TRUE(std::equal(l0.begin(), l0.end(), buf.begin()));
}

}  // namespace
