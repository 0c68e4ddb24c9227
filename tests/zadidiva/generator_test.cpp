/*
 * Exercises the biome generator's public entry points with gtest. Each test builds a generator
 * with makeGenerator, requests a ScaledRange {scale, x, z, sx, sz, y, sy} through fill or the raw
 * calls, and then checks return codes, buffer contents, cache sizes and stderr text. Generators
 * and buffers are obtained with malloc-style calls and released through unique_ptr with std::free,
 * so they are freed even when an ASSERT returns early. Many tests compare two fills of one seed,
 * which relies on a cell's value not depending on how the request is framed. Error paths print
 * lines starting with "ERR " to stderr, and captured() either swallows them or returns them for
 * checking.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zadidiva/biomes.h"
#include "zadidiva/generator.h"
#include "zadidiva/hashes.h"
#include "zadidiva/report.h"

namespace generator_test {

// Deleter for both the generator storage from std::malloc and the buffers handed out by
// newBiomeBuffer, so both kinds of pointer are released with std::free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using GenPtr = std::unique_ptr<BiomeGenerator, FreeDeleter>;
using BufPtr = std::unique_ptr<int32_t, FreeDeleter>;

// setupBiomeGenerator prepares the storage for a version and flag set, and seeding for a dimension
// happens only when seedIt is true. Leaving seedIt false gives the unseeded state that
// UnseededAnswersNotSeeded checks.
GenPtr makeGenerator(int32_t version, uint32_t flags, int32_t dimension, uint64_t seed, bool seedIt = true) {
    GenPtr g(static_cast<BiomeGenerator*>(std::malloc(sizeof(BiomeGenerator))));
    setupBiomeGenerator(g.get(), version, flags);
    if (seedIt) seedGenerator(g.get(), dimension, seed);
    return g;
}

// Sizes a buffer for r, fills it and copies out the cells. If no buffer is returned, rc gets -100,
// a value picked by this test code, and the result is empty. Any nonzero fill code also leaves the
// result empty while rc still reports it. Example: a 37 by 29 range with sy 1 yields 1073 cells.
std::vector<int32_t> fill(const BiomeGenerator* g, ScaledRange r, int32_t* rc = nullptr) {
    BufPtr buf(newBiomeBuffer(g, &r));
    std::vector<int32_t> result;
    if (!buf) {
        if (rc) *rc = -100;
        return result;
    }
    int32_t code = fillBiomeRange(g, buf.get(), &r);
    if (rc) *rc = code;
    if (code == 0) {
        // A request with sy of 0 still produces one layer of cells, which is the case for the 2D
        // requests used throughout these tests.
        int64_t n = int64_t(r.sx) * r.sz * (r.sy > 0 ? r.sy : 1);
        result.assign(buf.get(), buf.get() + n);
    }
    return result;
}

// Runs f while stderr is captured and returns what it printed, so an error message can be compared
// exactly or kept out of the test log.
std::string captured(std::function<void()> f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

// An unseeded generator must refuse to fill and return 1 without writing the buffer. Sampling from
// it must answer -1.
TEST(Generator, UnseededAnswersNotSeeded) {
    auto g = makeGenerator(15, 0, 0, 0, false);
    EXPECT_EQ(g->dimension, ZD_DIM_UNSEEDED);
    // Only buf[0] gets 7. It is the sentinel showing that the refused fill wrote nothing.
    int32_t buf[64] = {7};
    ScaledRange r{4, 0, 0, 2, 2, 0, 1};
    EXPECT_EQ(fillBiomeRange(g.get(), buf, &r), 1);
    EXPECT_EQ(buf[0], 7);
    EXPECT_EQ(sampleBiomeAt(g.get(), 4, 0, 0, 0), -1);
}

// Version 15 offers no entry for scales 2, 8 and 0, so every entry point must fail: the fill
// returns -1, the cache size is 0 with exactly one message, no buffer is returned and sampling
// gives -1.
TEST(Generator, LayeredScalesWithoutEntry) {
    auto g = makeGenerator(15, 0, 0, 1);
    for (int32_t scale : {2, 8, 0}) {
        int32_t buf[16];
        ScaledRange r{scale, 0, 0, 1, 1, 0, 1};
        EXPECT_EQ(fillBiomeRange(g.get(), buf, &r), -1) << scale;
        std::string out = captured([&] { EXPECT_EQ(getMinCacheSize(g.get(), scale, 1, 1, 1), 0); });
        EXPECT_EQ(out, "ERR getMinCacheSize(): failed to determine scaled entry\n");
        captured([&] { EXPECT_EQ(newBiomeBuffer(g.get(), &r), nullptr); });
        captured([&] { EXPECT_EQ(sampleBiomeAt(g.get(), scale, 0, 0, 0), -1); });
    }
}

// The 5 by 4 range with 3 levels has 20 cells per level and 60 in all. The 3D fill must repeat
// level 0 at offsets 20 and 40, and the 2D fill must write the same first 20 cells.
TEST(Generator, LevelsAreCopiedOnlyByTheThreeDimensionalFill) {
    auto g = makeGenerator(15, 0, 0, 99);
    ScaledRange r{4, -8, 3, 5, 4, 0, 3};
    BufPtr buf(newBiomeBuffer(g.get(), &r));
    ASSERT_EQ(fillBiomeRange(g.get(), buf.get(), &r), 0);
    for (int k = 0; k < 20; k++) {
        EXPECT_EQ(buf.get()[k + 20], buf.get()[k]);
        EXPECT_EQ(buf.get()[k + 40], buf.get()[k]);
    }
    BufPtr buf2(newBiomeBuffer(g.get(), &r));
    // Every cell starts at -5, so a 2D fill that skipped part of level 0 would show up in the
    // memcmp.
    for (int k = 0; k < 60; k++) buf2.get()[k] = -5;
    ASSERT_EQ(fillBiomeRange2D(g.get(), buf2.get(), &r), 0);
    EXPECT_EQ(std::memcmp(buf2.get(), buf.get(), 20 * sizeof(int32_t)), 0);
}

// These are pinned minimum cache sizes. The first three use a 16 by 16 request; the table asks
// each version, flag, dimension and scale combination about a single cell. A result of 1 means the
// request needs no space beyond its one output cell.
TEST(Generator, CacheSizesOfTheSpec) {
    auto modern = makeGenerator(22, 0, 0, 1);
    EXPECT_EQ(getMinCacheSize(modern.get(), 4, 16, 1, 16), 256);
    EXPECT_EQ(getMinCacheSize(modern.get(), 1, 16, 1, 16), 364);
    auto beta = makeGenerator(1, 0, 0, 1);
    EXPECT_EQ(getMinCacheSize(beta.get(), 1, 16, 1, 16), 960);
    struct Single {
        int32_t version;
        uint32_t flags;
        int32_t dim, scale;
        int64_t expected;
    } singles[] = {{1, 0, 0, 0, 193}, {1, 0, 0, 3, 193}, {1, 0, 0, 4, 321}, {1, 0, 0, 16, 1},
                   {1, 2, 0, 1, 1},   {22, 0, 0, 1, 28}, {22, 0, 0, 4, 1},  {15, 0, -1, 1, 28},
                   {15, 0, 1, 4, 1}};
    for (const Single& s : singles) {
        auto g = makeGenerator(s.version, s.flags, s.dim, 1);
        EXPECT_EQ(getMinCacheSize(g.get(), s.scale, 1, 1, 1), s.expected) << s.version << " " << s.scale;
    }
}

// From version 18 on, all three dimensions carry hashSeedSha256 of the seed as zoomSeedHash.
// Versions 12, 15 and 17 keep it at 0 in every dimension.
TEST(Generator, ZoomSeedHashByVersion) {
    for (int32_t v : {18, 19, 20, 21}) {
        auto g = makeGenerator(v, 0, 0, 31337);
        EXPECT_EQ(g->zoomSeedHash, hashSeedSha256(31337)) << v;
    }
    for (int32_t v : {12, 15, 17})
        for (int32_t dim : {0, -1, 1}) EXPECT_EQ(makeGenerator(v, 0, dim, 31337)->zoomSeedHash, 0u);
    EXPECT_EQ(makeGenerator(18, 0, -1, 5)->zoomSeedHash, hashSeedSha256(5));
    EXPECT_EQ(makeGenerator(25, 0, 1, 5)->zoomSeedHash, hashSeedSha256(5));
}

// versionFromText accepts only exact known texts, so "1.21.10" and the lower-case "beta 1.7" give
// 0. versionText answers "?" both for 0 and for 36.
TEST(Generator, VersionTexts) {
    EXPECT_EQ(versionFromText("1.21"), 32);
    EXPECT_EQ(versionFromText("1.21.11"), 32);
    EXPECT_EQ(versionFromText("1.16.1"), 19);
    EXPECT_EQ(versionFromText("1.16.5"), 20);
    EXPECT_EQ(versionFromText("1.21.10"), 0);
    EXPECT_EQ(versionFromText("Beta 1.7"), 1);
    EXPECT_EQ(versionFromText("1.21 WD"), 28);
    EXPECT_EQ(versionFromText("beta 1.7"), 0);
    EXPECT_EQ(std::string(versionText(36)), "?");
    EXPECT_EQ(std::string(versionText(0)), "?");
    EXPECT_EQ(std::string(versionText(20)), "1.16");
}

// Version 18 samples a chunk at its block centre: chunk (3, -2) gives 3*16+8 = 56 and -2*16+8 =
// -24. Version 19 samples at 1:4 scale: 3*4+2 = 14 and -2*4+2 = -6.
TEST(Generator, SampleAtChunkCentres) {
    auto g18 = makeGenerator(18, 0, 0, 8);
    EXPECT_EQ(sampleBiomeAtChunk(g18.get(), 3, -2, 0), sampleBiomeAt(g18.get(), 1, 56, 0, -24));
    auto g19 = makeGenerator(19, 0, 0, 8);
    EXPECT_EQ(sampleBiomeAtChunk(g19.get(), 3, -2, 0), sampleBiomeAt(g19.get(), 4, 14, 0, -6));
}

// Every cell depends only on its own coordinates: a sub-request must repeat the
// cells of a larger request, for every layered version, scale and flag set.
TEST(Generator, ResultsDoNotDependOnRequestOrigin) {
    // Versions 2 to 21 are the layered generators. Deriving the seed from the version and flags
    // gives each combination a different world.
    for (int32_t v = 2; v <= 21; v++) {
        for (uint32_t flags : {0u, 1u, 4u}) {
            auto g = makeGenerator(v, flags, 0, uint64_t(v) * 7919u + flags);
            for (int32_t scale : {1, 4, 16, 64, 256}) {
                ScaledRange big{scale, -13, -9, 37, 29, 0, 1};
                auto all = fill(g.get(), big);
                ASSERT_EQ(all.size(), size_t(37 * 29)) << v << " " << scale;
                // Each row is {dx, dz, width, height} inside the 37 by 29 request. The last row
                // reaches the far corner, because 20+17 = 37 and 13+16 = 29.
                const int offs[3][4] = {{0, 0, 1, 1}, {5, 7, 11, 3}, {20, 13, 17, 16}};
                for (const auto& o : offs) {
                    ScaledRange sub{scale, big.x + o[0], big.z + o[1], o[2], o[3], 0, 1};
                    auto part = fill(g.get(), sub);
                    ASSERT_EQ(part.size(), size_t(o[2] * o[3]));
                    for (int j = 0; j < o[3]; j++) {
                        for (int i = 0; i < o[2]; i++) {
                            // The big result is indexed with its own row width, 37.
                            ASSERT_EQ(part[size_t(i + j * o[2])], all[size_t(o[0] + i + (o[1] + j) * 37)])
                                << "version " << v << " flags " << flags << " scale " << scale;
                        }
                    }
                    // A 1x1 sub-request must also agree with single-cell sampling at the same
                    // scale.
                    if (o[2] == 1 && o[3] == 1) {
                        EXPECT_EQ(sampleBiomeAt(g.get(), scale, sub.x, 0, sub.z), part[0]);
                    }
                }
            }
        }
    }
}

// On version 16, flag 4 may change which ocean value a cell holds. Cells that are not ocean must
// stay identical, and ocean cells must stay ocean.
TEST(Generator, ForcedOceanVariantsFollowTheTemperatureLayer) {
    auto plain = makeGenerator(16, 0, 0, 4242);
    auto forced = makeGenerator(16, 4, 0, 4242);
    for (int32_t scale : {16, 64, 256}) {
        ScaledRange r{scale, -60, -60, 120, 120, 0, 1};
        auto a = fill(plain.get(), r), b = fill(forced.get(), r);
        ASSERT_EQ(a.size(), b.size());
        size_t changed = 0;
        for (size_t k = 0; k < a.size(); k++) {
            if (!isOceanBiome(a[k])) {
                EXPECT_EQ(b[k], a[k]);
            } else {
                EXPECT_TRUE(isOceanBiome(b[k]));
                changed += a[k] != b[k];
            }
        }
        if (scale != 16) {
            EXPECT_GT(changed, 0u) << scale;  // no ocean in this 1:16 window
        }
    }
    // Block and 1:4 entries are not touched by the flag.
    ScaledRange r4{4, -40, -40, 40, 40, 0, 1};
    EXPECT_EQ(fill(plain.get(), r4), fill(forced.get(), r4));
}

// Seeding one generator for the nether, then the end, then the overworld must give the same
// overworld fill and zoom hash as a generator seeded only for the overworld. This means nothing
// left over from earlier seedings may change the result.
TEST(GeneratorMends, NetherOrEndSeedingLeavesTheOverworldIntact) {
    for (int32_t v : {12, 16, 19, 21}) {
        ScaledRange r{4, -20, -20, 40, 40, 0, 1};
        auto fresh = makeGenerator(v, 0, 0, 5555);
        auto expected = fill(fresh.get(), r);
        auto g = makeGenerator(v, 0, -1, 5555);
        seedGenerator(g.get(), 1, 5555);
        seedGenerator(g.get(), 0, 5555);
        EXPECT_EQ(fill(g.get(), r), expected) << v;
        EXPECT_EQ(g->zoomSeedHash, fresh->zoomSeedHash);
    }
}

// Each case is oversized or negative: 100000 squared at 1:1, INT32_MAX squared, a width of -5, a
// width of 2^27, and 65536 squared at 1:4. All three entry points must refuse it: the cache size
// is 0 with an "ERR " line, no buffer is returned, and the fill into the 8-cell array returns
// ZD_ERR_RANGE.
TEST(GeneratorMends, OversizedRequestsAreRefused) {
    auto g = makeGenerator(15, 0, 0, 1);
    struct Case {
        int32_t scale, sx, sy, sz;
    } cases[] = {{1, 100000, 1, 100000}, {4, 2147483647, 1, 2147483647}, {4, -5, 1, 4}, {1, 1 << 27, 1, 1},
                 {4, 65536, 1, 65536}};
    for (const Case& c : cases) {
        std::string out = captured([&] { EXPECT_EQ(getMinCacheSize(g.get(), c.scale, c.sx, c.sy, c.sz), 0); });
        EXPECT_EQ(out.rfind("ERR ", 0), 0u) << out;
        ScaledRange r{c.scale, 0, 0, c.sx, c.sz, 0, c.sy};
        captured([&] { EXPECT_EQ(newBiomeBuffer(g.get(), &r), nullptr); });
        int32_t small[8];
        captured([&] { EXPECT_EQ(fillBiomeRange(g.get(), small, &r), ZD_ERR_RANGE); });
    }
    // Extreme coordinates answer an error rather than overflowing.
    for (int32_t dim : {0, -1, 1}) {
        // The nether and end use version 20 and the overworld uses 15. The int32 limit coordinates
        // must give -1 in every dimension.
        auto d = makeGenerator(dim == 0 ? 15 : 20, 0, dim, 1);
        captured([&] { EXPECT_EQ(sampleBiomeAt(d.get(), 1, 2147483647, 0, -2147483647 - 1), -1); });
        captured([&] { EXPECT_EQ(sampleBiomeAt(d.get(), 4, -2147483647 - 1, 2147483647, 0), -1); });
    }
    // The largest accepted layered request still fits its own buffer size.
    EXPECT_GT(getMinCacheSize(g.get(), 1, 2048, 1, 2048), 2048 * 2048);
}

// For the climate versions, a nether sample must be 8 or fall in 170..173, the end centre must be
// 9, and a distant end point at 1:16 must fall in 40..43.
TEST(GeneratorPaths, ClimateVersionsAnswerForNetherAndEnd) {
    for (int32_t v : {22, 28, 35}) {
        auto n = makeGenerator(v, 0, -1, 77);
        auto e = makeGenerator(v, 0, 1, 77);
        int32_t nb = sampleBiomeAt(n.get(), 4, 100, 16, 100);
        EXPECT_TRUE(nb == 8 || (nb >= 170 && nb <= 173)) << nb;
        EXPECT_EQ(sampleBiomeAt(e.get(), 4, 0, 16, 0), 9);
        int32_t far = sampleBiomeAt(e.get(), 16, 1000, 0, 1000);
        EXPECT_TRUE(far >= 40 && far <= 43) << far;
    }
    auto o = makeGenerator(22, 0, 0, 77);
    // The overworld at version 22 must give a valid, non-negative id.
    EXPECT_GE(sampleBiomeAt(o.get(), 4, 0, 16, 0), 0);
}

}  // namespace

namespace generator_test {

// Every path must stay inside the buffer that newBiomeBuffer sized for it
// (run under AddressSanitizer this catches any write past the end).
TEST(Generator, EveryPathStaysInsideItsBuffer) {
    // A 64-bit linear congruential step with a fixed start makes the random ranges the same on
    // every run. The bits above bit 33 are reduced modulo n.
    uint64_t state = 12345;
    auto next = [&](int n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return int((state >> 33) % uint64_t(n));
    };
    const int32_t versions[] = {1, 2, 3, 4, 6, 9, 10, 12, 15, 16, 17, 18, 19, 21, 22, 30};
    // The scale list mixes valid and invalid scales, including a negative value and both int32
    // limits, so the refusal paths also run with random ranges.
    const int32_t scales[] = {0, 1, 2, 3, 4, 8, 16, 64, 256, -7, INT32_MIN, INT32_MAX};
    for (int32_t v : versions) {
        for (uint32_t flags : {0u, 1u, 2u, 4u, 5u}) {
            for (int32_t dim : {0, -1, 1}) {
                auto g = makeGenerator(v, flags, dim, uint64_t(v) * 31u + flags);
                for (int32_t scale : scales) {
                    for (int rep = 0; rep < 3; rep++) {
                        // Origins fall in -200..199, widths in 1..33, y in -20..59 and sy in 0..3.
                        ScaledRange r{scale, next(400) - 200, next(400) - 200, 1 + next(33), 1 + next(33),
                                      next(80) - 20, next(4)};
                        if (rep == 2) {  // the far edge of the accepted coordinates
                            // This makes x + sx land exactly on ZD_MAX_COORDINATE, with z at its
                            // negative.
                            r.x = int32_t(ZD_MAX_COORDINATE) - r.sx;
                            r.z = -int32_t(ZD_MAX_COORDINATE);
                        }
                        // For one beta overworld block-scale request the width is widened to 1..70
                        // cells.
                        if (v == 1 && dim == 0 && scale == 1 && rep == 0) r.sx = 1 + next(70);
                        // Refused requests print errors that are expected here, so stderr is
                        // captured and thrown away.
                        testing::internal::CaptureStderr();
                        BufPtr buf(newBiomeBuffer(g.get(), &r));
                        int32_t rc = buf ? fillBiomeRange(g.get(), buf.get(), &r) : -100;
                        testing::internal::GetCapturedStderr();
                        // Only successful fills are inspected. Under the sanitizer, a write
                        // outside the buffer fails on its own, and every cell must also be an id
                        // in 0..255.
                        if (rc == 0) {
                            int64_t n = int64_t(r.sx) * r.sz * (r.sy > 0 ? r.sy : 1);
                            for (int64_t k = 0; k < n; k++) {
                                int32_t id = buf.get()[k];
                                ASSERT_TRUE(id >= 0 && id < 256) << "v" << v << " dim " << dim << " scale " << scale;
                            }
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
