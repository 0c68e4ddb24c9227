/*
 * Computes biomes for the beta-style world from two kinds of noise. The first is a climate lookup
 * from temperature, humidity and detail simplex octaves. The second is a sea-level terrain test
 * built from 3-D octave sets, sampled only at the two column levels around sea level.
 * seedBetaNoise and initBetaSurfaceNoise must fill the records before any sampler reads them;
 * after that every function only reads them. fillBetaBiomes drives the rest: it maps each
 * position's climate to a biome, and with surface noise it turns positions whose density is not
 * above zero into ocean or frozen ocean, caching corner columns in scratch space after the output
 * at block scale.
 */
#include "beta.h"

#include <cmath>
#include <cstring>

#include "biomes.h"
#include "floor_div.h"

void seedBetaNoise(BetaClimateNoise* climate, uint64_t seed) {
    LcgRandom r = lcgSetSeed(seed * 9871u);
    octaveInitScaled(&climate->temperature, &r, &climate->lattices[0], 4, 0.016666666666666666, 0.25, 0.55, 2.0);
    r = lcgSetSeed(seed * 39811u);
    octaveInitScaled(&climate->humidity, &r, &climate->lattices[4], 4, 0.03333333333333333, 0.3333333333333333,
                     0.55, 2.0);
    r = lcgSetSeed(seed * 543321u);
    octaveInitScaled(&climate->detail, &r, &climate->lattices[8], 2, 0.16666666666666666, 0.5882352941176471,
                     0.55, 2.0);
    // -1 selects biome mode in climateAt; 0 and 1 make it answer one scaled number. The version
    // field is not set here.
    climate->mode = -1;
}

// A plain amplitude-weighted sum with no normalisation. Each octave scales the point by its
// lacunarity and shifts it by its offsets, with offsetY serving as the z shift.
double sampleBetaSimplexOctaves(const PerlinOctaves* octaves, double x, double z) {
    double v = 0;
    for (int i = 0; i < octaves->count; i++) {
        const PerlinLattice* p = &octaves->lattices[i];
        v += p->amplitude * simplexAt2D(p, p->lacunarity * x + p->offsetX, p->lacunarity * z + p->offsetY);
    }
    return v;
}

namespace {

inline double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Climate at a block; returns the biome in biome mode (pair written).
int64_t climateAt(const BetaClimateNoise* c, double* pair, int32_t x, int32_t z) {
    double X = x, Z = z;
    // The detail value is sampled once because temperature and humidity both blend a small share
    // of it in.
    double e = 1.1 * sampleBetaSimplexOctaves(&c->detail, X, Z) + 0.5;
    double t = (0.15 * sampleBetaSimplexOctaves(&c->temperature, X, Z) + 0.7) * 0.99 + 0.01 * e;
    // Equals 1 - (1 - t)^2, bending t towards 1: 0.5 becomes 0.75, while 0 and 1 stay put. The
    // clamp then removes values the noise pushed outside 0..1.
    t = (1 - t) * (t - 1) + 1;
    t = clamp01(t);
    // Mode 0 returns before humidity is sampled, e.g. t = 0.75 gives 7500; pair is written in
    // neither mode 0 nor mode 1.
    if (c->mode == 0) return int64_t(t * 10000);
    double h = (sampleBetaSimplexOctaves(&c->humidity, X, Z) * 0.15 + 0.5) * 0.998 + e * 0.002;
    h = clamp01(h);
    if (c->mode == 1) return int64_t(t * 10000 * h);
    // pair may be null for id-only callers; the fill paths always pass one because the ocean test
    // and the density need its values.
    if (pair) {
        pair[0] = t;
        pair[1] = h;
    }
    return betaBiomeFromClimate(float(t), float(h));
}

}  // namespace

int32_t betaClimateAt(const BetaClimateNoise* climate, double pair[2], int32_t x, int32_t z) {
    return int32_t(climateAt(climate, pair, x, z));
}

// params is cleared only in modes 0 and 1; in biome mode it is left as it was.
int64_t sampleBetaClimate(const BetaClimateNoise* climate, int64_t* params, double* pair, int32_t x, int32_t z) {
    if (climate->mode >= 0 && params) {
        params[0] = 0;
        params[1] = 0;
    }
    return climateAt(climate, pair, x, z);
}

// All five sets draw from one generator in this order, so each set depends on every draw before
// it. Reordering the calls, changing an octave count or changing the skip alters all later sets.
// Slices: minLimit 0..15, maxLimit 16..31, main 32..39, scale 40..49, depth 50..65.
void initBetaSurfaceNoise(BetaSurfaceNoise* s, uint64_t seed) {
    LcgRandom r = lcgSetSeed(seed);
    octaveInitScaled(&s->minLimit, &r, &s->lattices[0], 16, 684.412, 0.5, 1.0, 2.0);
    octaveInitScaled(&s->maxLimit, &r, &s->lattices[16], 16, 684.412, 0.5, 1.0, 2.0);
    octaveInitScaled(&s->main, &r, &s->lattices[32], 8, 8.555150000000001, 0.5, 1.0, 2.0);
    lcgSkip(&r, 2096);
    octaveInitScaled(&s->scale, &r, &s->lattices[40], 10, 1.121, 0.5, 1.0, 2.0);
    octaveInitScaled(&s->depth, &r, &s->lattices[50], 16, 200.0, 0.5, 1.0, 2.0);
}

namespace {

// Low eight bits of an integer lattice cell, used as a permutation index. Going through int64
// keeps negative cells wrapping, e.g. -1 gives 255.
inline uint8_t cellByte(double fl) { return uint8_t(uint64_t(int64_t(fl)) & 255u); }

struct CornerPairs {
    double p00, p10, p01, p11;
};

// Evaluates the eight gradient corners of cell (hx, yCell, hz) and lerps each pair along x.
// p00/p10 are the lower/upper y at the lower z, and p01/p11 the same at the upper z. The caller
// finishes along y and z, so one cube's edges can serve two levels.
CornerPairs cornerPairs(const PerlinLattice* p, uint8_t hx, uint8_t hz, uint8_t yCell, double xf, double yf,
                        double zf, double xt) {
    const uint8_t* perm = p->perm;
    const auto [a2, b2, a3, b3] = latticeCorners(perm, hx, yCell, hz);
    double g1 = noiseGrad(perm[a2], xf, yf, zf);
    double g2 = noiseGrad(perm[b2], xf - 1, yf, zf);
    double g3 = noiseGrad(perm[a3], xf, yf - 1, zf);
    double g4 = noiseGrad(perm[b3], xf - 1, yf - 1, zf);
    double g5 = noiseGrad(perm[uint8_t(a2 + 1)], xf, yf, zf - 1);
    double g6 = noiseGrad(perm[uint8_t(b2 + 1)], xf - 1, yf, zf - 1);
    double g7 = noiseGrad(perm[uint8_t(a3 + 1)], xf, yf - 1, zf - 1);
    double g8 = noiseGrad(perm[uint8_t(b3 + 1)], xf - 1, yf - 1, zf - 1);
    return CornerPairs{noiseLerp(xt, g1, g2), noiseLerp(xt, g3, g4), noiseLerp(xt, g5, g6), noiseLerp(xt, g7, g8)};
}

}  // namespace

// Sums only column levels 7 and 8 of a 3-D set, level 7 into pair[0] and level 8 into pair[1].
// Level i sits at y = offsetY + i * step * lacunarity, and main steps half as far per level as the
// limit sets.
void sampleBetaColumnOctaves(const PerlinOctaves* octaves, double pair[2], double x, double z, int isMain,
                             double cap) {
    pair[0] = 0;
    pair[1] = 0;
    const double s = isMain ? 0.5 : 1.0;
    for (int k = 0; k < octaves->count; k++) {
        const PerlinLattice* p = &octaves->lattices[k];
        const double lac = p->lacunarity;
        // A cap of 0 keeps every octave; otherwise octaves finer than the cap are skipped (cap
        // 0.25 at fill scale 16).
        if (cap != 0 && lac > cap) continue;
        const double a = p->amplitude;
        double X = x * lac + p->offsetX, Z = z * lac + p->offsetZ;
        double fx = std::floor(X), fz = std::floor(Z);
        double xf = X - fx, zf = Z - fz;
        double xt = noiseFade(xf), zt = noiseFade(zf);
        uint8_t hx = cellByte(fx), hz = cellByte(fz);
        double Y[9], yfrac[9];
        uint8_t ycell[9];
        // All nine levels are located, though only two are summed, because the cube edges depend
        // on where level 7's y cell begins.
        for (int i = 0; i <= 8; i++) {
            Y[i] = p->offsetY + i * s * lac;
            double fy = std::floor(Y[i]);
            ycell[i] = cellByte(fy);
            yfrac[i] = Y[i] - fy;
        }
        // Walks down from level 7 while the level below is in the same y cell, so i0 is the first
        // level of that cell. The edges use i0's fractional y, while level 7's own fade finishes
        // the lerp: edges computed on entering the cell are reused for later levels in it.
        int i0 = 7;
        while (i0 > 0 && ycell[i0 - 1] == ycell[7]) i0--;
        CornerPairs cp = cornerPairs(p, hx, hz, ycell[i0], xf, yfrac[i0], zf, xt);
        double f7 = noiseFade(yfrac[7]);
        double v7 = noiseLerp(zt, noiseLerp(f7, cp.p00, cp.p10), noiseLerp(f7, cp.p01, cp.p11));
        pair[0] += a * v7;
        // Level 8 keeps level 7's edges inside the same y cell and evaluates a new cube only when
        // it crosses into the next one.
        if (ycell[8] != ycell[7]) cp = cornerPairs(p, hx, hz, ycell[8], xf, yfrac[8], zf, xt);
        double f8 = noiseFade(yfrac[8]);
        double v8 = noiseLerp(zt, noiseLerp(f8, cp.p00, cp.p10), noiseLerp(f8, cp.p01, cp.p11));
        pair[1] += a * v8;
    }
}

// Column layout shared with betaColumnDensity and the fill cache. [0] scale and [1] depth are 2-D
// samples at y 0, then level 7/8 pairs follow: [2..3] minLimit, [4..5] maxLimit and [6..7] main.
void sampleBetaSurfaceColumn(const BetaSurfaceNoise* s, double column[8], double x, double z) {
    column[0] = sampleOctavesScaled(&s->scale, x, 0, z, 0, 0, 1);
    column[1] = sampleOctavesScaled(&s->depth, x, 0, z, 0, 0, 1);
    sampleBetaColumnOctaves(&s->minLimit, column + 2, x, z, 0, 0);
    sampleBetaColumnOctaves(&s->maxLimit, column + 4, x, z, 0, 0);
    sampleBetaColumnOctaves(&s->main, column + 6, x, z, 1, 0);
}

// Densities of levels 7 and 8 (positive is solid) from a column and the climate pair. The depth
// term picks an offset c and a factor f; each level's distance from c, times f, is subtracted from
// a blend of the two limits.
void betaColumnDensity(double densities[2], const double column[8], const double pair[2]) {
    const double t = pair[0], h = pair[1];
    double d = column[1] * 0.000125;
    // Negative depth folds to a smaller positive one, e.g. -1 becomes 0.3.
    if (d < 0) d = -d * 0.3;
    double c, f;
    // Below two thirds the climate plays no part. Example d = 0.5: c = -8.12 and f = 24, so level
    // 7 gets k = (7 - 8.12) * 24 = -26.9, which becomes -107.6 below.
    if (d < 0.6666666666666666) {
        c = -8.5 - (3 * d - 2) * 0.7589285714285714;
        f = 24;
    } else {
        // Beyond two thirds, c keeps falling until d = 1 and is constant after that. g grows with
        // the scale sample and with temperature times humidity through 1 - (1 - t*h)^4, and is
        // capped at 1. f then runs from 24 at g = 0 to 8 at g = 1, and negative g falls back to
        // 24.
        c = d <= 1 ? -8.5 - (3 * d - 2) * 0.53125 : -9.03125;
        double q = 1 - t * h;
        double q2 = q * q;
        double g = (256 + column[0]) * 0.001953125 * (1 - q2 * q2);
        if (g > 1) g = 1;
        f = g >= 0 ? (1 / (g + 0.5)) * 12 : 24;
    }
    for (int lvl = 0; lvl < 2; lvl++) {
        double k = (7 + lvl + c) * f;
        if (k < 0) k *= 4;
        double mainV = column[6 + lvl];
        // n goes from 0 at mainV = -10 to 1 at mainV = 10. Below that range the minLimit value
        // stays, and above it the maxLimit value is taken whole, so the blend never leaves the two
        // limits.
        double n = (mainV * 0.1 + 1) * 0.5;
        double lim = column[2 + lvl] * 0.001953125;
        if (n >= 0) {
            if (mainV <= 10)
                lim += n * (column[4 + lvl] * 0.001953125 - lim);
            else
                lim = column[4 + lvl] * 0.001953125;
        }
        densities[lvl] = lim - k;
    }
}

double betaSurfaceHeight(const BetaClimateNoise* climate, const BetaSurfaceNoise* surface, int32_t x, int32_t z) {
    double pair[2] = {0, 0};
    betaClimateAt(climate, pair, x, z);
    double column[8];
    sampleBetaSurfaceColumn(surface, column, x * 0.25, z * 0.25);
    double d[2];
    betaColumnDensity(d, column, pair);
    // Weights level 8 at 0.875 and halves the mix, so a mixed density of 0 gives exactly 63.
    return 63 + (0.875 * d[1] + 0.125 * d[0]) * 0.5;
}

namespace {

// Indexed by (cell & 3) + corner side, so five entries cover both corners of every cell in a
// 16-block group. Example: cell 5 is in group 1 at position 1, so its sides read entries 1 and 2,
// giving x 20 and 23.
const int kClimateOffsets[5] = {1, 4, 7, 10, 13};

}  // namespace

// Fills rows along x, out[i + j * sx], by one of three paths. Without surface noise, only the
// climate is read. At scale 4 and up, one column is sampled per cell centre. At block scale,
// columns are sampled only at 4-block corners and interpolated. Empty sizes write nothing, and
// every path returns 0.
int32_t fillBetaBiomes(const BetaClimateNoise* climate, const BetaSurfaceNoise* surface, int32_t* out,
                       ScaledRange r) {
    if (r.sx <= 0 || r.sz <= 0) return 0;
    const int64_t s = r.scale;
    if (!surface) {
        for (int64_t j = 0; j < r.sz; j++)
            for (int64_t i = 0; i < r.sx; i++) {
                double pair[2];
                // Scaled positions use the cell centre, e.g. scale 4, r.x = 3, i = 0 gives block
                // 14; scale 1 or below uses the block itself.
                int64_t bx = s <= 1 ? int64_t(r.x) + i : s * (int64_t(r.x) + i) + s / 2;
                int64_t bz = s <= 1 ? int64_t(r.z) + j : s * (int64_t(r.z) + j) + s / 2;
                out[i + j * r.sx] = betaClimateAt(climate, pair, int32_t(bx), int32_t(bz));
            }
        return 0;
    }
    if (s >= 4) {
        // The column is built inline so the cap can reach the 3-D sets. The cap drops finer
        // octaves as the scale grows: scale 4 keeps lacunarity up to 1.
        const double cap = 4.0 / double(s);
        for (int64_t j = 0; j < r.sz; j++) {
            for (int64_t i = 0; i < r.sx; i++) {
                int64_t bx = s * (int64_t(r.x) + i) + s / 2;
                int64_t bz = s * (int64_t(r.z) + j) + s / 2;
                double pair[2] = {0, 0};
                int32_t id = betaClimateAt(climate, pair, int32_t(bx), int32_t(bz));
                double col[8];
                double cx = double(bx) * 0.25, cz = double(bz) * 0.25;
                col[0] = sampleOctavesScaled(&surface->scale, cx, 0, cz, 0, 0, 1);
                col[1] = sampleOctavesScaled(&surface->depth, cx, 0, cz, 0, 0, 1);
                sampleBetaColumnOctaves(&surface->minLimit, col + 2, cx, cz, 0, cap);
                sampleBetaColumnOctaves(&surface->maxLimit, col + 4, cx, cz, 0, cap);
                sampleBetaColumnOctaves(&surface->main, col + 6, cx, cz, 1, cap);
                double d[2];
                betaColumnDensity(d, col, pair);
                // Same 1:7 mix as betaSurfaceHeight. At or below zero the biome becomes sea,
                // frozen when temperature is under 0.5.
                if (0.125 * d[0] + 0.875 * d[1] <= 0) id = pair[0] < 0.5 ? frozen_ocean : ocean;
                out[i + j * r.sx] = id;
            }
        }
        return 0;
    }

    // Block scale with the sea test: cells of 4 x 4 blocks, corner columns cached
    // along the shorter axis in aligned room directly behind the result.
    const int64_t n = int64_t(r.sx) * r.sz;
    // Floor division keeps negative edges right: r.x = -5, sx = 10 spans blocks -5..4, which is
    // cells -2..1, so ncx = 4.
    const int64_t cx0 = floorDiv(r.x, 4), cz0 = floorDiv(r.z, 4);
    const int64_t cx1 = floorDiv(int64_t(r.x) + r.sx - 1, 4), cz1 = floorDiv(int64_t(r.z) + r.sz - 1, 4);
    const int64_t ncx = cx1 - cx0 + 1, ncz = cz1 - cz0 + 1;
    // Lines run along the shorter side to keep each cached line short; a line holds one more
    // corner than it has cells, 8 doubles per corner.
    const bool rowsAlongX = ncx <= ncz;  // cache lines of corners along x, advancing in z
    const int64_t lineLen = (rowsAlongX ? ncx : ncz) + 1;
    // Two lines of corner records sit right after the n output ints, rounded up to double
    // alignment.
    uintptr_t base = reinterpret_cast<uintptr_t>(out + n);
    base = (base + alignof(double) - 1) & ~uintptr_t(alignof(double) - 1);
    double* cache = reinterpret_cast<double*>(base);
    int64_t cachedLine[2] = {INT64_MIN, INT64_MIN};

    auto lineRecords = [&](int64_t line) -> double* {
        for (int k = 0; k < 2; k++)
            if (cachedLine[k] == line) return cache + k * lineLen * 8;
        int slot = (cachedLine[0] == line - 1) ? 1 : 0;
        double* recs = cache + slot * lineLen * 8;
        for (int64_t k = 0; k < lineLen; k++) {
            double ccx = rowsAlongX ? double(cx0 + k) : double(line);
            double ccz = rowsAlongX ? double(line) : double(cz0 + k);
            sampleBetaSurfaceColumn(surface, recs + k * 8, ccx, ccz);
        }
        cachedLine[slot] = line;
        return recs;
    };
    auto corner = [&](int64_t ccx, int64_t ccz) -> const double* {
        if (rowsAlongX) return lineRecords(ccz) + (ccx - cx0) * 8;
        return lineRecords(ccx) + (ccz - cz0) * 8;
    };

    const int64_t outerCount = rowsAlongX ? ncz : ncx;
    const int64_t innerCount = rowsAlongX ? ncx : ncz;
    for (int64_t a = 0; a < outerCount; a++) {
        for (int64_t b = 0; b < innerCount; b++) {
            int64_t cx = rowsAlongX ? cx0 + b : cx0 + a;
            int64_t cz = rowsAlongX ? cz0 + a : cz0 + b;
            double v[2][2];
            // The climate for each corner comes from a point that kClimateOffsets picks inside the
            // cell's 16-block group, not from the corner itself.
            for (int dz = 0; dz < 2; dz++) {
                for (int dx = 0; dx < 2; dx++) {
                    int64_t chunkX = cx >> 2, chunkZ = cz >> 2;
                    int64_t px = 16 * chunkX + kClimateOffsets[(cx & 3) + dx];
                    int64_t pz = 16 * chunkZ + kClimateOffsets[(cz & 3) + dz];
                    double pair[2] = {0, 0};
                    betaClimateAt(climate, pair, int32_t(px), int32_t(pz));
                    double d[2];
                    betaColumnDensity(d, corner(cx + dx, cz + dz), pair);
                    // Equal to 0.125 * d[0] + 0.875 * d[1], the mix the other paths use.
                    v[dx][dz] = d[0] + (d[1] - d[0]) * 0.875;
                }
            }
            // Edge cells reach past the request, so their blocks outside it are skipped.
            for (int64_t bz = 4 * cz; bz < 4 * cz + 4; bz++) {
                if (bz < r.z || bz >= int64_t(r.z) + r.sz) continue;
                for (int64_t bx = 4 * cx; bx < 4 * cx + 4; bx++) {
                    if (bx < r.x || bx >= int64_t(r.x) + r.sx) continue;
                    double pair[2] = {0, 0};
                    int32_t id = betaClimateAt(climate, pair, int32_t(bx), int32_t(bz));
                    // Bilinear weights from the position inside the cell; & 3 keeps negative
                    // blocks right, e.g. -1 gives fx = 0.75.
                    double fz = double(bz & 3) * 0.25, fx = double(bx & 3) * 0.25;
                    double ea = noiseLerp(fz, v[0][0], v[0][1]);
                    double eb = noiseLerp(fz, v[1][0], v[1][1]);
                    double val = noiseLerp(fx, ea, eb);
                    if (val <= 0) id = pair[0] < 0.5 ? frozen_ocean : ocean;
                    out[(bx - r.x) + (bz - r.z) * r.sx] = id;
                }
            }
        }
    }
    return 0;
}
