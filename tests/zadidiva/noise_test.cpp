#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "zadidiva/noise.h"

namespace {

PerlinLattice seededLattice(uint64_t seed) {
    PerlinLattice p;
    LcgRandom r = lcgSetSeed(seed);
    latticeInit(&p, &r);
    return p;
}

TEST(Lattice, InitConsumes262StepsAndBuildsAPermutation) {
    PerlinLattice p;
    LcgRandom r = lcgSetSeed(5), check = lcgSetSeed(5);
    latticeInit(&p, &r);
    lcgSkip(&check, 262);  // no rejection draws happen for bounds up to 256 with this seed
    EXPECT_EQ(r, check);
    int seen[256] = {0};
    for (int i = 0; i < 256; i++) seen[p.perm[i]]++;
    for (int i = 0; i < 256; i++) EXPECT_EQ(seen[i], 1);
    EXPECT_EQ(p.perm[256], p.perm[0]);
    EXPECT_GE(p.offsetY, 0.0);
    EXPECT_LT(p.offsetY, 256.0);
}

TEST(Lattice, CachedLevelZeroEqualsTheUncachedPath) {
    PerlinLattice p = seededLattice(77);
    if (p.offsetY < 1) p = seededLattice(78);
    ASSERT_GE(p.offsetY, 1.0);
    // A copy whose y offset is one lower, sampled at y = 1, takes the uncached
    // path through exactly the same y coordinate.
    PerlinLattice q = p;
    q.offsetY = p.offsetY - 1.0;
    for (double x : {-37.25, -0.5, 0.0, 3.75, 1000.125})
        for (double z : {-12.5, 0.25, 99.0}) EXPECT_EQ(sampleLattice(&p, x, 0.0, z, 0, 0), sampleLattice(&q, x, 1.0, z, 0, 0));
    EXPECT_EQ(sampleLattice(&p, 1.5, -0.0, 2.5, 0, 0), sampleLattice(&p, 1.5, 0.0, 2.5, 0, 0));
}

TEST(Lattice, NegativeCoordinatesUseTheFloorCell) {
    PerlinLattice p = seededLattice(3);
    p.offsetX = p.offsetY = p.offsetZ = 0;  // integer lattice points: the noise is 0 there
    EXPECT_EQ(sampleLattice(&p, -3.0, 0.5, 7.0, 0, 0), sampleLattice(&p, -3.0 + 256.0, 0.5, 7.0, 0, 0));
    // Just below an integer the cell is the lower one, not the truncated one.
    double a = sampleLattice(&p, -0.25, 0.5, 0.5, 0, 0);
    double b = sampleLattice(&p, 255.75, 0.5, 0.5, 0, 0);
    EXPECT_EQ(a, b);
}

TEST(Octaves, LegacyInitSkipsForFinerLastOctave) {
    PerlinLattice a[8], b[8];
    PerlinOctaves oa{}, ob{};
    LcgRandom ra = lcgSetSeed(11), rb = lcgSetSeed(11);
    octavePerlinInit(&oa, &ra, a, -7, 8);  // last octave 0: no skip
    ASSERT_EQ(oa.count, 8);
    PerlinLattice first;
    LcgRandom rf = lcgSetSeed(11);
    latticeInit(&first, &rf);
    EXPECT_EQ(std::memcmp(a[0].perm, first.perm, 257), 0);
    EXPECT_EQ(a[0].lacunarity, 1.0);
    EXPECT_EQ(a[0].amplitude, 1.0 / 255.0);
    EXPECT_EQ(a[7].lacunarity, 1.0 / 128.0);

    octavePerlinInit(&ob, &rb, b, -15, 8);  // last octave -8: skips 262 * 8 steps first
    LcgRandom rs = lcgSetSeed(11);
    lcgSkip(&rs, 2096);
    PerlinLattice skipped;
    latticeInit(&skipped, &rs);
    EXPECT_EQ(std::memcmp(b[0].perm, skipped.perm, 257), 0);
    EXPECT_EQ(b[0].lacunarity, std::ldexp(1.0, -8));
}

TEST(Octaves, UnsupportedRangePrintsAndLeavesTheSetAlone) {
    PerlinLattice l[1];
    PerlinOctaves o{42, nullptr};
    LcgRandom r = lcgSetSeed(1);
    testing::internal::CaptureStderr();
    octavePerlinInit(&o, &r, l, 1, 1);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "ERR octavePerlinInit(): unsupported octave range\n");
    EXPECT_EQ(o.count, 42);
    EXPECT_EQ(r, lcgSetSeed(1));
}

TEST(Octaves, XoroshiroOctavesSkipZeroAmplitudes) {
    const double amps[6] = {1.5, 0, 1, 0, 0, 0};
    PerlinLattice l[6];
    PerlinOctaves o{};
    XoroshiroRandom x = xoroshiroFromSeed(1), y = xoroshiroFromSeed(1);
    EXPECT_EQ(xOctavePerlinInit(&o, &x, l, amps, -5, 6, -1), 2);
    EXPECT_EQ(l[1].lacunarity, 4 * l[0].lacunarity);
    EXPECT_EQ(l[0].amplitude / 1.5, 4 * l[1].amplitude);
    // Two draws happen even when nothing may be made.
    PerlinOctaves none{};
    EXPECT_EQ(xOctavePerlinInit(&none, &y, l, amps, -5, 6, 0), 0);
    XoroshiroRandom z = xoroshiroFromSeed(1);
    xNextLong(&z);
    xNextLong(&z);
    EXPECT_EQ(y.lo, z.lo);
    EXPECT_EQ(y.hi, z.hi);
}

TEST(Octaves, DualOctaveAmplitudesAndLatticeLimits) {
    const double amps[4] = {1, 1, 1, 0};
    PerlinLattice l[8];
    DualOctaveNoise d{};
    XoroshiroRandom x = xoroshiroFromSeed(9);
    EXPECT_EQ(xDualOctaveInit(&d, &x, l, amps, -3, 4, -1), 6);
    EXPECT_EQ(d.amplitude, 1.25);
    XoroshiroRandom y = xoroshiroFromSeed(9);
    EXPECT_EQ(xDualOctaveInit(&d, &y, l, amps, -3, 4, 3), 3);
    EXPECT_EQ(d.octA.count, 2);
    EXPECT_EQ(d.octB.count, 1);

    PerlinLattice a[2], b[2];
    LcgRandom r = lcgSetSeed(4);
    dualOctavePerlinInit(&d, &r, a, b, -7, 2);
    EXPECT_EQ(d.amplitude, 2 * 1.6666666666666667 / 3);
}

// Column samplers must give the plain samplers' values bit for bit: the ore
// vein overlay and the raw-ore blocks of saved worlds depend on the exact
// doubles near the thresholds.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ColumnSampler, LatticeColumnEqualsThePlainSamplerBitForBit) {
    int compared = 0;
    for (uint64_t seed : {1ull, 77ull, 123456789ull}) {
        const PerlinLattice p = seededLattice(seed);
        for (double x : {-30000000.25, -1000.5, -37.0, -0.75, 0.0, 0.3125, 17.9, 4096.0, 29999999.5})
            for (double z : {-65.125, -1.0, 0.0, 2.5, 1234567.875}) {
                LatticeColumn c;
                latticeColumnInit(&c, &p, x, z);
                // Heights in order (cells reused), then jumping back and forth (cells swapped),
                // with 0 taking the lattice's cached level and -0.0 compared like 0.
                for (double y = -300.0; y <= 300.0; y += 0.875) {
                    ASSERT_TRUE(sameBits(sampleLatticeColumn(&c, y), sampleLattice(&p, x, y, z, 0, 0)))
                        << seed << " " << x << " " << y << " " << z;
                    ++compared;
                }
                for (double y : {0.0, 5.5, -0.0, -250.25, 0.0, 250.25, 1e9, -1e9})
                    ASSERT_TRUE(sameBits(sampleLatticeColumn(&c, y), sampleLattice(&p, x, y, z, 0, 0)))
                        << seed << " " << x << " " << y << " " << z;
            }
    }
    EXPECT_GT(compared, 3 * 45 * 600);
}

TEST(ColumnSampler, DualOctaveColumnEqualsThePlainSamplerForEveryOctaveCount) {
    // 1 + 1 octaves as the ore veins have, 3 + 3, and 6 + 6 (past the column's own limit).
    struct Case {
        const char* name;
        int count;
    } cases[] = {{"one octave", 1}, {"three octaves", 3}, {"six octaves", 6}};
    for (const Case& k : cases) {
        const double amps[6] = {1, 0.5, 1, 0.25, 1, 1};
        PerlinLattice l[12];
        DualOctaveNoise d{};
        XoroshiroRandom r = xoroshiroFromSeed(4242);
        xDualOctaveInit(&d, &r, l, amps, -8, k.count, -1);
        for (double x : {-123456.5, -3.0, 0.0, 1.5, 98765.25})
            for (double z : {-7.75, 0.0, 31.0}) {
                DualOctaveColumn c;
                dualOctaveColumnInit(&c, &d, x, z);
                for (int y = -90; y <= 75; y++) {
                    const double yy = y * 1.5;
                    ASSERT_TRUE(sameBits(sampleDualOctaveColumn(&c, yy), sampleDualOctave(&d, x, yy, z)))
                        << k.name << " " << x << " " << yy << " " << z;
                }
            }
    }
}

TEST(Simplex, OriginIsZero) {
    PerlinLattice p = seededLattice(123);
    EXPECT_EQ(simplexAt2D(&p, 0, 0), 0.0);
    double v = simplexAt2D(&p, 12.3, -4.56);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_LE(std::fabs(v), 1.0);
}

}  // namespace
