// Pinned answers of the generation paths. The saved worlds check only a few
// versions; these digests hold every other layered band, the large-biome and
// forced-ocean stacks, the nether, End and "Beta 1.7" paths and every octave
// initialiser to the answers they gave when they were last checked, so that a
// reorganisation of the code cannot change a single result unnoticed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zadidiva/generator.h"
#include "zadidiva/noise.h"
#include "zadidiva/surface_heights.h"
#include "zadidiva/surface_noise.h"

namespace {

struct FreeDeleter {
    // Lets unique_ptr give memory back through std::free, matching the std::malloc allocations
    // below.
    void operator()(void* p) const { std::free(p); }
};

// FNV-1a over the bytes fed in.
struct Digest {
    uint64_t h = 0xcbf29ce484222325ULL;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; i++) {
            h ^= b[i];
            h *= 0x100000001b3ULL;
        }
    }
    // Hashes the value's bytes in host order, so the pinned digests assume the byte order they
    // were taken on.
    void u64(uint64_t v) { bytes(&v, sizeof v); }
    void f64(double v) {
        uint64_t bits;
        // Hashing the bit pattern makes 0.0 and -0.0 differ. memcpy reads the bits without
        // breaking type rules.
        std::memcpy(&bits, &v, sizeof bits);
        u64(bits);
    }
};

std::string hex(uint64_t v) {
    // "0x" plus 16 digits plus the terminator is 19 characters, which fits in 24. Comparing as
    // text prints readable values on failure.
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
    return text;
}

// ---------------------------------------------------------------- biome grids

struct GridCase {
    const char* name;
    int32_t version;
    uint32_t flags;
    int32_t dimension;
    int64_t seed;
    ScaledRange range;
    size_t kinds;  // distinct ids in the grid: the area is chosen to be varied
    uint64_t digest;
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class PinnedBiomes : public ::testing::TestWithParam<GridCase> {};

TEST_P(PinnedBiomes, GridDigestIsUnchanged) {
    const GridCase& c = GetParam();
    // The generator memory is raw. setupBiomeGenerator must run before seedGenerator, and both
    // before fillBiomeRange, or the fill reads uninitialised state.
    std::unique_ptr<BiomeGenerator, FreeDeleter> g(static_cast<BiomeGenerator*>(std::malloc(sizeof(BiomeGenerator))));
    ASSERT_NE(g, nullptr);
    setupBiomeGenerator(g.get(), c.version, c.flags);
    seedGenerator(g.get(), c.dimension, uint64_t(c.seed));
    std::unique_ptr<int32_t, FreeDeleter> buf(newBiomeBuffer(g.get(), &c.range));
    ASSERT_NE(buf, nullptr);
    ASSERT_EQ(fillBiomeRange(g.get(), buf.get(), &c.range), 0);
    // The cell count is computed in int64, and an sy of 0 or less counts as one layer. For
    // example, v1_17_levels gives 10 × 9 × 3 = 270 cells.
    const int64_t n = int64_t(c.range.sx) * c.range.sz * (c.range.sy > 0 ? c.range.sy : 1);
    Digest d;
    d.bytes(buf.get(), size_t(n) * sizeof(int32_t));
    // The distinct-id count catches a grid that changed while its digest happened to be re-pinned,
    // and confirms the area is not uniform.
    EXPECT_EQ(std::set<int32_t>(buf.get(), buf.get() + n).size(), c.kinds);
    EXPECT_EQ(hex(d.h), hex(c.digest));
}

constexpr int64_t kSeedA = -6294533577792563404LL;
constexpr int64_t kSeedB = 7097794920999894490LL;
constexpr int64_t kSeedC = 42;

// Each row holds the name, version number, flags, dimension (0 overworld, -1 nether, 1 End, per
// the headings), seed, range, distinct-id count and digest. Rows named large use flag 1,
// forced_ocean flag 4 and no_oceans flag 2.
const GridCase kGrids[] = {
    // Layered bands, every entry scale.
    {"beta18_block", 2, 0, 0, kSeedA, {1, -2174, -725, 64, 48, 0, 1}, 4, 0xbcad6869f50f5e04},
    {"beta18_scale16", 2, 0, 0, kSeedB, {16, -9, -7, 20, 18, 0, 1}, 6, 0x6e909dfd0750d8d7},
    {"v1_0_block", 3, 0, 0, kSeedB, {1, 148, -317, 64, 48, 0, 1}, 4, 0x12cd0c35623340e0},
    {"v1_2_scale4", 5, 0, 0, kSeedC, {4, -152, -40, 40, 36, 0, 1}, 5, 0x612ec470ccc68ce5},
    {"v1_4_block", 7, 0, 0, kSeedA, {1, 1044, -837, 64, 48, 0, 1}, 4, 0xd4075b26a07aecb0},
    {"v1_4_large_scale4", 7, 1, 0, kSeedB, {4, -247, 14, 40, 36, 0, 1}, 5, 0xb3800486bab4d1d3},
    {"v1_7_block", 10, 0, 0, kSeedB, {1, -2000, 700, 64, 48, 0, 1}, 4, 0x373fd5f4eccbf280},
    {"v1_7_large_block", 10, 1, 0, kSeedC, {1, 2515, 3170, 64, 48, 0, 1}, 3, 0x44f3eef33a383705},
    {"v1_9_scale64", 12, 0, 0, kSeedA, {64, -10, -10, 20, 20, 0, 1}, 15, 0x34e7fef2be6d212f},
    {"v1_12_scale256", 15, 0, 0, kSeedB, {256, -6, -6, 12, 12, 0, 1}, 11, 0x5ea63740885688f0},
    {"v1_13_block", 16, 0, 0, kSeedC, {1, -177, -46, 64, 48, 0, 1}, 4, 0x3ef6db27e32f1462},
    {"v1_13_forced_ocean_scale16", 16, 4, 0, kSeedA, {16, -20, -20, 24, 24, 0, 1}, 9, 0x3faf27ec3f84a154},
    {"v1_13_large_scale64", 16, 1, 0, kSeedB, {64, -8, -8, 16, 16, 0, 1}, 5, 0x81c2e7b505a979a2},
    {"v1_14_block", 17, 0, 0, kSeedB, {1, 3709, -3898, 64, 48, 0, 1}, 4, 0xfd9a12c4b771b04e},
    {"v1_15_block", 18, 0, 0, kSeedA, {1, -721, 641, 64, 48, 0, 1}, 4, 0xde741486f81bfef9},
    {"v1_15_forced_ocean_scale256", 18, 4, 0, kSeedC, {256, -4, -4, 8, 8, 0, 1}, 11, 0x7aad2964572bede1},
    {"v1_16_1_scale4", 19, 0, 0, kSeedC, {4, 80, -103, 40, 36, 0, 1}, 7, 0xadab7e65115030ab},
    {"v1_16_large_block", 20, 1, 0, kSeedA, {1, 727, 255, 64, 48, 0, 1}, 3, 0xd2ba11df260af6d5},
    {"v1_17_forced_ocean_block", 21, 4, 0, kSeedB, {1, -1597, -1466, 64, 48, 0, 1}, 3, 0xd1f232f7e894d086},
    {"v1_17_levels", 21, 0, 0, kSeedC, {4, 31, 19, 10, 9, 0, 3}, 3, 0x8dddbde4e6ad3ec3},
    // Climate versions.
    {"v1_18_block", 22, 0, 0, kSeedA, {1, -76, 50, 32, 28, 64, 1}, 4, 0xc13f18ec3bea9433},
    {"v1_19_scale4_levels", 24, 0, 0, kSeedB, {4, 167, 115, 16, 14, -10, 6}, 4, 0xcdf2e71f206f67a5},
    {"v1_21_11_large_scale16", 32, 1, 0, kSeedC, {16, -69, 18, 12, 12, 4, 1}, 5, 0xfe8e426c5660f584},
    {"v26_3_block", 35, 0, 0, kSeedB, {1, 214, -1189, 32, 28, -30, 2}, 3, 0xe6bb8299ea3f2a47},
    // Nether.
    {"nether_v1_16_block", 20, 0, -1, kSeedA, {1, -50, 40, 24, 20, 30, 1}, 1, 0xad7dbd06d24b7825},
    {"nether_v1_18_scale4", 22, 0, -1, kSeedB, {4, -92, -60, 20, 20, 8, 2}, 3, 0x409d4f7957d302a5},
    {"nether_v26_3_scale16", 35, 0, -1, kSeedC, {16, -10, -10, 12, 12, 2, 1}, 3, 0xb9834a3aa7ebc474},
    // End.
    {"end_v1_9_block", 12, 0, 1, kSeedA, {1, 924, 890, 32, 28, 0, 1}, 2, 0x9395d2e504d51e06},
    {"end_v1_14_scale4", 17, 0, 1, kSeedB, {4, 220, -260, 24, 24, 0, 1}, 4, 0x813c5058d5a799a5},
    {"end_v1_15_block", 18, 0, 1, kSeedC, {1, -1249, 1120, 32, 28, 40, 1}, 3, 0x8b74823c54768437},
    {"end_v1_21_11_scale16", 32, 0, 1, kSeedA, {16, -70, 60, 16, 16, 0, 1}, 4, 0xfa3c4a4c0ebcb365},
    // "Beta 1.7".
    {"beta17_block", 1, 0, 0, kSeedA, {1, -70, 90, 40, 36, 0, 1}, 4, 0x2304161ba441eeb4},
    {"beta17_scale4", 1, 0, 0, kSeedB, {4, -67, -12, 24, 24, 0, 1}, 4, 0xa4ea764bba921e85},
    {"beta17_no_oceans_block", 1, 2, 0, kSeedC, {1, 300, 300, 40, 36, 0, 1}, 3, 0xb212cab226653535},
};

// Each instance takes its row's name, so a changed digest names the path directly. The names must
// be unique and usable as test names.
INSTANTIATE_TEST_SUITE_P(Paths, PinnedBiomes, ::testing::ValuesIn(kGrids),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- surface heights

struct HeightCase {
    const char* name;
    int32_t version;
    int32_t dimension;
    int64_t seed;
    int32_t x, z;
    uint64_t digest;
};

void PrintTo(const HeightCase& c, std::ostream* os) { *os << c.name; }

class PinnedHeights : public ::testing::TestWithParam<HeightCase> {};

TEST_P(PinnedHeights, HeightDigestIsUnchanged) {
    const HeightCase& c = GetParam();
    // Both blocks of memory are raw. The generator is set up and seeded, and the height noise is
    // initialised with the same dimension and seed, before sampling.
    std::unique_ptr<BiomeGenerator, FreeDeleter> g(static_cast<BiomeGenerator*>(std::malloc(sizeof(BiomeGenerator))));
    std::unique_ptr<SurfaceHeightNoise, FreeDeleter> sn(
        static_cast<SurfaceHeightNoise*>(std::malloc(sizeof(SurfaceHeightNoise))));
    ASSERT_TRUE(g && sn);
    setupBiomeGenerator(g.get(), c.version, 0);
    seedGenerator(g.get(), c.dimension, uint64_t(c.seed));
    initSurfaceHeightNoise(sn.get(), c.dimension, uint64_t(c.seed));
    // A 12 × 10 grid of 120 cells starting at (x, z). The ids are zero-filled so that paths which
    // write none still hash the same way each run.
    constexpr int kW = 12, kH = 10;
    float heights[kW * kH] = {};
    int32_t ids[kW * kH] = {};  // not every path writes ids
    ASSERT_EQ(approxSurfaceHeights(heights, ids, g.get(), sn.get(), c.x, c.z, kW, kH), 0);
    Digest d;
    d.bytes(heights, sizeof heights);
    d.bytes(ids, sizeof ids);
    EXPECT_EQ(hex(d.h), hex(c.digest));
}

const HeightCase kHeights[] = {
    {"v1_7_overworld", 10, 0, kSeedA, -40, 30, 0xa9b58ef45508cf5d},
    {"v1_17_overworld", 21, 0, kSeedB, 100, -100, 0xcf30028b10878aac},
    {"v1_16_end", 20, 1, kSeedC, -6, -5, 0x43e97d9004adf45d},
};

INSTANTIATE_TEST_SUITE_P(Paths, PinnedHeights, ::testing::ValuesIn(kHeights),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- octave initialisers

void digestLattices(Digest& d, const PerlinLattice* lattices, int count) {
    for (int i = 0; i < count; i++) {
        const PerlinLattice& p = lattices[i];
        d.bytes(p.perm, sizeof p.perm);
        d.bytes(&p.yCell, 1);
        for (double v : {p.offsetX, p.offsetY, p.offsetZ, p.amplitude, p.lacunarity, p.yFrac, p.yFade}) d.f64(v);
    }
}

void digestOctaves(Digest& d, const PerlinOctaves& o) {
    // The count is hashed first, so a different number of octaves changes the digest even if the
    // lattices read the same.
    d.u64(uint64_t(int64_t(o.count)));
    digestLattices(d, o.lattices, o.count);
    // Nine samples on a 3 × 3 grid, with z = 0.75x - 9. For example, x = -311.5 gives z =
    // -242.625.
    for (double x : {-311.5, 0.0, 17.25})
        for (double y : {0.0, -3.5, 64.125}) d.f64(sampleOctaves(&o, x, y, x * 0.75 - 9.0));
    // Two scaled samples that differ only in their last three arguments, so both settings of the
    // final flag are pinned.
    d.f64(sampleOctavesScaled(&o, 12.5, 7.25, -4.0, 0.5, 0.25, 0));
    d.f64(sampleOctavesScaled(&o, 12.5, 7.25, -4.0, 0.0, 0.0, 1));
}

void digestDual(Digest& d, const DualOctaveNoise& n) {
    d.f64(n.amplitude);
    digestOctaves(d, n.octA);
    digestOctaves(d, n.octB);
    // Three samples at (x, x/3, -x) over the combined noise, after its amplitude and both octave
    // sets.
    for (double x : {-1000.5, 3.0, 250.75}) d.f64(sampleDualOctave(&n, x, x / 3.0, -x));
}

struct OctaveCase {
    const char* name;
    // Initialises octaves from the seed and feeds everything observable
    // (lattices, samples, the random state left behind) into the digest.
    std::function<void(Digest&, uint64_t)> run;
    uint64_t digest;
};

void PrintTo(const OctaveCase& c, std::ostream* os) { *os << c.name; }

class PinnedOctaves : public ::testing::TestWithParam<OctaveCase> {};

// The three seeds feed one digest in order, so the result depends on that order as well as on each
// seed.
TEST_P(PinnedOctaves, InitialiserDigestIsUnchanged) {
    const OctaveCase& c = GetParam();
    Digest d;
    for (uint64_t seed : {uint64_t(0), uint64_t(kSeedA), uint64_t(kSeedB)}) c.run(d, seed);
    EXPECT_EQ(hex(d.h), hex(c.digest));
}

struct Storage {
    // Each run builds a fresh Storage, so nothing from one seed carries into the next. The octave
    // and dual structs start zeroed.
    PerlinLattice lattices[40];
    PerlinOctaves octaves{};
    DualOctaveNoise dual{};
};

const OctaveCase kOctaves[] = {
    {"lcg_lattice",
     [](Digest& d, uint64_t seed) {
         Storage s;
         LcgRandom r = lcgSetSeed(seed);
         latticeInit(&s.lattices[0], &r);
         digestLattices(d, s.lattices, 1);
         // Hashing the generator left behind pins how many draws the initialiser consumed.
         d.u64(uint64_t(r));
         d.f64(simplexAt2D(&s.lattices[0], 13.7, -29.1));
     },
     0x7178d288b3c19857},
    {"xoroshiro_lattice",
     [](Digest& d, uint64_t seed) {
         Storage s;
         XoroshiroRandom r = xoroshiroFromSeed(seed);
         xLatticeInit(&s.lattices[0], &r);
         digestLattices(d, s.lattices, 1);
         d.u64(r.lo);
         d.u64(r.hi);
     },
     0x7d85f0c5313f2324},
    {"lcg_legacy_last_octave_zero",
     [](Digest& d, uint64_t seed) {
         Storage s;
         LcgRandom r = lcgSetSeed(seed);
         octavePerlinInit(&s.octaves, &r, s.lattices, -7, 8);
         digestOctaves(d, s.octaves);
         d.u64(uint64_t(r));
     },
     0x787d75086943092c},
    {"lcg_legacy_skipping",
     [](Digest& d, uint64_t seed) {
         Storage s;
         LcgRandom r = lcgSetSeed(seed);
         octavePerlinInit(&s.octaves, &r, s.lattices, -15, 4);
         digestOctaves(d, s.octaves);
         d.u64(uint64_t(r));
     },
     0x5542f6e2fc906ae1},
    {"xoroshiro_legacy_last_octave_zero",
     [](Digest& d, uint64_t seed) {
         Storage s;
         XoroshiroRandom r = xoroshiroFromSeed(seed);
         xOctaveLegacyInit(&s.octaves, &r, s.lattices, -3, 4);
         digestOctaves(d, s.octaves);
         d.u64(r.lo);
         d.u64(r.hi);
     },
     0x3a9f1ebf5e203957},
    {"xoroshiro_legacy_skipping",
     [](Digest& d, uint64_t seed) {
         Storage s;
         XoroshiroRandom r = xoroshiroFromSeed(seed);
         xOctaveLegacyInit(&s.octaves, &r, s.lattices, -15, 16);
         digestOctaves(d, s.octaves);
         d.u64(r.lo);
         d.u64(r.hi);
     },
     0x5ea3fe8b2e630866},
    {"lcg_scaled",
     [](Digest& d, uint64_t seed) {
         Storage s;
         LcgRandom r = lcgSetSeed(seed);
         octaveInitScaled(&s.octaves, &r, s.lattices, 5, 684.412, 0.5, 1.0, 2.0);
         digestOctaves(d, s.octaves);
         d.u64(uint64_t(r));
     },
     0x7ad2a7544eae6fbf},
    {"lcg_dual",
     [](Digest& d, uint64_t seed) {
         Storage s;
         LcgRandom r = lcgSetSeed(seed);
         // The two octave sets get separate lattice arrays from the same storage, starting at
         // indices 0 and 3.
         dualOctavePerlinInit(&s.dual, &r, &s.lattices[0], &s.lattices[3], -7, 3);
         digestDual(d, s.dual);
         d.u64(uint64_t(r));
     },
     0xd609a66d8b2e0b61},
    {"xoroshiro_octaves_with_gaps",
     [](Digest& d, uint64_t seed) {
         Storage s;
         XoroshiroRandom r = xoroshiroFromSeed(seed);
         // Zero amplitudes inside the list. The initialiser's return value is hashed along with
         // the state it builds.
         const double amps[] = {1.5, 0, 1, 0, 0, 2};
         d.u64(uint64_t(xOctavePerlinInit(&s.octaves, &r, s.lattices, amps, -9, 6, -1)));
         digestOctaves(d, s.octaves);
         d.u64(r.lo);
         d.u64(r.hi);
     },
     0x2536c5c052971535},
    {"xoroshiro_dual_limited",
     [](Digest& d, uint64_t seed) {
         Storage s;
         XoroshiroRandom r = xoroshiroFromSeed(seed);
         const double amps[] = {0, 1, 1, 0.5, 0};
         // The return value of the dual initialiser is pinned too, with a final argument of 5
         // alongside the five amplitudes.
         d.u64(uint64_t(xDualOctaveInit(&s.dual, &r, s.lattices, amps, -10, 5, 5)));
         digestDual(d, s.dual);
         d.u64(r.lo);
         d.u64(r.hi);
     },
     0xe57ecb33895b4dde},
};

INSTANTIATE_TEST_SUITE_P(Initialisers, PinnedOctaves, ::testing::ValuesIn(kOctaves),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
