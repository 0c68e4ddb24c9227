/*
 * Estimates one surface height per 1:4 cell over a width×height grid, with the optional biome id
 * of each cell, and picks the method by dimension and generator version. Climate versions read the
 * shift parameter from the climate sampler. The earliest versions query a beta surface model at
 * each cell's block centre. The layered versions blend biome depth and scale over a 5×5 window,
 * then search the 3-D surface noise for the level where density turns negative. The kernel()
 * weights, LegacyColumn and legacyHeight serve only that layered path.
 */
#include "surface_heights.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "biomes.h"
#include "report.h"

namespace {

// Distance weights for the 5×5 biome blend, indexed [j+2][i+2]: w = 10/sqrt(i²+j²+0.2). The centre
// gets about 22.36, the side neighbour (1,0) about 9.13 and the corner (2,2) about 3.49.
struct Kernel {
    float w[5][5];
    Kernel() {
        for (int j = -2; j <= 2; j++)
            for (int i = -2; i <= 2; i++) {
                float d = float(i * i + j * j) + 0.2f;
                w[j + 2][i + 2] = 10.0f / std::sqrt(d);
            }
    }
};

// A function-local static, so C++ builds the table once, even with concurrent first callers; every
// caller shares that one instance.
const Kernel& kernel() {
    static const Kernel k;
    return k;
}

// Level density of the legacy terrain at cell (X, Z).
struct LegacyColumn {
    const SurfaceHeightNoise* noise;
    int32_t X, Z;
    double r, depth, scale;
    // The linear part, (r − level/16 + depth + 0.53125)·scale, is quadrupled when positive and
    // falls by scale/16 per level; the cell's 3-D noise is then added.
    double at(int level) const {
        double g = (r - (2.0 * level) * 0.03125 + (depth + 0.53125)) * scale;
        if (g > 0) g *= 4;
        return g + sampleSurfaceNoise(noise, X, level, Z);
    }
};

// Keeps a bracket within levels 0..32: lo is the highest level seen with density ≥ 0 and hi the
// lowest seen below 0. It starts at level 8 and samples s and s+1 each round, then moves s by a
// secant step. The guard caps the search at 64 rounds.
float legacyHeight(const LegacyColumn& col) {
    int lo = 0, hi = 32;
    double dlo = 0, dhi = 0;
    int s = 8;
    for (int guard = 0; hi - lo > 1 && guard < 64; guard++) {
        double g0 = col.at(s), g1 = col.at(s + 1);
        const int levels[2] = {s, s + 1};
        const double values[2] = {g0, g1};
        for (int k = 0; k < 2; k++) {
            double g = values[k];
            // A NaN sample never moves the bracket.
            if (std::isnan(g)) continue;
            if (g >= 0 && levels[k] > lo) {
                lo = levels[k];
                dlo = g;
            } else if (g < 0 && levels[k] < hi) {
                hi = levels[k];
                dhi = g;
            }
        }
        // q is where the line through (s, g0) and (s+1, g1) crosses zero, counted in levels from
        // s. For g0 = 0.6 and g1 = 0.2, q = 1.5, which is rounded away from zero to 2, so s
        // advances by 2. An infinite or NaN q steps by 1; magnitudes of 2^52 or more are already
        // whole.
        double q = g0 / (g0 - g1);
        double step;
        if (!std::isfinite(q))
            step = 1;
        else if (std::fabs(q) >= 4503599627370496.0)
            step = q;
        else
            step = q > 0 ? std::ceil(q) : std::floor(q);
        double next = double(s) + step;
        // The clamp keeps s strictly inside the bracket so each round samples new levels; when hi
        // − lo is 2 it forces s = lo + 1.
        if (next <= lo) next = lo + 1;
        if (next >= hi) next = hi - 1;
        s = int(next);
    }
    // Interpolates linearly between the bracket's densities and scales by 8 blocks per level. For
    // lo = 10, dlo = 0.3, hi = 11 and dhi = −0.1 the result is (10 + 0.75)·8 = 86.
    return float((lo + dlo / (dlo - dhi)) * 8.0);
}

}  // namespace

int32_t approxSurfaceHeights(float* heights, int32_t* ids, const BiomeGenerator* g, const SurfaceHeightNoise* noise,
                             int32_t x, int32_t z, int32_t width, int32_t height) {
    // The nether and End return before the size checks below; the nether writes nothing.
    if (g->dimension == ZD_DIM_NETHER) return 127;
    if (g->dimension == ZD_DIM_END) {
        if (g->version < 12) return 1;
        return endSurfaceHeights(heights, &g->end, noise, x, z, width, height, 4, 0);
    }
    // An empty grid writes nothing. The product is formed in 64 bits, so it cannot overflow before
    // the comparison.
    if (width <= 0 || height <= 0) return 0;
    if (int64_t(width) * height > ZD_MAX_BUFFER_ENTRIES) {
        zdReportError("approxSurfaceHeights(): request too large");
        return ZD_ERR_RANGE;
    }
    if (g->version >= 22) {
        const BiomeNoise* bn = &g->climate;
        // Only a climate noise seeded for every parameter (−1) or for the shift parameter alone
        // yields the shift value read below.
        if (bn->selector != -1 && bn->selector != ZD_CLIMATE_SHIFT) return 1;
        for (int64_t j = 0; j < height; j++)
            for (int64_t i = 0; i < width; i++) {
                int64_t sample[6] = {0, 0, 0, 0, 0, 0};
                const int32_t id =
                    sampleClimate(bn, sample, int32_t(x + i), 0, int32_t(z + j), nullptr, ids ? 0 : ZD_SAMPLE_NO_BIOME);
                heights[j * width + i] = float(double(sample[ZD_CLIMATE_SHIFT]) * 0.013157894736842105);
                if (ids) ids[j * width + i] = id;
            }
        return 0;
    }
    if (g->version <= 1) {
        // The beta noise record lives on the heap only for this call and is freed before
        // returning. Each cell is sampled at block 4·x+2, the centre of its 4-block span.
        BetaSurfaceNoise* surface = static_cast<BetaSurfaceNoise*>(std::malloc(sizeof(BetaSurfaceNoise)));
        if (!surface) {
            zdReportError("approxSurfaceHeights(): out of memory");
            return ZD_ERR_NOMEM;
        }
        initBetaSurfaceNoise(surface, uint64_t(g->seed));
        for (int64_t j = 0; j < height; j++)
            for (int64_t i = 0; i < width; i++)
                heights[j * width + i] = float(betaSurfaceHeight(&g->beta, surface, int32_t(4 * (x + i) + 2),
                                                                 int32_t(4 * (z + j) + 2)));
        std::free(surface);
        return 0;
    }
    if (!noise) return 1;

    // Layered versions: biome-weighted depth and scale, then a root search on the 3-D noise.
    const int64_t bw = int64_t(width) + 5, bh = int64_t(height) + 5;
    // The biome map starts at x−2, z−2 and is width+5 by height+5, so every 5×5 window around a
    // requested cell fits and cell (i, j) sits at buffer (i+2, j+2). With no cache size the buffer
    // stays null, and every id then reads as 0; with no 1:4 layer it stays all zeros.
    int64_t size = getMinCacheSize(g, 4, int32_t(bw), 1, int32_t(bh));
    int32_t* biomes = nullptr;
    if (size > 0) {
        biomes = static_cast<int32_t*>(std::calloc(size_t(size), sizeof(int32_t)));
        if (!biomes) {
            zdReportError("approxSurfaceHeights(): out of memory");
            return ZD_ERR_NOMEM;
        }
        const BiomeLayer* entry = g->layerStack.entry4;
        if (entry) {
            std::memset(biomes, 0, size_t(bw * bh) * sizeof(int32_t));
            int32_t err = entry->getMap(entry, biomes, x - 2, z - 2, int32_t(bw), int32_t(bh));
            if (err) {
                std::free(biomes);
                return err;
            }
        }
    }
    // Rows have stride bw.
    auto biomeAt = [&](int64_t a, int64_t b) { return biomes ? biomes[b * bw + a] : 0; };
    const Kernel& k = kernel();
    for (int64_t j = 0; j < height; j++) {
        for (int64_t i = 0; i < width; i++) {
            int32_t c = biomeAt(i + 2, j + 2);
            // The centre biome's depth is the reference: any neighbour deeper than it counts half.
            double depth0 = 0;
            biomeDepthScale(c, &depth0, nullptr, nullptr);
            double sumD = 0, sumW = 0, sumS = 0;
            for (int jj = 0; jj < 5; jj++) {
                for (int ii = 0; ii < 5; ii++) {
                    double d = 0, s = 0;
                    biomeDepthScale(biomeAt(i + ii, j + jj), &d, &s, nullptr);
                    // Each weight is the kernel weight divided by d+2 and rounded to float.
                    float weight = float(double(k.w[jj][ii]) / (d + 2));
                    if (d > depth0) weight = weight / 2.0f;
                    sumD += d * weight;
                    sumW += weight;
                    sumS += s * weight;
                }
            }
            LegacyColumn col;
            col.noise = noise;
            col.X = int32_t(x + i);
            col.Z = int32_t(z + j);
            // The weighted means become the column depth and scale that LegacyColumn::at uses.
            col.depth = (sumD / sumW * 4 - 1) * 0.033203125;
            col.scale = 96 / (sumS / sumW * 0.9 + 0.1);
            // Low-frequency depth noise at 200× cell coordinates. A negative result is negated and
            // multiplied by 0.3, so n is non-negative going into the branch.
            double n = sampleOctavesScaled(&noise->depth, double(col.X) * 200, 10, double(col.Z) * 200, 1.0, 0, 1) *
                       8.191875;
            if (n < 0) n *= -0.3;
            double r;
            // Above 1, r takes a fixed value. Otherwise r = (3n−2)·0.265625, scaled by a factor
            // chosen by its sign: n = 0.5 gives −0.1328125·0.0357… ≈ −0.00474.
            if (n > 1) {
                r = 0.006640625000000001;
            } else {
                r = (n * 3 - 2) * 0.265625;
                r *= r < 0 ? 0.03571428571428571 : 0.025;
            }
            col.r = r;
            heights[j * width + i] = legacyHeight(col);
            // ids receive the centre biome of the cell, not a blend.
            if (ids) ids[j * width + i] = c;
        }
    }
    // Freeing a null pointer does nothing, so the path with no biome buffer also ends here.
    std::free(biomes);
    return 0;
}
