/*
 * Computes terrain density for each dimension and version and turns it into solid-block masks and
 * top heights. prepareTerrainNoise sets the generator version and, for 1.18+, builds the factor
 * and jaggedness splines. initTerrainNoise reads that version, so it must run second; it seeds the
 * blended limit noise and either the legacy surface noise or the dual-octave noise table.
 * dimensionDensityColumn picks the nether, End, legacy or climate model and writes one density per
 * vertical level of a cell, with the cave functions supplying the climate model's terms.
 * mapTerrainArea fills a grid of such columns and interpolates them per block through
 * fillSolidColumn.
 */
#include "terrain.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "biomes.h"
#include "end.h"
#include "report.h"

namespace {

// One noise of the climate table: count amplitudes for octaves starting at firstOctave. lo and hi
// are XORed into the two seed-derived longs to give this noise its own random stream.
struct NoiseRow {
    int firstOctave;
    double amplitudes[16];
    int count;
    uint64_t lo, hi;
};

// Row position is the noise index that N() and the ZD_NOISE_ ids select. The listed rows need 90
// lattices together, exactly kTerrainLattices.
const NoiseRow kNoises[ZD_TERRAIN_NOISE_COUNT] = {
    {-7, {1, 1}, 2, 0xd4defd1400fa5347ULL, 0xccb6785451feaa1cULL},
    {-8, {1}, 1, 0x8ddd6be7cd4b24d0ULL, 0x0485e8665333197aULL},
    {-8, {1}, 1, 0x1a28cb2542f8308dULL, 0xc4bba10b7fc7168cULL},
    {-7, {1}, 1, 0x34748c98fa19c477ULL, 0x2a02051eb9e9b9cdULL},
    {-8, {1}, 1, 0x29dd5fcf38d9edcdULL, 0x5bb1d7a839f6d4abULL},
    {-11, {1}, 1, 0x95e07097e4685522ULL, 0x0232deaf95eb5fedULL},
    {-11, {1}, 1, 0x37e5cb432b85f4c8ULL, 0xe5e16b35b407aebcULL},
    {-7, {1}, 1, 0xa5053f53ce3f5840ULL, 0x834fa38a3ded87b7ULL},
    {-7, {1}, 1, 0xb9a6367335a0ceefULL, 0xd61ccfd0fac10ac3ULL},
    {-11, {1}, 1, 0xee4780c98d93a439ULL, 0xbe45d334fdb76d2cULL},
    {-8, {1}, 1, 0x897e1f20ad2d2b27ULL, 0xf4142f5a58d1d5abULL},
    {-5, {1}, 1, 0x7aed57fd327d6591ULL, 0xd495a3593e4d67bdULL},
    {-8, {1}, 1, 0xe19387d2ceaf4eaaULL, 0xcacdcd34e1bc2003ULL},
    {-7, {0.4, 0.5, 1}, 3, 0xf1008a17493d9a65ULL, 0xbd1ce09e8bc70ea0ULL},
    {-8, {1}, 1, 0x4dfe67be2ef51a83ULL, 0x5a4ae8c4423e7206ULL},
    {-8, {0.5, 1, 2, 1, 2, 1, 0, 2, 0}, 9, 0xb159093bc7baaa50ULL, 0x53abc45424417c20ULL},
    {-8, {1}, 1, 0xd23ce12b0c37e44bULL, 0x66b1fdfbf6a474f3ULL},
    {-8, {1}, 1, 0x2fa49bbe949d4212ULL, 0x5f82c95251d19891ULL},
    {-7, {1}, 1, 0x86172ac1315f6026ULL, 0x4a664470c7d7205fULL},
    {-7, {1}, 1, 0xeb232b4b89fdde91ULL, 0x031ee565ead84e5cULL},
    {-16, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 16, 0xf902c0a7c9daa994ULL, 0x71ecd96a8da5e503ULL},
};

constexpr int kTerrainLattices = 90;

// Two lattices per non-zero amplitude and none for a zero one. For example, {0.5,1,2,1,2,1,0,2,0}
// has 7 non-zero of 9, giving 14.
int latticesOf(const NoiseRow& r) {
    int n = 0;
    for (int k = 0; k < r.count; k++) n += r.amplitudes[k] != 0;
    return 2 * n;
}

// A NaN v fails both comparisons and is returned unchanged.
double clampD(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The sloped base term of the 1.18+ overworld: 1.5 at y -64 falling to -1.5 at y 320.
double yGradient(int32_t y) {
    // t = (y+64)/384, so y = 128 gives t = 0.5 and a gradient of 0.
    const double t = (y + 64) * 0.0026041666666666665;
    if (t <= 0) return 1.5;
    if (y >= 320) return -1.5;
    return 1.5 - 3.0 * t;
}

}  // namespace

// Before version 22 only the generator is set up. The stack is reset so node indices start at 0.
// Each spline's root node is reserved with nodeCount++ before the helper calls add its child
// nodes.
void prepareTerrainNoise(TerrainNoise* t, int32_t version, uint32_t flags) {
    setupBiomeGenerator(&t->generator, version, flags);
    if (version < 22) return;
    TerrainClimate& c = t->climate;
    ClimateSplineStack* ss = &c.splines;
    std::memset(ss, 0, sizeof *ss);
    ClimateSpline* f = &ss->nodes[ss->nodeCount++];
    f->input = ZD_SPLINE_CONTINENTALNESS;
    addSplinePoint(ss, f, -0.19f, fixedSplineLeaf(ss, 3.95f), 0.0f);
    addSplinePoint(ss, f, -0.15f, erosionFactorSpline(ss, 6.25f, 1), 0.0f);
    addSplinePoint(ss, f, -0.1f, erosionFactorSpline(ss, 5.47f, 1), 0.0f);
    addSplinePoint(ss, f, 0.03f, erosionFactorSpline(ss, 5.08f, 1), 0.0f);
    addSplinePoint(ss, f, 0.06f, erosionFactorSpline(ss, 4.69f, 0), 0.0f);
    // c.factor and c.jagged point into this record's own spline stack, so they are valid only
    // while it stays in place.
    c.factor = f;
    ClimateSpline* j = &ss->nodes[ss->nodeCount++];
    j->input = ZD_SPLINE_CONTINENTALNESS;
    addSplinePoint(ss, j, -0.11f, fixedSplineLeaf(ss, 0.0f), 0.0f);
    addSplinePoint(ss, j, 0.03f, erosionJaggednessSpline(ss, 0.5f, 0.0f), 0.0f);
    addSplinePoint(ss, j, 0.65f, erosionJaggednessSpline(ss, 1.0f, 1.0f), 0.0f);
    c.jagged = j;
}

// Seeds the generator first, then the blended noise, which every dimension needs; the nether needs
// nothing more.
int32_t initTerrainNoise(TerrainNoise* t, uint64_t seed, int32_t dimension) {
    seedGenerator(&t->generator, dimension, seed);
    initBlendedTerrainNoise(&t->blended, seed, dimension);
    if (dimension == ZD_DIM_NETHER) return 0;
    const int32_t v = t->generator.version;
    // Versions up to 21, and every End version, use the legacy surface noise instead of the
    // climate table.
    if (v <= 21 || dimension == ZD_DIM_END) {
        initSurfaceHeightNoise(&t->surface, dimension, seed);
        return 0;
    }
    // From here on only the 1.18+ overworld seeds the noise table.
    if (dimension != ZD_DIM_OVERWORLD) return 0;
    XoroshiroRandom s = xoroshiroFromSeed(seed);
    // Each row's state is these two longs XORed with its own lo and hi, so no row draws from a
    // stream another row has advanced.
    const uint64_t p = xNextLong(&s), q = xNextLong(&s);
    int used = 0;
    for (int k = 0; k < ZD_TERRAIN_NOISE_COUNT; k++) {
        const NoiseRow& r = kNoises[k];
        // Capacity is checked before each row's lattices are taken from climate.lattices. A
        // failing row leaves the earlier rows seeded and returns ZD_ERR_RANGE with an error
        // report.
        if (used + latticesOf(r) > kTerrainLattices) {
            zdReportError("initTerrainNoise(): TerrainNoise is malformed, buffer too small");
            return ZD_ERR_RANGE;
        }
        XoroshiroRandom state{p ^ r.lo, q ^ r.hi};
        // xDualOctaveInit returns how many lattices it used, which advances the offset for the
        // next row.
        used += xDualOctaveInit(&t->climate.noises[k], &state, t->climate.lattices + used, r.amplitudes,
                                r.firstOctave, r.count, -1);
    }
    return 0;
}

// Sets the scalar parameters per dimension and seeds three octave sets into lattice slots 0–15,
// 16–31 and 32–39. The overworld uses xoroshiro with fixed XOR words. The End seeds an LCG from
// the first long of a seed LCG, XORed with a constant and masked to 48 bits. Other dimensions seed
// the LCG from the seed directly.
void initBlendedTerrainNoise(BlendedTerrainNoise* b, uint64_t seed, int32_t dimension) {
    std::memset(b, 0, sizeof *b);
    if (dimension == ZD_DIM_OVERWORLD) {
        *b = BlendedTerrainNoise{0.25, 0.125, 80, 160, 171.103, 85.5515, 8, 684.412, 4.277575000000001, {}, {}, {}, {}};
        XoroshiroRandom s = xoroshiroFromSeed(seed);
        XoroshiroRandom x;
        x.lo = xNextLong(&s) ^ 0x1ee555222ef96f14ULL;
        x.hi = xNextLong(&s) ^ 0xe2bedfdbebe43d33ULL;
        xOctaveLegacyInit(&b->minLimit, &x, &b->lattices[0], -15, 16);
        xOctaveLegacyInit(&b->maxLimit, &x, &b->lattices[16], -15, 16);
        xOctaveLegacyInit(&b->main, &x, &b->lattices[32], -7, 8);
        return;
    }
    LcgRandom r;
    if (dimension == ZD_DIM_END) {
        *b = BlendedTerrainNoise{0.25, 0.25, 80, 160, 171.103, 171.103, 4, 684.412, 4.277575000000001, {}, {}, {}, {}};
        LcgRandom first = lcgSetSeed(seed);
        const int64_t l = lcgNextLong(&first);
        r = LcgRandom((uint64_t(l) ^ 0x5bc3cdc05ULL) & ((uint64_t(1) << 48) - 1));
    } else {
        *b = BlendedTerrainNoise{0.25, 0.375, 80, 60, 171.103, 256.6545, 8, 2053.236, 34.2206, {}, {}, {}, {}};
        r = lcgSetSeed(seed);
    }
    octavePerlinInit(&b->minLimit, &r, &b->lattices[0], -15, 16);
    octavePerlinInit(&b->maxLimit, &r, &b->lattices[16], -15, 16);
    octavePerlinInit(&b->main, &r, &b->lattices[32], -7, 8);
}

// The main noise sums 8 octaves with weight 1/q = 2^k. n = (0.1·main + 1)/2 is the blend fraction:
// main ≤ −10 gives n ≤ 0 and uses only the min limit, and main ≥ 10 uses only the max limit. Each
// branch therefore skips the octaves of the limit it does not need. The limits are divided by 512,
// then everything is scaled by 1/128.
double sampleBlendedTerrainNoise(const BlendedTerrainNoise* b, int32_t x, int32_t y, int32_t z) {
    const double X = x * b->xzMultiplier, Y = y * b->yMultiplier, Z = z * b->xzMultiplier;
    const double mx = X / b->xzFactor, my = Y / b->yFactor, mz = Z / b->xzFactor;
    double main = 0;
    double q = 1.0;
    for (int k = 0; k < 8; k++) {
        main += sampleLattice(&b->main.lattices[k], mx * q, my * q, mz * q, b->mainYAmp * q, my * q) / q;
        q *= 0.5;
    }
    const double n = (0.1 * main + 1) * 0.5;
    double lo = 0, hi = 0;
    q = 1.0;
    if (main < 10) {
        for (int k = 0; k < 16; k++) {
            const double dx = X * q, dy = Y * q, dz = Z * q;
            lo += sampleLattice(&b->minLimit.lattices[k], dx, dy, dz, b->ySmear * q, dy) / q;
            if (n > 0) hi += sampleLattice(&b->maxLimit.lattices[k], dx, dy, dz, b->ySmear * q, dy) / q;
            q *= 0.5;
        }
        if (n <= 0) return 0.0078125 * (lo / 512);
        return 0.0078125 * ((hi / 512 - lo / 512) * n + lo / 512);
    }
    for (int k = 0; k < 16; k++) {
        const double dx = X * q, dy = Y * q, dz = Z * q;
        hi += sampleLattice(&b->maxLimit.lattices[k], dx, dy, dz, b->ySmear * q, dy) / q;
        q *= 0.5;
    }
    return hi / 512 * 0.0078125;
}

// With t = (y−104)/24, noise below y 104 is lowered by 2.5, y 128 and above get the constant
// −1.5625, and the range between tapers linearly. g = (y+8)/32, clamped to [0, 1], fades the term
// out toward the bottom. The clamped d is then squashed to 0.5d − d³/24. At y = −8, g = 0 and d =
// 1, giving about 0.4583.
double terrainDensityAt(const BlendedTerrainNoise* b, int32_t x, int32_t y, int32_t z) {
    const double n = sampleBlendedTerrainNoise(b, x, y, z);
    const double t = (y - 104) * 0.041666666666666664;
    double f;
    if (t <= 0)
        f = n - 2.5;
    else if (y >= 128)
        f = -1.5625;
    else
        f = (n - 0.9375) * (1 - t) - 1.5625;
    const double g = clampD((y + 8) * 0.03125, 0, 1);
    const double d = clampD((2.5 + g * f) * 0.64, -1, 1);
    return 0.5 * d - (0.041666666666666664 * d) * (d * d);
}

// out must hold levelMax−levelMin+1 values. Cell-to-block scaling (×4 across, ×8 up) is done in
// unsigned arithmetic, so extreme coordinates wrap rather than overflow a signed int.
void terrainDensityColumn(const BlendedTerrainNoise* b, int32_t cellX, int32_t cellZ, int32_t levelMin,
                          int32_t levelMax, double* out) {
    for (int32_t l = levelMin; l <= levelMax; l++)
        out[l - levelMin] = terrainDensityAt(b, int32_t(uint32_t(cellX) * 4u), int32_t(uint32_t(l) * 8u),
                                             int32_t(uint32_t(cellZ) * 4u));
}

namespace {
// Offsets x and z by 4× the shift noise (the z offset samples with swapped axes), then reads the
// climate parameters at the shifted point. out holds continentalness, erosion, folded weirdness
// and weirdness. The fold (1/3 − ||w| − 2/3|)·3 gives 1 at |w| = 2/3 and −1 at w = 0.
void splinePointAt(const BiomeNoise* bn, double x, double z, float out[4]) {
    const double sx = x + 4.0 * sampleDualOctave(&bn->climate[ZD_CLIMATE_SHIFT], x, 0, z);
    const double sz = z + 4.0 * sampleDualOctave(&bn->climate[ZD_CLIMATE_SHIFT], z, x, 0);
    const float c = float(sampleDualOctave(&bn->climate[ZD_CLIMATE_CONTINENTALNESS], sx, 0, sz));
    const float e = float(sampleDualOctave(&bn->climate[ZD_CLIMATE_EROSION], sx, 0, sz));
    const float w = float(sampleDualOctave(&bn->climate[ZD_CLIMATE_WEIRDNESS], sx, 0, sz));
    out[0] = c;
    out[1] = e;
    out[2] = (0.33333334f - std::fabs(std::fabs(w) - 0.6666667f)) * 3.0f;
    out[3] = w;
}
}  // namespace

// Passes cell coordinates as given, while approxSurfaceY passes block/4.
void climateSplinePoint(const BiomeNoise* bn, int32_t x, int32_t z, float out[4]) { splinePointAt(bn, x, z, out); }

// m is the root spline minus 0.50375, rounded through float; f is the factor spline. Either being
// NaN gives −64. A first guess o is clamped to [−40, 320] and rounded down to a multiple of 8 (o =
// 100.3 gives 96). The search then steps down 8 blocks at a time through a noise-free density and
// returns the first y above the 0.2734375 threshold.
int32_t approxSurfaceY(const TerrainNoise* t, int32_t x, int32_t z) {
    const BiomeNoise* bn = &t->generator.climate;
    float p[4];
    splinePointAt(bn, x * 0.25, z * 0.25, p);
    const double m = double(float(getSpline(bn->root, p) - 0.50375f));
    const double f = getSpline(t->climate.factor, p);
    if (std::isnan(m) || std::isnan(f)) return -64;
    const double o = clampD((0.2734375 / f - m) * (-128) + 128, -40, 320);
    const int32_t y0 = int32_t(8 * std::floor(o * 0.125));
    if (y0 < -63) return -64;
    for (int32_t y = y0;; y -= 8) {
        // Heights above 255 are never accepted; the search just continues downward.
        if (y <= 255) {
            const double g = y <= -64 ? 1.5 : (y > 319 ? -1.5 : 1.5 - 3 * (y + 64) * 0.0026041666666666665);
            double a = (g + m) * f;
            if (a > 0) a *= 4;
            double b = clampD(a - 0.703125, -64, 64);
            // This top slide uses the same constants as finalTerrainDensity.
            const double c = (y - 240) * 0.0625;
            if (c <= 0)
                b -= 0.1171875;
            else
                b = (1 - c) * (b + 0.078125) - 0.1953125;
            const double v = clampD((y + 64) * 0.041666666666666664, 0, 1);
            if (v * b > 0.2734375) return y;
        }
        // The search stops at −64 rather than testing below it.
        if (y - 8 < -64) return -64;
    }
}

// Interpolates four neighbouring density columns trilinearly to b blocks per level, from the top
// down. Each block is marked solid where the value is positive. The columns must hold
// levelMax−levelMin+1 values, because level k blends with level k+1.
int32_t fillSolidColumn(uint8_t* mask, const double* c00, const double* c01, const double* c10, const double* c11,
                        int32_t levelMin, int32_t levelMax, int32_t b, double fx, double fz, int32_t xFirst,
                        int32_t base, int32_t findTop) {
    for (int32_t i = levelMax - 1; i >= levelMin; i--) {
        const int64_t k = int64_t(i) - levelMin;
        for (int32_t n = b - 1; n >= 0; n--) {
            // u = n/b; with b = 8 and n = 3, u = 0.375.
            const double u = n * (1.0 / b);
            double value;
            // Both orders are the same mathematically and differ only in rounding, so the caller
            // picks one per version.
            if (xFirst) {
                const double p = noiseLerp(u, noiseLerp(fx, c00[k], c10[k]), noiseLerp(fx, c00[k + 1], c10[k + 1]));
                const double q = noiseLerp(u, noiseLerp(fx, c01[k], c11[k]), noiseLerp(fx, c01[k + 1], c11[k + 1]));
                value = noiseLerp(fz, p, q);
            } else {
                const double a00 = noiseLerp(u, c00[k], c00[k + 1]), a01 = noiseLerp(u, c01[k], c01[k + 1]);
                const double a10 = noiseLerp(u, c10[k], c10[k + 1]), a11 = noiseLerp(u, c11[k], c11[k + 1]);
                value = noiseLerp(fz, noiseLerp(fx, a00, a10), noiseLerp(fx, a01, a11));
            }
            // The mask holds b contiguous entries per level, bottom-up, at index k·b+n.
            if (mask) mask[k * b + n] = value > 0 ? 1 : 0;
            // With findTop, the function returns at the first solid block found scanning down, and
            // the mask below that block is left unwritten. Otherwise it scans the whole column and
            // returns base.
            if (findTop && value > 0) return base + b * i + n + 1;
        }
    }
    return base;
}

// ---- noise caves ----

namespace {
// Shorthand for sampling noise row id of the climate table.
double N(const TerrainNoise* t, int id, double x, double y, double z) {
    return sampleDualOctave(&t->climate.noises[id], x, y, z);
}
}  // namespace

double spaghettiRoughness(const TerrainNoise* t, int32_t x, int32_t y, int32_t z) {
    return (0.4 - std::fabs(N(t, ZD_NOISE_SPAGHETTI_ROUGHNESS, x, y, z))) *
           ((N(t, ZD_NOISE_SPAGHETTI_ROUGHNESS_MODULATOR, x, y, z) + 1) * 0.05);
}

double spaghettiCaveValue(const TerrainNoise* t, int32_t x, int32_t y, int32_t z) {
    // Rarity, sampled at doubled x and z, picks the scale s and the coordinate factor k = 1/s.
    const double h = N(t, ZD_NOISE_SPAGHETTI_3D_RARITY, 2 * int64_t(x), y, 2 * int64_t(z));
    const double th = N(t, ZD_NOISE_SPAGHETTI_3D_THICKNESS, x, y, z);
    double s, k;
    if (h < -0.5)
        s = 0.75, k = 1.3333333333333333;
    else if (h < 0)
        s = 1, k = 1;
    else if (h < 0.5)
        s = 1.5, k = 0.6666666666666666;
    else
        s = 2, k = 0.5;
    const double X = k == 1 ? double(x) : x * k, Y = k == 1 ? double(y) : y * k, Z = k == 1 ? double(z) : z * k;
    const double a = s * std::fabs(N(t, ZD_NOISE_SPAGHETTI_3D_1, X, Y, Z));
    const double b = s * std::fabs(N(t, ZD_NOISE_SPAGHETTI_3D_2, X, Y, Z));
    // The larger of the two tube values, plus a thickness offset, is clamped to [−1, 1].
    return clampD((b > a ? b : a) + (-0.022999999999999993 * th - 0.153) * 0.5, -1, 1);
}

double spaghetti2DDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z) {
    // The modulator, at doubled x and z, picks the horizontal divisor s and the vertical stretch
    // of y.
    const double e = N(t, ZD_NOISE_SPAGHETTI_2D_MODULATOR, 2 * int64_t(x), y, 2 * int64_t(z));
    double s, Y;
    if (e < -0.75)
        s = 0.5, Y = 2 * int64_t(y);
    else if (e < -0.5)
        s = 0.75, Y = 1.3333333333333333 * y;
    else if (e < 0.5)
        s = 1, Y = y;
    else if (e < 0.75)
        s = 2, Y = 0.5 * y;
    else
        s = 3, Y = 0.3333333333333333 * y;
    const double T = 0.35000000000000003 * (N(t, ZD_NOISE_SPAGHETTI_2D_THICKNESS, 2 * int64_t(x), y, 2 * int64_t(z)) + 1) + 0.6;
    const double l = N(t, ZD_NOISE_SPAGHETTI_2D, x / s, Y, z / s);
    const double m = N(t, ZD_NOISE_SPAGHETTI_2D_ELEVATION, x, 0, z);
    // d is the distance of y from a level set by the elevation noise, less the thickness T. Its
    // cube competes with the tube width w, and the result is capped at 1.
    const double d = std::fabs((m + 1) * 8 + (-8 - 0.125 * y)) - T;
    double w = std::fabs(s * l) - 0.083 * T;
    if (w < -1) w = -1;
    const double d3 = d * d * d;
    const double r = d3 > w ? d3 : w;
    return r < 1 ? r : 1;
}

// The same thickness noise as in spaghetti2DDensity, mapped to its negative range.
double spaghetti2DThicknessModulator(const TerrainNoise* t, int32_t x, int32_t y, int32_t z) {
    return (N(t, ZD_NOISE_SPAGHETTI_2D_THICKNESS, 2 * int64_t(x), y, 2 * int64_t(z)) + 1) * (-0.35000000000000003) -
           0.6;
}

double pillarDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z) {
    const double p = N(t, ZD_NOISE_PILLAR, 25 * int64_t(x), 0.3 * y, 25 * int64_t(z));
    const double r = N(t, ZD_NOISE_PILLAR_RARENESS, x, y, z);
    const double th = (N(t, ZD_NOISE_PILLAR_THICKNESS, x, y, z) + 1) * 0.55;
    return th * th * ((2 * p - r - 1) * th);
}

double noodleDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z) {
    const double n = N(t, ZD_NOISE_NOODLE, x, y, z);
    // n is sampled before the range check. Outside y −60..320 the function returns 64 whatever n
    // is.
    if (y < -60 || y > 320) return 64;
    const double th = N(t, ZD_NOISE_NOODLE_THICKNESS, x, y, z);
    const double f = 2.6666666666666665;
    const double a = N(t, ZD_NOISE_NOODLE_RIDGE_A, f * x, f * y, f * z);
    const double b = N(t, ZD_NOISE_NOODLE_RIDGE_B, f * x, f * y, f * z);
    const double v = (std::fabs(b) > std::fabs(a) ? std::fabs(b) : std::fabs(a)) * 1.5 + ((th + 1) * (-0.025) - 0.05);
    // Negative n returns 64. A NaN n, or n below −1000000, fails this test and yields the ridge
    // value instead.
    if (n >= -1000000 && n < 0) return 64;
    return v;
}

double slopedCheeseDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z, double offset, double factor,
                           double jagged) {
    // A positive sloped term is quadrupled.
    const double m = (jagged + offset + yGradient(y)) * factor;
    return sampleBlendedTerrainNoise(&t->blended, x, y, z) + (m > 0 ? 4 * m : m);
}

double undergroundDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z, double roughness,
                          double entrances, double slopedCheese) {
    const double s2 = spaghetti2DDensity(t, x, y, z);
    const double layer = N(t, ZD_NOISE_CAVE_LAYER, x, 8 * int64_t(y), z);
    const double cheese = N(t, ZD_NOISE_CAVE_CHEESE, x, 0.6666666666666666 * y, z);
    double p = pillarDensity(t, x, y, z);
    const double chambers =
        clampD(1.5 - 0.64 * slopedCheese, 0, 0.5) + layer * layer * 4 + clampD(cheese + 0.27, -1, 1);
    const double inner = roughness + s2 < entrances ? roughness + s2 : entrances;
    const double caves = chambers < inner ? chambers : inner;
    // Pillars weaker than 0.03 are pushed to −1000000 so they lose the final max.
    if (p >= -1000000 && p < 0.03) p = -1000000;
    return p > caves ? p : caves;
}

double finalTerrainDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z, double roughness,
                           double entrances, double slopedCheese) {
    double g;
    // Sloped cheese below 1.5625 (and not NaN or below −1000000) counts as near the surface and
    // uses min(5·entrances, slopedCheese). Anything else runs the full cave stack.
    if (slopedCheese >= -1000000 && slopedCheese < 1.5625)
        g = 5 * entrances < slopedCheese ? 5 * entrances : slopedCheese;
    else
        g = undergroundDensity(t, x, y, z, roughness, entrances, slopedCheese);
    const double n = noodleDensity(t, x, y, z);
    // Top slide with c = (y−240)/16: below y 240, 0.1171875 is subtracted, and y 256 and up gets
    // −0.1953125. Between them it tapers: y = 248 gives c = 0.5 and 0.5(g + 0.078125) − 0.1953125.
    const double c = (y - 240) * 0.0625;
    if (c <= 0)
        g -= 0.1171875;
    else if (y >= 256)
        g = -0.1953125;
    else
        g = (1 - c) * (g + 0.078125) - 0.1953125;
    // A bottom fade over y −64..−40, then the same cubic squash as terrainDensityAt; noodles can
    // only lower the result.
    const double o = clampD((y + 64) * 0.041666666666666664, 0, 1);
    const double d = clampD((0.1171875 + o * g) * 0.64, -1, 1);
    const double s = 0.5 * d - (0.041666666666666664 * d) * (d * d);
    return s < n ? s : n;
}

double caveCheeseDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z, double slopedCheese) {
    const double v = N(t, ZD_NOISE_CAVE_CHEESE, x, y * 0.6666666666666666, z);
    return clampD(1.5 - 0.64 * slopedCheese, 0, 0.5) + clampD(v + 0.27, -1, 1);
}

double caveEntranceDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z) {
    const double v = N(t, ZD_NOISE_CAVE_ENTRANCE, x * 0.75, y * 0.5, z * 0.75);
    // The gradient is 0.3 at y ≤ −10 and 0 from y 30, linear between; y = 10 gives 0.15.
    const double a = (y + 10) * 0.025;
    const double g = a <= 0 ? 0.3 : (y >= 30 ? 0 : 0.3 + a * (-0.3));
    return (v + 0.37) + g;
}

double caveLayerDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z) {
    const double v = N(t, ZD_NOISE_CAVE_LAYER, x, 8 * int64_t(y), z);
    return v * v * 4;
}

double caveEntrancesDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z, double extra) {
    const double a = caveEntranceDensity(t, x, y, z), b = extra + spaghettiCaveValue(t, x, y, z);
    return a < b ? a : b;
}

// ---- density columns ----

int32_t legacyDensityColumn(const TerrainNoise* t, int32_t cellX, int32_t cellZ, int32_t levelMin, int32_t levelMax,
                            double* out) {
    // Blends biome depth and scale over a 5×5 window of 1:4 cells centred on the cell, then
    // applies the version's formula per level. out needs levelMax−levelMin+1 values.
    const BiomeGenerator* g = &t->generator;
    const ScaledRange r{4, cellX - 2, cellZ - 2, 5, 5, 0, 1};
    // A failed allocation returns ZD_ERR_NOMEM. The buffer is freed on a fill error, whose code is
    // returned unchanged, and after blending.
    int32_t* ids = newBiomeBuffer(g, &r);
    if (!ids) return ZD_ERR_NOMEM;
    int32_t err = fillBiomeRange(g, ids, &r);
    if (err) {
        std::free(ids);
        return err;
    }
    double depth0, scale0, sumD = 0, sumS = 0, sumW = 0;
    int32_t third;
    // ids[12] is the centre (2,2) of the row-major 5×5 block; its depth is the reference that
    // halves deeper neighbours.
    biomeDepthScale(ids[12], &depth0, &scale0, &third);
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 5; i++) {
            double d, s;
            biomeDepthScale(ids[j * 5 + i], &d, &s, &third);
            // The same distance kernel as the surface height estimate, computed inline with float
            // rounding.
            const double k = double(10.0f / std::sqrt(float((i - 2) * (i - 2) + (j - 2) * (j - 2)) + 0.2f));
            double w = k / (d + 2);
            if (d > depth0) w *= 0.5;
            sumD += d * w;
            sumS += s * w;
            sumW += w;
        }
    std::free(ids);
    const double scaleP = sumS / sumW * 0.9 + 0.1;
    double depthP = (sumD / sumW * 4 - 1) * 0.125;
    const SurfaceHeightNoise* sn = &t->surface;
    const double R = sampleOctavesScaled(&sn->depth, 200.0 * cellX, 10, 200.0 * cellZ, 1.0, 0, 1);
    const int32_t v = g->version;
    // Versions 19 and later fold the depth noise into one term m. For rr below a cut-off it is
    // scaled down, otherwise it is capped at 1 and scaled.
    if (v >= 19) {
        const double gg = 96 / scaleP;
        const double l = 0.53125 + depthP * 0.265625;
        const double rr = R < 0 ? -0.3 * R : R;
        double m = 24.575625000000002 * rr - 2;
        if (rr < 0.08138145011571424)
            m *= 0.009486607142857142;
        else
            m = (m < 1 ? m : 1) * 0.006640625000000001;
        for (int32_t L = levelMin; L <= levelMax; L++) {
            const double n = sampleSurfaceNoise(sn, cellX, L, cellZ);
            double val = (m - L * 0.0625 + l) * gg;
            val = val > 0 ? 4 * val + n : val + n;
            // w = (32 − L)/3: levels 32 and up become −10, and levels 30 and 31 are pulled toward
            // −10. For L = 31 the value is (val+10)/3 − 10.
            const double w = (32 - L) * 0.3333333333333333;
            out[L - levelMin] = w <= 0 ? -10 : (L > 29 ? (val + 10) * w - 10 : val);
        }
        return 0;
    }
    // Older versions scale the depth noise, negate and shrink a negative value, and add a depth
    // adjustment. Versions 17–18 use one formula and earlier versions another.
    double Rp = R * 8.191875;
    if (Rp < 0) Rp *= -0.3;
    const double tt = 3 * Rp - 2;
    if (v >= 17) {
        depthP += Rp < 0.6666666666666666 ? tt * 0.03571428571428571 : 0.025 * (tt < 1 ? tt : 1);
    } else {
        const double u = Rp < 0.6666666666666666 ? 0.17857142857142858 * tt : (Rp > 1 ? 0.125 : 0.125 * tt);
        depthP += 0.2 * u;
    }
    for (int32_t L = levelMin; L <= levelMax; L++) {
        const double n = sampleSurfaceNoise(sn, cellX, L, cellZ);
        double k = (6 / scaleP) * (-8.5 - 4.25 * depthP + L);
        if (k < 0) k *= 4;
        double val = n - k;
        // Levels 32 and up become −10. Levels 30 and 31 move toward −10 by (L−29)/3, so L = 30
        // moves a third of the way.
        if (L >= 32)
            val = -10;
        else if (L >= 30)
            val = val + (L - 29) * 0.3333333333333333 * (-10 - n + k);
        out[L - levelMin] = val;
    }
    return 0;
}

// Dispatches by dimension, then by version. out must hold levelMax−levelMin+1 densities.
int32_t dimensionDensityColumn(const TerrainNoise* t, int32_t cellX, int32_t cellZ, int32_t levelMin,
                               int32_t levelMax, double* out) {
    const BiomeGenerator* g = &t->generator;
    if (g->dimension == ZD_DIM_NETHER) {
        terrainDensityColumn(&t->blended, cellX, cellZ, levelMin, levelMax, out);
        return 0;
    }
    if (g->dimension == ZD_DIM_END) {
        endDensityColumn(out, &t->surface, &g->end, cellX, cellZ, levelMin, levelMax);
        return 0;
    }
    if (g->version <= 21) return legacyDensityColumn(t, cellX, cellZ, levelMin, levelMax, out);
    float p[4];
    // The spline values depend only on the column, so they are computed once outside the level
    // loop.
    climateSplinePoint(&g->climate, cellX, cellZ, p);
    const double offset = getSpline(g->climate.root, p);
    const double factor = getSpline(t->climate.factor, p);
    const double jaggedness = getSpline(t->climate.jagged, p);
    const int32_t bx = int32_t(uint32_t(cellX) * 4u), bz = int32_t(uint32_t(cellZ) * 4u);
    // Jagged noise is sampled at 1500× block coordinates, with negative values halved, and later
    // scaled by the jaggedness spline.
    double j = N(t, ZD_NOISE_JAGGED, 1500.0 * bx, 0, 1500.0 * bz);
    if (j < 0) j *= 0.5;
    for (int32_t L = levelMin; L <= levelMax; L++) {
        // y = 8L − 64 is computed in unsigned arithmetic, so it wraps rather than overflowing.
        const int32_t y = int32_t(uint32_t(L) * 8u - 64u);
        const double roughness = spaghettiRoughness(t, bx, y, bz);
        const double e = N(t, ZD_NOISE_CAVE_ENTRANCE, 0.75 * bx, 0.5 * y, 0.75 * bz);
        // Reproduces caveEntranceDensity inline: 0.67 is its 0.37 plus the full 0.3 gradient.
        // entrances then equals caveEntrancesDensity with roughness as extra.
        double k;
        if (y <= -10)
            k = e + 0.6699999999999999;
        else if (y < 30)
            k = (e + 0.6699999999999999) + ((10 + y) * 0.025) * (-0.3);
        else
            k = e + 0.37;
        const double sc = spaghettiCaveValue(t, bx, y, bz) + roughness;
        const double entrances = sc < k ? sc : k;
        const double blend = sampleBlendedTerrainNoise(&t->blended, bx, y, bz);
        // Matches slopedCheeseDensity with jagged = jaggedness·j and the offset rounded through
        // float.
        const double C = (yGradient(y) + (double(float(offset - 0.50375f)) + jaggedness * j)) * factor;
        const double sloped = blend + (C > 0 ? 4 * C : C);
        out[L - levelMin] = finalTerrainDensity(t, bx, y, bz, roughness, entrances, sloped);
    }
    return 0;
}

int32_t mapTerrainArea(const TerrainNoise* t, int32_t chunkX, int32_t chunkZ, int32_t chunksX, int32_t chunksZ,
                       uint8_t* mask, int32_t levelMin, int32_t levelMax, int32_t* heights, int32_t findTop) {
    const BiomeGenerator* g = &t->generator;
    // An empty area, or levelMax ≤ levelMin, returns 0 without writing anything.
    if (chunksX <= 0 || chunksZ <= 0 || levelMax <= levelMin) return 0;
    // A cell is W blocks wide and H tall: 8×4 in the End, 4×8 elsewhere. Heights start at −64 only
    // in the 1.18+ overworld.
    const int32_t W = g->dimension == ZD_DIM_END ? 8 : 4, H = g->dimension == ZD_DIM_END ? 4 : 8;
    const int32_t base = (g->dimension == ZD_DIM_OVERWORLD && g->version >= 22) ? -64 : 0;
    // One extra cell per axis supplies the far edge for interpolation; one chunk with W = 4 needs
    // 5 cells.
    const int64_t cellsX = 16 * int64_t(chunksX) / W + 1, cellsZ = 16 * int64_t(chunksZ) / W + 1;
    const int64_t len = int64_t(levelMax) - levelMin + 1;
    // The request is checked against ZD_MAX_BUFFER_ENTRIES before allocating.
    if (cellsX * cellsZ * len > ZD_MAX_BUFFER_ENTRIES) {
        zdReportError("mapTerrainArea(): area too large");
        return ZD_ERR_RANGE;
    }
    double* cols = static_cast<double*>(std::malloc(size_t(cellsX * cellsZ * len) * sizeof(double)));
    if (!cols) {
        zdReportError("mapTerrainArea(): out of memory");
        return ZD_ERR_NOMEM;
    }
    // Floor division of the first block coordinate by W.
    const int64_t cx0 = (16 * int64_t(chunkX)) / W - ((16 * int64_t(chunkX)) % W < 0 ? 1 : 0);
    const int64_t cz0 = (16 * int64_t(chunkZ)) / W - ((16 * int64_t(chunkZ)) % W < 0 ? 1 : 0);
    for (int64_t j = 0; j < cellsZ; j++)
        for (int64_t i = 0; i < cellsX; i++) {
            // Cell (i, j)'s column starts at (j·cellsX + i)·len. The first failing column frees
            // the buffer and returns its code.
            int32_t err = dimensionDensityColumn(t, int32_t(cx0 + i), int32_t(cz0 + j), levelMin, levelMax,
                                                 cols + (j * cellsX + i) * len);
            if (err) {
                std::free(cols);
                return err;
            }
        }
    const int64_t blocksZ = 16 * int64_t(chunksZ);
    // Each block gets (levelMax−levelMin)·H mask entries; the top level only serves as the upper
    // end of interpolation.
    const int64_t maskLen = (int64_t(levelMax) - levelMin) * H;
    for (int64_t cj = 0; cj + 1 < cellsZ; cj++)
        for (int64_t ci = 0; ci + 1 < cellsX; ci++) {
            const double* c00 = cols + (cj * cellsX + ci) * len;
            const double* c10 = cols + (cj * cellsX + ci + 1) * len;
            const double* c01 = cols + ((cj + 1) * cellsX + ci) * len;
            const double* c11 = cols + ((cj + 1) * cellsX + ci + 1) * len;
            for (int32_t l = 0; l < W; l++)
                for (int32_t m = 0; m < W; m++) {
                    const int64_t bx = ci * W + l, bz = cj * W + m;
                    // Outputs are x-major over a 16·chunksX by 16·chunksZ block area: idx =
                    // bx·blocksZ + bz.
                    const int64_t idx = bx * blocksZ + bz;
                    // The offsets within the cell are l/W and m/W. Versions after 21 interpolate
                    // along x first.
                    const int32_t r = fillSolidColumn(mask ? mask + idx * maskLen : nullptr, c00, c01, c10, c11,
                                                      levelMin, levelMax, H, double(l) / W, double(m) / W,
                                                      g->version > 21, base, findTop);
                    // A height equals base when findTop is off or no solid block was found.
                    if (heights) heights[idx] = r;
                }
        }
    std::free(cols);
    return 0;
}
