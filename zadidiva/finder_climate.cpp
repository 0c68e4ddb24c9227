// Range search over one climate noise, and the climate limits of biomes.
#include "finder_climate.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "biomes.h"
#include "report.h"

namespace {

// Keeps a floor from landing one step high when its argument is an exact integer, as in the grid
// step and the descent spacing below.
constexpr double kEps = 0x1.0p-23;

// The noise at cell (x + i, z + j), level 0, without its scaling.
double noiseAt(const DualOctaveNoise* noise, int32_t x, int32_t z, int64_t i, int64_t j) {
    // The sum is taken in 64 bits, so x + i past INT32_MAX does not overflow before it becomes a
    // double.
    return sampleDualOctave(noise, double(int64_t(x) + i), 0.0, double(int64_t(z) + j));
}

// Hands the visitor absolute cell coordinates, from the rectangle origin plus the offset.
int32_t visitCell(ClimateVisitFn visit, void* data, int32_t x, int32_t z, int64_t i, int64_t j, double value) {
    return visit(data, int32_t(int64_t(x) + i), int32_t(int64_t(z) + j), value);
}

// Tables above this many grid points would take longer to search than anyone
// waits, so they are refused like a failed allocation.
constexpr uint64_t kMaxSkipTable = uint64_t(1) << 31;

struct Rect {
    const DualOctaveNoise* noise;
    int32_t x, z, w, h;
};

// One pass over the grid of step q: each point not yet ruled out is sampled
// and either descended from or used to rule out the square around it.
// sign 1 searches the minimum, -1 the maximum. Answers the visitor's stop or 0.
int32_t gridPass(const Rect& r, int sign, double* bound, double* other, double change, int64_t q,
                 int64_t rows, int64_t cols, uint8_t* skip, void* data, ClimateVisitFn visit) {
    // The table has (rows + 1) x (cols + 1) points and is shared by the minimum and maximum
    // passes, so each pass clears what the other one marked.
    std::memset(skip, 0, size_t((rows + 1) * (cols + 1)));
    // Passed to climateDescent. With sign 1 the descent lowers 10000 x noise, and with -1 it
    // lowers the negation, which raises the value.
    const double factor = sign * 10000.0;
    for (int64_t row = 0; row <= rows; row++) {
        for (int64_t col = 0; col <= cols; col++) {
            if (skip[row * (cols + 1) + col]) continue;
            // The last grid point is clamped onto the far edge. With w 10 and q 4, cols is 3 and
            // the columns sample i = 0, 4, 8, 9.
            const int64_t i = std::min<int64_t>(col * q, r.w - 1), j = std::min<int64_t>(row * q, r.h - 1);
            const double value = 10000.0 * noiseAt(r.noise, r.x, r.z, i, j);
            if (visit) {
                const int32_t stop = visitCell(visit, data, r.x, r.z, i, j, value);
                if (stop) return stop;
            }
            // During the minimum pass, each sampled value can also raise the maximum, since any
            // value actually met bounds it from below.
            if (other) {
                if (sign > 0 ? value > *other : value < *other) *other = value;
            }
            // d is the gap to the best bound so far, in units of change / 1.5. With bound 100,
            // value 400 and change 200, d is 2.25, so no descent starts and a k of 2 is marked. A
            // d of 1 or less means the bound might be beaten nearby, so a descent starts instead.
            const double d = (sign > 0 ? value - *bound : *bound - value) * 1.5 / change;
            if (d <= 1) {
                // The descent may walk q cells from the point and takes at most 2q steps; d is
                // used as its jump factor.
                const double v = climateDescent(r.noise, factor, r.x, r.z, r.w, r.h, int32_t(i), int32_t(j),
                                                int32_t(q), int32_t(2 * q), d, data, visit);
                if (!std::isnan(v)) {
                    // climateDescent answers factor x noise, which is the negated value in the
                    // maximum pass; hence -v is compared there.
                    if (sign > 0 && v < *bound) *bound = v;
                    if (sign < 0 && -v > *bound) *bound = -v;
                }
                continue;
            }
            // The value cannot reach the bound anywhere within k steps of q.
            const int64_t k = d < double(rows + cols + 2) ? int64_t(d) : rows + cols + 2;
            // Rows above the current one are already visited, so marking starts at this row and at
            // the columns around this one.
            const int64_t rowEnd = std::min(row + k, rows);
            const int64_t colBegin = std::max<int64_t>(col - k + 1, 0), colEnd = std::min(col + k, cols);
            for (int64_t fr = row; fr < rowEnd; fr++)
                for (int64_t fc = colBegin; fc < colEnd; fc++) skip[fr * (cols + 1) + fc] = 1;
        }
    }
    return 0;
}

}  // namespace

// Coordinate descent: each step tries an x move and then a z move. Each axis keeps its last
// successful direction and tries it first. A steep drop may take a longer stride. When both axes
// are stuck, the first lower diagonal neighbour is taken. The walk ends at a point with no lower
// neighbour, after maxSteps steps, or once it is more than maxRadius from the start on either
// axis.
double climateDescent(const DualOctaveNoise* noise, double factor, int32_t x, int32_t z, int32_t w, int32_t h,
                      int32_t i0, int32_t j0, int32_t maxRadius, int32_t maxSteps, double jumpFactor, void* data,
                      ClimateVisitFn visit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The visitor receives v with the factor's sign removed, so a maximising descent (negative
    // factor) still reports 10000 x noise.
    const double sign = factor < 0 ? -1.0 : 1.0;
    auto f = [&](int64_t i, int64_t j) { return factor * noiseAt(noise, x, z, i, j); };
    auto seen = [&](int64_t i, int64_t j, double v) {
        return visit && visitCell(visit, data, x, z, i, j, sign < 0 ? -v : v) != 0;
    };

    double v = f(i0, j0);
    int64_t i = i0, j = j0;
    int64_t dx = 0, dz = 0;
    // The start point is visited first; a refusal there gives NaN before any move.
    if (seen(i, j, v)) return nan;
    if (maxSteps <= 0) return v;

    // One step along an axis: pos is i or j, extent w or h, dir dx or dz.
    auto axisStep = [&](bool alongX, int64_t& pos, int64_t extent, int64_t& dir) -> int {
        // A direction of 0 means nothing has been learnt yet on this axis, so +1 is tried before
        // -1.
        if (dir == 0) dir = 1;
        auto at = [&](int64_t p) { return alongX ? f(p, j) : f(i, p); };
        for (int attempt = 0; attempt < 2; attempt++) {
            const int64_t step = attempt == 0 ? dir : -dir;
            const int64_t p = pos + step;
            if (p < 0 || p >= extent) continue;
            double nv = at(p);
            // Only a strictly lower neighbour is taken, and this test also rejects NaN.
            if (!(nv < v)) continue;
            // A success on the reverse attempt flips the remembered direction, so the next step
            // tries that way first.
            if (attempt == 1) dir = -dir;
            int64_t taken = p;
            // A long stride when the slope is steep; |jd| of 2^40 or more
            // lies outside any rectangle.
            const double jd = double(dir) * jumpFactor * (v - nv);
            // Strides shorter than 3 cells are not probed; the unit step stands.
            if (std::fabs(jd) >= 3 && std::fabs(jd) < 0x1.0p40) {
                const int64_t q = pos + int64_t(jd);
                if (q >= 0 && q < extent) {
                    const double jv = at(q);
                    if (jv < nv) {
                        nv = jv;
                        taken = q;
                    }
                }
            }
            v = nv;
            pos = taken;
            // The visitor sees the cell moved to; -1 tells the caller to answer NaN.
            return seen(i, j, v) ? -1 : 1;
        }
        // Neither neighbour on this axis is lower, so the next try on this axis starts again at
        // +1.
        dir = 0;
        return 0;
    };

    for (int32_t step = 0; step < maxSteps; step++) {
        const int movedX = axisStep(true, i, w, dx);
        if (movedX < 0) return nan;
        const int movedZ = axisStep(false, j, h, dz);
        if (movedZ < 0) return nan;
        // The diagonals are tried in a fixed order and the first lower one wins; its offsets
        // become both axis directions. If none is lower, v is a local minimum within the
        // rectangle.
        if (!movedX && !movedZ) {
            static const int kDiag[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
            bool moved = false;
            for (const auto& d : kDiag) {
                const int64_t ni = i + d[0], nj = j + d[1];
                if (ni < 0 || ni >= w || nj < 0 || nj >= h) continue;
                const double nv = f(ni, nj);
                if (nv < v) {
                    v = nv;
                    i = ni;
                    j = nj;
                    dx = d[0];
                    dz = d[1];
                    moved = true;
                    break;
                }
            }
            if (!moved) return v;
        } else if (movedX && !movedZ) {
            dz = 0;
        }
        // Distance is measured per axis from the start cell, as a square of half-side maxRadius.
        if (std::llabs(i - i0) > maxRadius || std::llabs(j - j0) > maxRadius) return v;
    }
    return v;
}

int32_t climateParamRange(const DualOctaveNoise* noise, double* min, double* max, int32_t x, int32_t z, int32_t w,
                          int32_t h, void* data, ClimateVisitFn visit) {
    // Bounds that are asked for but never improved stay at DBL_MAX / -DBL_MAX, for example when w
    // or h is 0.
    if (min) *min = DBL_MAX;
    if (max) *max = -DBL_MAX;
    double m = DBL_MAX, M = 0;
    // m and M are the smallest and largest lacunarity of the first octave set only; they set the
    // sampling density and the jump factor.
    for (int32_t k = 0; k < noise->octA.count; k++) {
        m = std::min(m, noise->octA.lattices[k].lacunarity);
        M = std::max(M, noise->octA.lattices[k].lacunarity);
    }

    // Small rectangles are sampled cell by cell. With M = 0.25 the limit is 1000 x 0.5 = 500
    // cells, so a 20 x 20 rectangle is read in full.
    if (double(w) * double(h) < 1000 * std::sqrt(M)) {
        if (!min && !max && !visit) return 0;
        for (int64_t j = 0; j < h; j++) {
            for (int64_t i = 0; i < w; i++) {
                const double value = 10000.0 * noiseAt(noise, x, z, i, j);
                if (visit) {
                    const int32_t stop = visitCell(visit, data, x, z, i, j, value);
                    if (stop) return stop;
                }
                if (min && value < *min) *min = value;
                if (max && value > *max) *max = value;
            }
        }
        return 0;
    }
    // A large rectangle with neither bound asked for answers 0 without visiting any cell.
    if (!min && !max) return 0;

    // The skip table is had before any sampling, so that a search too large
    // for it fails at once rather than after the coarse descents.
    const double tq = std::floor(1 / (3.75 * M + kEps));
    const int64_t t = int64_t(tq), q = t + 1;
    const int64_t cols = (t + w) / q, rows = (t + h) / q;
    uint8_t* skip = nullptr;
    if (w > 0 && h > 0) {
        // The count is formed in 64 bits and checked against the cap before malloc, so a huge
        // rectangle cannot wrap size_t.
        const uint64_t cells = uint64_t(rows + 1) * uint64_t(cols + 1);
        if (cells <= kMaxSkipTable) skip = static_cast<uint8_t*>(std::malloc(size_t(cells)));
        if (!skip) {
            zdReportError("climateParamRange: cannot allocate the skip table");
            return ZD_ERR_NOMEM;
        }
    }

    const Rect r{noise, x, z, w, h};
    if (w > 0 && h > 0) {
        // Coarse descents from a grid about half the finest wavelength apart.
        const double sd = std::floor(0.5 / m - kEps) + 1;
        const int64_t s = sd < double(INT32_MAX) ? int64_t(sd) : INT32_MAX;
        const int32_t s32 = int32_t(s);
        const double jump = 1.5 * M / m;
        for (int64_t j0 = 0; j0 < h; j0 += s) {
            for (int64_t i0 = 0; i0 < w; i0 += s) {
                if (min) {
                    // The factor 10000 finds minima directly; -10000 finds maxima, whose answer is
                    // negated back below.
                    const double v = climateDescent(noise, 10000, x, z, w, h, int32_t(i0), int32_t(j0), s32, s32,
                                                    jump, data, visit);
                    if (!std::isnan(v) && v < *min) *min = v;
                }
                if (max) {
                    const double v = climateDescent(noise, -10000, x, z, w, h, int32_t(i0), int32_t(j0), s32, s32,
                                                    jump, data, visit);
                    if (!std::isnan(v) && -v > *max) *max = -v;
                }
            }
        }
    }

    // The most the scaled value can change over q cells.
    double b = 0;
    for (int32_t k = 0; k < noise->octA.count; k++) {
        const PerlinLattice& l = noise->octA.lattices[k];
        b += l.amplitude * std::min(l.lacunarity * double(q), 1.0);
    }
    for (int32_t k = 0; k < noise->octB.count; k++) {
        const PerlinLattice& l = noise->octB.lattices[k];
        const double lq = l.lacunarity * double(q);
        b += l.amplitude * (lq > 0.9821958456973293 ? 1.0 : lq * 1.0181268882175227);
    }
    const double change = std::fabs(noise->amplitude * 10000 * b);

    int32_t result = 0;
    // The minimum pass runs first and also raises max. The maximum pass runs only if no visitor
    // stop came first, and it reuses the already raised max as its bound.
    if (skip && min) result = gridPass(r, 1, min, max, change, q, rows, cols, skip, data, visit);
    if (skip && max && !result) result = gridPass(r, -1, max, nullptr, change, q, rows, cols, skip, data, visit);
    std::free(skip);
    return result;
}

// ---- climate limits ----

namespace {

// Marks an open side of an interval.
constexpr int32_t L = INT32_MIN, H = INT32_MAX;

// limits holds six (lower, upper) pairs in the order given by biomeClimateLimits.
struct LimitRow {
    int32_t id;
    int32_t limits[12];
};

// Each table ends with id -1, the sentinel findRow stops at.
const LimitRow kBase[] = {
    {ocean, {-1500, 2000, L, H, -4550, -1900, L, H, L, H, L, H}},
    {plains, {-4500, 5500, L, 1000, -1900, H, L, H, L, H, L, H}},
    {desert, {5500, H, L, H, -1900, H, L, H, L, H, L, H}},
    {mountains, {L, 2000, L, 1000, -1899, H, 4500, 5500, L, H, L, H}},
    {forest, {-4500, 5500, -1000, 3000, -1900, H, L, H, L, H, L, H}},
    {taiga, {L, -1500, 1000, H, -1900, H, L, H, L, H, L, H}},
    {swamp, {-4500, H, L, H, -1100, H, 5500, H, L, H, L, H}},
    {river, {-4500, H, L, H, -1900, H, L, H, L, H, -500, 500}},
    {frozen_ocean, {L, -4501, L, H, -4550, -1900, L, H, L, H, L, H}},
    {frozen_river, {L, -4501, L, H, -1900, H, L, H, L, H, -500, 500}},
    {snowy_tundra, {L, -4500, L, 1000, -1900, H, L, H, L, H, L, H}},
    {mushroom_fields, {L, H, L, H, L, -10500, L, H, L, H, L, H}},
    {beach, {-4500, 5500, L, H, -1900, -1100, -2225, H, L, H, L, 2666}},
    {jungle, {2000, 5500, 1000, H, -1900, H, L, H, L, H, L, H}},
    {jungle_edge, {2000, 5500, 1000, 3000, -1899, H, L, H, L, H, -500, H}},
    {deep_ocean, {-1500, 2000, L, H, -10500, -4551, L, H, L, H, L, H}},
    {stone_shore, {L, H, L, H, -1900, -1100, L, -2225, L, H, L, H}},
    {snowy_beach, {L, -4500, L, H, -1900, -1100, -2225, H, L, H, L, 2666}},
    {birch_forest, {-1500, 2000, 1000, 3000, -1900, H, L, H, L, H, L, H}},
    {dark_forest, {-1500, 2000, 3000, H, -1900, H, L, H, L, H, L, H}},
    {snowy_taiga, {L, -4500, -1000, H, -1900, H, L, H, L, H, L, H}},
    {giant_tree_taiga, {-4500, -1500, 3000, H, -1899, H, L, H, L, H, -500, H}},
    {wooded_mountains, {L, 2000, 1000, H, -1899, H, 4500, 5500, L, H, L, H}},
    {savanna, {2000, 5500, L, -1000, -1900, H, L, H, L, H, L, H}},
    {savanna_plateau, {2000, 5500, L, -1000, -1100, H, L, 500, L, H, L, H}},
    {badlands, {5500, H, L, 1000, -1899, H, L, 500, L, H, L, H}},
    {wooded_badlands_plateau, {5500, H, 1000, H, -1899, H, L, 500, L, H, L, H}},
    {warm_ocean, {5500, H, L, H, -10500, -1900, L, H, L, H, L, H}},
    {lukewarm_ocean, {2001, 5500, L, H, -4550, -1900, L, H, L, H, L, H}},
    {cold_ocean, {-4500, -1501, L, H, -4550, -1900, L, H, L, H, L, H}},
    {deep_lukewarm_ocean, {2001, 5500, L, H, -10500, -4551, L, H, L, H, L, H}},
    {deep_cold_ocean, {-4500, -1501, L, H, -10500, -4551, L, H, L, H, L, H}},
    {deep_frozen_ocean, {L, -4501, L, H, -10500, -4551, L, H, L, H, L, H}},
    {sunflower_plains, {-1500, 2000, L, -3500, -1899, H, L, H, L, H, -500, H}},
    {gravelly_mountains, {L, -1500, L, -1000, -1899, H, 4500, 5500, L, H, L, H}},
    {flower_forest, {-1500, 2000, L, -3500, -1900, H, L, H, L, H, L, -500}},
    {ice_spikes, {L, -4500, L, -3500, -1899, H, L, H, L, H, -500, H}},
    {tall_birch_forest, {-1500, 2000, 1000, 3000, -1899, H, L, H, L, H, -500, H}},
    {giant_spruce_taiga, {-4500, -1500, 3000, H, -1900, H, L, H, L, H, L, -500}},
    {shattered_savanna, {-1500, H, L, 3000, -1899, 300, 4500, 5500, L, H, 501, H}},
    {eroded_badlands, {5500, H, L, -1000, -1899, H, L, 500, L, H, L, H}},
    {bamboo_jungle, {2000, 5500, 3000, H, -1899, H, L, H, L, H, -500, H}},
    {dripstone_caves, {L, H, L, 6999, 3001, H, L, H, 1000, 9500, L, H}},
    {lush_caves, {L, H, 2001, H, L, H, L, H, 1000, 9500, L, H}},
    {meadow, {-4500, 2000, L, 3000, 300, H, -7799, 500, L, H, L, H}},
    {grove, {L, 2000, -1000, H, -1899, H, L, -3750, L, H, L, H}},
    {snowy_slopes, {L, 2000, L, -1000, -1899, H, L, -3750, L, H, L, H}},
    {jagged_peaks, {L, 2000, L, H, -1899, H, L, -3750, L, H, -9333, -4001}},
    {frozen_peaks, {L, 2000, L, H, -1899, H, L, -3750, L, H, 4000, 9333}},
    {stony_peaks, {2000, 5500, L, H, -1899, H, L, -3750, L, H, -9333, 9333}},
    {-1, {}},
};

// "1.19" rows; of these only eroded_badlands, deep_dark and mangrove_swamp
// stay in later versions.
const LimitRow kFrom23[] = {
    {eroded_badlands, {5500, H, L, -1000, -1899, H, L, 500, L, H, -500, H}},
    {grove, {L, 2000, -1000, H, -1899, H, L, -3750, L, 10499, L, H}},
    {snowy_slopes, {L, 2000, L, -1000, -1899, H, L, -3750, L, 10499, L, H}},
    {jagged_peaks, {L, 2000, L, H, -1899, H, L, -3750, L, 10499, -9333, -4001}},
    {deep_dark, {L, H, L, H, L, H, L, 1818, 10500, H, L, H}},
    {mangrove_swamp, {2000, H, L, H, -1100, H, 5500, H, L, H, L, H}},
    {-1, {}},
};

// Overrides kBase and kFrom23 for version 25 and later.
const LimitRow kFrom25[] = {
    {swamp, {-4500, 2000, L, H, -1100, H, 5500, H, L, H, L, H}},
    {grove, {L, 2000, -1000, H, -1899, H, L, -3750, L, 10500, L, H}},
    {snowy_slopes, {L, 2000, L, -1000, -1899, H, L, -3750, L, 10500, L, H}},
    {jagged_peaks, {L, 2000, L, H, -1899, H, L, -3750, L, 10500, -9333, -4000}},
    {frozen_peaks, {L, 2000, L, H, -1899, H, L, -3750, L, 10500, 4000, 9333}},
    {stony_peaks, {2000, 5500, L, H, -1899, H, L, -3750, L, 10500, -9333, 9333}},
    {cherry_grove, {-4500, 2000, L, -1000, 300, H, -7799, 500, L, H, 2666, H}},
    {-1, {}},
};

// Single rows chosen by version in biomeClimateLimits rather than by table lookup.
const int32_t kPaleGarden28[12] = {-1500, 2000, 3000, H, 300, H, -7799, 500, L, H, 2666, H};
const int32_t kPaleGarden29[12] = {-1500, 2000, 3000, H, 300, H, -7799, 500, L, H, L, H};
const int32_t kSulfurCaves[12] = {L, H, L, H, L, H, L, H, 2000, 9000, L, -9500};
const int32_t kDappledForest[12] = {-4500, -1500, L, -3500, -1900, H, L, H, L, H, L, H};

// A linear scan to the sentinel row; null when the id has no row.
const int32_t* findRow(const LimitRow* rows, int32_t id) {
    for (; rows->id != -1; rows++)
        if (rows->id == id) return rows->limits;
    return nullptr;
}

}  // namespace

// Checked in priority order: the single-row biomes, then kFrom25 from version 25, then kFrom23,
// then kBase. For example, grove answers the kFrom23 row in version 24, the kFrom25 row in 26, and
// the kBase row in 22. From version 25, eroded_badlands still takes kFrom23, since that table has
// no row for it.
const int32_t* biomeClimateLimits(int32_t version, int32_t id) {
    if (version <= 21) return nullptr;
    if (version >= 35 && id == dappled_forest) return kDappledForest;
    if (version >= 34 && id == sulfur_caves) return kSulfurCaves;
    if (id == pale_garden) {
        if (version >= 29) return kPaleGarden29;
        if (version == 28) return kPaleGarden28;
    }
    if (version >= 25) {
        if (const int32_t* row = findRow(kFrom25, id)) return row;
    }
    if (version >= 23) {
        const bool always = id == eroded_badlands || id == deep_dark || id == mangrove_swamp;
        // In versions 23 and 24 every kFrom23 row applies; later, only the three ids above keep
        // theirs.
        if (always || version <= 24) {
            if (const int32_t* row = findRow(kFrom23, id)) return row;
        }
    }
    return findRow(kBase, id);
}

void biomesForClimateLimits(char flags[256], int32_t version, const int32_t limits[12]) {
    std::memset(flags, 0, 256);
    for (int32_t id = 0; id < 256; id++) {
        if (!biomeInOverworld(version, id)) continue;
        const int32_t* own = biomeClimateLimits(version, id);
        if (!own) continue;
        bool meets = true;
        for (int k = 0; k < 6 && meets; k++)
            meets = own[2 * k + 1] >= limits[2 * k] && limits[2 * k + 1] >= own[2 * k];
        flags[id] = meets ? 1 : 0;
    }
}
