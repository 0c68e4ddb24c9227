/*
 * Seeds and samples the legacy 3-D surface noise: two 16-octave limit noises blended by an
 * 8-octave main noise. initSurfaceHeightNoise draws every octave from one LCG stream into fixed
 * slots of the record's lattice array. Both samplers read those slots by octave index.
 * sampleSurfaceNoise sums all octaves, while sampleSurfaceNoiseCell builds the same blend from
 * coarse to fine and stops once the result is settled.
 */
#include "surface_noise.h"

#include <cstring>

void initSurfaceHeightNoise(SurfaceHeightNoise* noise, int32_t dimension, uint64_t seed) {
    // Zeroing first leaves the surface and depth octaves empty for the End, which returns before
    // seeding them.
    std::memset(noise, 0, sizeof *noise);
    LcgRandom r = lcgSetSeed(seed);
    // Each init consumes draws from r, so the call order is part of the seeding; swapping two
    // calls changes every later octave. The slots are minLimit 0–15, maxLimit 16–31, main 32–39,
    // surface 40–43 and depth 44–59, filling all 60.
    octavePerlinInit(&noise->minLimit, &r, &noise->lattices[0], -15, 16);
    octavePerlinInit(&noise->maxLimit, &r, &noise->lattices[16], -15, 16);
    octavePerlinInit(&noise->main, &r, &noise->lattices[32], -7, 8);
    noise->xzFactor = 80.0;
    noise->yFactor = 160.0;
    if (dimension == 1) {
        noise->xzScale = 2.0;
        noise->yScale = 1.0;
        return;
    }
    octavePerlinInit(&noise->surface, &r, &noise->lattices[40], -3, 4);
    // Discards 2620 draws between the surface and depth octaves.
    lcgSkip(&r, 2620);
    octavePerlinInit(&noise->depth, &r, &noise->lattices[44], -15, 16);
    noise->xzScale = 0.9999999814507745;
    noise->yScale = 0.9999999814507745;
}

double sampleSurfaceNoise(const SurfaceHeightNoise* noise, int32_t x, int32_t level, int32_t z) {
    const double X = noise->xzScale * 684.412;
    const double Y = noise->yScale * 684.412;
    const double mX = X / noise->xzFactor;
    const double mY = Y / noise->yFactor;
    double mn = 0, mx = 0, mainV = 0;
    double q = 1.0, weight = 1.0;
    // Octave k samples at frequency 2^−k with weight 2^k. After the division by 512, octave 15
    // weighs 64 and octave 0 weighs 1/512. Only the first 8 octaves exist for main.
    for (int k = 0; k < 16; k++) {
        const PerlinLattice* a = &noise->minLimit.lattices[k];
        const PerlinLattice* b = &noise->maxLimit.lattices[k];
        double dx = x * X * q, dy = level * Y * q, dz = z * X * q;
        mn += weight * sampleLattice(a, dx, dy, dz, Y * q, level * Y * q);
        mx += weight * sampleLattice(b, dx, dy, dz, Y * q, level * Y * q);
        if (k < 8) {
            const PerlinLattice* m = &noise->main.lattices[k];
            mainV += weight * sampleLattice(m, x * mX * q, mY * level * q, z * mX * q, mY * q, level * (mY * q));
        }
        q *= 0.5;
        weight *= 2.0;
    }
    mn /= 512;
    if (mainV <= -10) return mn;
    mx /= 512;
    if (mainV >= 10) return mx;
    // mainV maps to the blend fraction mainV·0.05 + 0.5: −10 gives pure mn, +10 pure mx and 0 the
    // midpoint.
    return (mainV * 0.05 + 0.5) * (mx - mn) + mn;
}

double sampleSurfaceNoiseCell(const SurfaceHeightNoise* noise, int32_t x, int32_t level, int32_t z,
                              double lower, double upper) {
    const double X = noise->xzScale * 684.412;
    const double Y = noise->yScale * 684.412;
    const double mX = X / noise->xzFactor;
    const double mY = Y / noise->yFactor;
    double mn = 0, mx = 0;
    // Uses the same weights as sampleSurfaceNoise, already divided by 512, visited from low
    // frequency up: 64 for octave 15, halving to 1/512 at octave 0.
    double o = 64.0;
    double q = 1.0 / 32768.0;  // 2^-15
    for (int k = 15; k >= 0; k--) {
        const PerlinLattice* a = &noise->minLimit.lattices[k];
        const PerlinLattice* b = &noise->maxLimit.lattices[k];
        double dx = x * X * q, dy = level * Y * q, dz = z * X * q;
        mn += o * sampleLattice(a, dx, dy, dz, Y * q, level * Y * q);
        mx += o * sampleLattice(b, dx, dy, dz, Y * q, level * Y * q);
        // o stands as the margin the remaining octaves can still add. Once both limits pass a
        // bound by more than o, any blend of them lies past it too, and the bound is returned.
        if (mn - o > upper && mx - o > upper) return upper;
        if (mn + o < lower && mx + o < lower) return lower;
        o *= 0.5;
        q *= 2.0;
    }
    double w = 6.4;
    // a builds up the blend fraction mainV·0.05 + 0.5: octave 7 weighs 0.05·2^7 = 6.4, halving
    // each step.
    double a = 0.5;
    q = 1.0 / 128.0;  // 2^-7
    for (int k = 7; k >= 0; k--) {
        const PerlinLattice* m = &noise->main.lattices[k];
        a += w * sampleLattice(m, x * mX * q, mY * level * q, z * mX * q, mY * q, level * (mY * q));
        // Once a is past 1, or below 0, by more than the remaining weight, the blend saturates to
        // one limit; both limits are complete at this point.
        if (a - w > 1) return mx;
        if (a + w < 0) return mn;
        w *= 0.5;
        q *= 2.0;
    }
    if (a <= 0) return mn;
    if (a >= 1) return mx;
    return (mx - mn) * a + mn;
}
