#include "end.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "biomes.h"
#include "floor_div.h"
#include "report.h"
#include "voronoi.h"

void seedEndNoise(EndIslandNoise* noise, int32_t version, uint64_t seed) {
    LcgRandom r = lcgSetSeed(seed);
    lcgSkip(&r, 17292);
    latticeInit(&noise->lattice, &r);
    noise->version = version;
}

namespace {

// a^2 + b^2, saturated at INT64_MAX (no overflow for any input).
inline int64_t sumSquares(int64_t a, int64_t b) {
    const int64_t lim = int64_t(1) << 31;
    if (a <= -lim || a >= lim || b <= -lim || b >= lim) return INT64_MAX;
    return a * a + b * b;
}

// Island weight of a chunk: 0, or g^2 with g in 9..21.
inline uint32_t islandValue(const EndIslandNoise* noise, int64_t rx, int64_t rz) {
    if (!(sumSquares(rx, rz) > 4096)) return 0;
    if (!(simplexAt2D(&noise->lattice, double(rx), double(rz)) < -0.8999999761581421)) return 0;
    float ax = float(rx < 0 ? -rx : rx), az = float(rz < 0 ? -rz : rz);
    float p1 = ax * 3439.0f;
    float p2 = az * 147.0f;
    float sum = p1 + p2;
    uint32_t u = uint32_t(uint64_t(int64_t(sum)));
    uint32_t g = u % 13 + 9;
    return g * g;
}

const uint16_t kDist[26] = {625, 529, 441, 361, 289, 225, 169, 121, 81, 49, 25, 9, 1,
                            1,   9,   25,  49,  81,  121, 169, 225, 289, 361, 441, 529, 625};

inline int32_t overflowTest(int64_t a, int64_t b) {
    uint32_t v = uint32_t(uint64_t(a) * uint64_t(a) + uint64_t(b) * uint64_t(b));
    return int32_t(v);
}

}  // namespace

float endIslandHeight(const EndIslandNoise* noise, int32_t x, int32_t z, int32_t window) {
    if (window == 0) window = 12;
    int64_t sq = sumSquares(x, z);
    int64_t h = sq > (INT64_MAX >> 6) ? INT64_MAX : 64 * sq;
    int64_t cx = x / 2, cz = z / 2;
    int64_t ox = x % 2, oz = z % 2;
    for (int64_t m = -window; m <= window; m++) {
        for (int64_t n = -window; n <= window; n++) {
            uint32_t v = islandValue(noise, cx + n, cz + m);
            if (!v) continue;
            int64_t w = ((ox - 2 * n) * (ox - 2 * n) + (oz - 2 * m) * (oz - 2 * m)) * int64_t(v);
            if (w < h) h = w;
        }
    }
    float f = float(h);
    if (f > 40000.0f) return -100.0f;
    if (f < 399.99997f) return 80.0f;
    return 100.0f - std::sqrt(f);
}

int32_t mapEndChunkBiomes(const EndIslandNoise* noise, int32_t* out, int32_t chunkX, int32_t chunkZ, int32_t width,
                          int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    const int64_t tw = int64_t(width) + 26, th = int64_t(height) + 26;
    uint16_t* table = static_cast<uint16_t*>(std::malloc(size_t(tw * th) * sizeof(uint16_t)));
    if (!table) {
        zdReportError("mapEndChunkBiomes(): out of memory");
        return ZD_ERR_NOMEM;
    }
    const int64_t tx0 = int64_t(chunkX) - 12, tz0 = int64_t(chunkZ) - 12;
    for (int64_t j = 0; j < th; j++)
        for (int64_t i = 0; i < tw; i++) table[i + j * tw] = uint16_t(islandValue(noise, tx0 + i, tz0 + j));
    const int v = noise->version;
    for (int64_t j = 0; j < height; j++) {
        for (int64_t i = 0; i < width; i++) {
            int64_t hx = int64_t(chunkX) + i, hz = int64_t(chunkZ) + j;
            int32_t id;
            if (sumSquares(hx, hz) <= 4096) {
                id = the_end;
            } else if (v >= 17 && overflowTest(2 * hx + 1, 2 * hz + 1) < 0) {
                id = end_barrens;
            } else {
                int64_t px = 2 * hx + 1, pz = 2 * hz + 1;
                int64_t ccx = px / 2, ccz = pz / 2;
                int sx = px < 0 ? 1 : 0, sz = pz < 0 ? 1 : 0;
                uint32_t h = 14401;
                for (int m = 0; m < 25; m++) {
                    const uint16_t* row = &table[(ccz - 12 + m - tz0) * tw + (ccx - 12 - tx0)];
                    uint32_t dz = kDist[m + sz];
                    for (int n = 0; n < 25; n++) {
                        uint32_t val = row[n];
                        if (!val) continue;
                        uint32_t w = (uint32_t(kDist[n + sx]) + dz) * val;
                        if (w < h) h = w;
                    }
                }
                if (h < 3600)
                    id = end_highlands;
                else if (h < 10001)
                    id = end_midlands;
                else if (h < 14401)
                    id = end_barrens;
                else
                    id = small_end_islands;
            }
            out[i + j * width] = id;
        }
    }
    std::free(table);
    return 0;
}

int32_t mapEndCellBiomes(const EndIslandNoise* noise, int32_t* out, int32_t x, int32_t z, int32_t width,
                         int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    int64_t cx0 = x >> 2, cz0 = z >> 2;
    int64_t cw = ((int64_t(x) + width) >> 2) - cx0 + 1, ch = ((int64_t(z) + height) >> 2) - cz0 + 1;
    int32_t* chunks = static_cast<int32_t*>(std::malloc(size_t(cw * ch) * sizeof(int32_t)));
    if (!chunks) {
        zdReportError("mapEndCellBiomes(): out of memory");
        return ZD_ERR_NOMEM;
    }
    int32_t err = mapEndChunkBiomes(noise, chunks, int32_t(cx0), int32_t(cz0), int32_t(cw), int32_t(ch));
    if (err) {
        std::free(chunks);
        return err;
    }
    for (int64_t j = 0; j < height; j++)
        for (int64_t i = 0; i < width; i++)
            out[i + j * width] = chunks[(((int64_t(z) + j) >> 2) - cz0) * cw + (((int64_t(x) + i) >> 2) - cx0)];
    std::free(chunks);
    return 0;
}

int32_t fillEndBiomes(const EndIslandNoise* noise, int32_t* out, ScaledRange r, int32_t version,
                      uint64_t zoomSeedHash) {
    if (version < 3) return 1;
    const int64_t sy = r.sy > 0 ? r.sy : 1;
    const int64_t plane = int64_t(r.sx) * r.sz;
    const int64_t n = plane * sy;
    if (version < 12) {
        for (int64_t k = 0; k < n; k++) out[k] = the_end;
        return 0;
    }
    int32_t err = 0;
    if (r.scale == 1) {
        int64_t x4 = (int64_t(r.x) - 2) >> 2, z4 = (int64_t(r.z) - 2) >> 2;
        int64_t sx4 = ((int64_t(r.x) + r.sx - 2) >> 2) - x4 + 2;
        int64_t sz4 = ((int64_t(r.z) + r.sz - 2) >> 2) - z4 + 2;
        err = mapEndCellBiomes(noise, out, int32_t(x4), int32_t(z4), int32_t(sx4), int32_t(sz4));
        if (err) return err;
        if (version >= 18) {
            int32_t* src = out + n;
            std::memmove(src, out, size_t(sx4 * sz4) * sizeof(int32_t));
            for (int64_t k = 0; k < sy; k++)
                voronoiZoom3D(zoomSeedHash, out + k * plane, src, r.x, r.z, r.sx, r.sz, int32_t(r.y + k),
                              int32_t(x4), int32_t(z4), int32_t(sx4), int32_t(sz4));
            return 0;
        }
        BiomeLayer zoom;
        std::memset(&zoom, 0, sizeof zoom);
        zoom.startSalt = 0x86bab6d7626f4bd8ULL;
        err = mapVoronoiSalted(&zoom, out, r.x, r.z, r.sx, r.sz);
        if (err) return err;
    } else if (r.scale == 4) {
        err = mapEndCellBiomes(noise, out, r.x, r.z, r.sx, r.sz);
        if (err) return err;
    } else if (r.scale == 16) {
        err = mapEndChunkBiomes(noise, out, r.x, r.z, r.sx, r.sz);
        if (err) return err;
    } else {
        float f = float(r.scale * 0.125);
        for (int64_t j = 0; j < r.sz; j++) {
            int64_t m = int64_t(float(int64_t(r.z) + j) * f);
            for (int64_t i = 0; i < r.sx; i++) {
                int64_t q = int64_t(float(int64_t(r.x) + i) * f);
                int32_t id;
                if (sumSquares(q, m) <= 16384) {
                    id = the_end;
                } else if (version >= 17 && overflowTest(q, m) < 0) {
                    id = end_barrens;
                } else {
                    float e = endIslandHeight(noise, int32_t(q), int32_t(m), 4);
                    if (e > 40)
                        id = end_highlands;
                    else if (e >= 0)
                        id = end_midlands;
                    else if (e >= -20)
                        id = end_barrens;
                    else
                        id = small_end_islands;
                }
                out[i + j * r.sx] = id;
            }
        }
    }
    for (int64_t k = 1; k < sy; k++) std::memcpy(out + k * plane, out, size_t(plane) * sizeof(int32_t));
    return 0;
}

// ---------------------------------------------------------------- terrain

namespace {

double bottomFactor(int y) {
    if (y <= 1) return 0.0;
    if (y <= 7) return (y - 1) / 7.0;
    return 1.0;
}

double topFactor(int y) {
    if (y <= 14) return 1.0;
    return (78 - y) / 64.0;
}

}  // namespace

namespace {

// The density column of endDensityColumn, with the island height of the column given or
// computed by `islandHeight(x, z)`.
template <class IslandHeight>
void densityColumn(double* column, const SurfaceHeightNoise* surfaceNoise, const EndIslandNoise* noise, int32_t x,
                   int32_t z, int32_t levelMin, int32_t levelMax, IslandHeight islandHeight) {
    if (noise->version >= 17 && overflowTest(x, z) < 0) {
        for (int32_t y = levelMin; y <= levelMax; y++) column[y - levelMin] = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    double depth = double(islandHeight(x, z) - 8.0f) + 3000;
    for (int32_t y = levelMin; y <= levelMax; y++) {
        double a = bottomFactor(y);
        if (a == 0) {
            column[y - levelMin] = -30;
            continue;
        }
        double nv = sampleSurfaceNoiseCell(surfaceNoise, x, y, z, -128, 128);
        column[y - levelMin] = ((nv + depth) * topFactor(y) - 2970) * a - 30;
    }
}

}  // namespace

void endDensityColumn(double* column, const SurfaceHeightNoise* surfaceNoise, const EndIslandNoise* noise,
                      int32_t x, int32_t z, int32_t levelMin, int32_t levelMax) {
    densityColumn(column, surfaceNoise, noise, x, z, levelMin, levelMax,
                  [noise](int32_t cx, int32_t cz) { return endIslandHeight(noise, cx, cz, 0); });
}

void endDensityColumnFull(double* column, const SurfaceHeightNoise* surfaceNoise, const EndIslandNoise* noise,
                          int32_t x, int32_t z) {
    endDensityColumn(column, surfaceNoise, noise, x, z, 0, 32);
}

int32_t topSolidFromColumns(const double* c00, const double* c01, const double* c10, const double* c11,
                            int32_t levelMin, int32_t levelMax, int32_t b, double fx, double fz) {
    if (levelMax - 1 < levelMin || b < 1) return 0;
    for (int32_t j = levelMax - 1; j >= levelMin; j--) {
        int32_t k = j - levelMin;
        for (int32_t n = b - 1; n >= 0; n--) {
            double u = n * (1.0 / b);
            double v00 = c00[k] + u * (c00[k + 1] - c00[k]);
            double v01 = c01[k] + u * (c01[k + 1] - c01[k]);
            double v10 = c10[k] + u * (c10[k + 1] - c10[k]);
            double v11 = c11[k] + u * (c11[k + 1] - c11[k]);
            double p = noiseLerp(fx, v00, v10);
            double q = noiseLerp(fx, v01, v11);
            double v = noiseLerp(fz, p, q);
            if (v > 0) return n + b * j;
        }
    }
    return 0;
}

int32_t topSolidFromEndColumns(const double* c00, const double* c01, const double* c10, const double* c11,
                               int32_t levelMin, int32_t levelMax, double fx, double fz) {
    return topSolidFromColumns(c00, c01, c10, c11, levelMin, levelMax, 4, fx, fz);
}

int32_t endSurfaceHeights(float* out, const EndIslandNoise* noise, const SurfaceHeightNoise* surfaceNoise,
                          int32_t x, int32_t z, int32_t width, int32_t height, int32_t scale, int32_t minY) {
    double f;
    if (scale == 1)
        f = 0;
    else if (scale == 2 || scale == 4 || scale == 8)
        f = scale * 0.0625;
    else
        return 1;
    if (width <= 0 || height <= 0) return 0;
    const int64_t c = 8 / scale;
    int32_t levelMin = minY >> 2;
    if (levelMin > 17) levelMin = 17;
    if (levelMin < 2) levelMin = 2;
    const int32_t levelMax = 18;
    const int64_t L = 19 - levelMin;
    const int64_t h0 = floorDiv(x, c), h1 = floorDiv(int64_t(x) + width - 1, c) + 2;
    const int64_t cols = h1 - h0;
    std::vector<double> buf;
    try {
        buf.assign(size_t(2 * cols * L), 0.0);
    } catch (...) {
        zdReportError("endSurfaceHeights(): out of memory");
        return ZD_ERR_NOMEM;
    }
    double* low = buf.data();
    double* high = buf.data() + cols * L;
    auto fillRow = [&](double* row, int64_t cz) {
        for (int64_t k = 0; k < cols; k++)
            endDensityColumn(row + k * L, surfaceNoise, noise, int32_t(h0 + k), int32_t(cz), levelMin, levelMax);
    };
    int64_t curT = floorDiv(z, c);
    fillRow(high, curT);
    for (int64_t i = 0; i < height; i++) {
        int64_t rz = int64_t(z) + i;
        int64_t t = floorDiv(rz, c), u = rz - c * t;
        if (i == 0 || u == 0) {
            // low takes cell t, high takes cell t + 1
            std::swap(low, high);
            if (i != 0 && t != curT + 1) fillRow(low, t);
            fillRow(high, t + 1);
            curT = t;
        }
        double fz = u * (1.0 / c) + f;
        for (int64_t k = 0; k < width; k++) {
            int64_t j = int64_t(x) + k;
            int64_t w = floorDiv(j, c);
            double fx = (j - c * w) * (1.0 / c) + f;
            int64_t col = w - h0;
            out[i * width + k] = float(topSolidFromEndColumns(low + col * L, high + col * L, low + (col + 1) * L,
                                                              high + (col + 1) * L, levelMin, levelMax, fx, fz));
        }
    }
    return 0;
}

namespace {

// Island values of the chunks cx0 .. cx0 + w - 1, cz0 .. cz0 + h - 1, looked up by the island
// height of many columns instead of evaluating the noise 625 times per column. Islands are
// rare, so each row keeps only its chunks with a value, in ascending x; a column's height is
// the same minimum over the same chunks as the full window gives.
class IslandTable {
public:
    IslandTable(const EndIslandNoise* noise, int64_t cx0, int64_t cz0, int64_t w, int64_t h)
        : cx0_(cx0), cz0_(cz0), rowStart_(size_t(h + 1), 0) {
        for (int64_t j = 0; j < h; j++) {
            for (int64_t i = 0; i < w; i++) {
                const uint32_t v = islandValue(noise, cx0 + i, cz0 + j);
                if (!v) continue;
                offsets_.push_back(int32_t(i));
                values_.push_back(v);
            }
            rowStart_[size_t(j + 1)] = uint32_t(offsets_.size());
        }
    }

    // endIslandHeight(noise, x, z, 0), read from the table.
    float height(int32_t x, int32_t z) const {
        int64_t sq = sumSquares(x, z);
        int64_t h = sq > (INT64_MAX >> 6) ? INT64_MAX : 64 * sq;
        const int64_t cx = x / 2, cz = z / 2;
        const int64_t ox = x % 2, oz = z % 2;
        const int32_t lo = int32_t(cx - 12 - cx0_), hi = int32_t(cx + 12 - cx0_);
        for (int64_t m = -12; m <= 12; m++) {
            const size_t row = size_t(cz + m - cz0_);
            const int32_t* first = offsets_.data() + rowStart_[row];
            const int32_t* last = offsets_.data() + rowStart_[row + 1];
            for (const int32_t* p = std::lower_bound(first, last, lo); p != last && *p <= hi; ++p) {
                const int64_t n = int64_t(*p) - (cx - cx0_);
                const uint32_t v = values_[size_t(p - offsets_.data())];
                int64_t w = ((ox - 2 * n) * (ox - 2 * n) + (oz - 2 * m) * (oz - 2 * m)) * int64_t(v);
                if (w < h) h = w;
            }
        }
        float f = float(h);
        if (f > 40000.0f) return -100.0f;
        if (f < 399.99997f) return 80.0f;
        return 100.0f - std::sqrt(f);
    }

private:
    int64_t cx0_, cz0_;
    std::vector<uint32_t> rowStart_;  // row j's chunks: [rowStart_[j], rowStart_[j + 1])
    std::vector<int32_t> offsets_;    // x - cx0 of each chunk with a value
    std::vector<uint32_t> values_;
};

// Levels of the columns that a height grid reads (endSurfaceHeights with minY 0).
constexpr int32_t kGridLevelMin = 2, kGridLevelMax = 18, kGridLevels = kGridLevelMax - kGridLevelMin + 1;

// The surface noise of a height grid's columns, sampled as sampleSurfaceNoiseCell samples it, with
// the same arithmetic in the same order and the same early exits, but with the parts of each
// lattice sample that depend only on the level computed once per grid, and those that depend
// only on the column once per column. The lattices are read in sampling order: slots 2s and
// 2s + 1 are the lower and upper limit octaves of step s (0 .. 15), slots 32 + s the main
// octaves of step s (0 .. 7).
constexpr int32_t kNoiseSlots = 40;

// A lattice gradient without a branch: (+-u) + (+-v) for two of (x, y, z), the same sums the
// lattice sampler forms (a subtraction is the addition of the negated value, a product with
// +-1 is exact).
struct GradientRow {
    uint8_t u, v;
    double su, sv;
};
constexpr GradientRow kGradients[16] = {
    {0, 1, 1, 1},  {0, 1, -1, 1},  {0, 1, 1, -1},  {0, 1, -1, -1}, {0, 2, 1, 1},  {0, 2, -1, 1},
    {0, 2, 1, -1}, {0, 2, -1, -1}, {1, 2, 1, 1},   {1, 2, -1, 1},  {1, 2, 1, -1}, {1, 2, -1, -1},
    {0, 1, 1, 1},  {1, 2, -1, 1},  {0, 1, -1, 1},  {1, 2, -1, -1},
};

inline double gradient(int h, double x, double y, double z) {
    const double p[3] = {x, y, z};
    const GradientRow& g = kGradients[h & 15];
    return g.su * p[g.u] + g.sv * p[g.v];
}

// Low 8 bits of an integral double, also for magnitudes beyond the int64 range.
inline uint8_t latticeByte(double integral) {
    if (integral > -4.0e18 && integral < 4.0e18) return uint8_t(uint64_t(int64_t(integral)) & 255u);
    double m = std::fmod(integral, 256.0);
    if (m < 0) m += 256.0;
    if (!(m >= 0.0 && m < 256.0)) return 0;
    return uint8_t(int(m) & 255);
}

struct LatticeLevel {
    double yFrac, yFade;
    uint8_t yCell;
};

struct EndLatticeColumn {
    double xf, zf, xt, zt;
    uint8_t px0, px1, hz;  // perm[hx], perm[hx + 1], hz
    int32_t hashRow;       // the lattice row of hash, -1 before the first sample
    uint8_t hash[8];
};

class EndNoiseSlots {
public:
    explicit EndNoiseSlots(const SurfaceHeightNoise* noise) {
        const double X = noise->xzScale * 684.412;
        const double Y = noise->yScale * 684.412;
        const double mX = X / noise->xzFactor;
        const double mY = Y / noise->yFactor;
        double q = 1.0 / 32768.0;
        for (int32_t s = 0; s < 16; s++) {
            lattice_[2 * s] = &noise->minLimit.lattices[15 - s];
            lattice_[2 * s + 1] = &noise->maxLimit.lattices[15 - s];
            for (int32_t h = 0; h < 2; h++) {
                xzScale_[2 * s + h] = X;
                q_[2 * s + h] = q;
                for (int32_t k = 0; k < kGridLevels; k++) {
                    const int32_t level = k + kGridLevelMin;
                    level_[k][2 * s + h] = levelPart(lattice_[2 * s + h], level * Y * q, Y * q, level * Y * q);
                }
            }
            q *= 2.0;
        }
        q = 1.0 / 128.0;
        for (int32_t s = 0; s < 8; s++) {
            const int32_t slot = 32 + s;
            lattice_[slot] = &noise->main.lattices[7 - s];
            xzScale_[slot] = mX;
            q_[slot] = q;
            for (int32_t k = 0; k < kGridLevels; k++) {
                const int32_t level = k + kGridLevelMin;
                level_[k][slot] = levelPart(lattice_[slot], mY * level * q, mY * q, level * (mY * q));
            }
            q *= 2.0;
        }
    }

    // The column parts of slot for the column at cell (x, z).
    EndLatticeColumn columnPart(int32_t slot, int32_t x, int32_t z) const {
        const PerlinLattice* l = lattice_[slot];
        const double S = xzScale_[slot], q = q_[slot];
        double dx = x * S * q, dz = z * S * q;
        dx += l->offsetX;
        dz += l->offsetZ;
        const double xi = std::floor(dx), zi = std::floor(dz);
        EndLatticeColumn c;
        c.xf = dx - xi;
        c.zf = dz - zi;
        c.xt = noiseFade(c.xf);
        c.zt = noiseFade(c.zf);
        const uint8_t hx = latticeByte(xi);
        c.px0 = l->perm[hx];
        c.px1 = l->perm[uint8_t(hx + 1)];
        c.hz = latticeByte(zi);
        c.hashRow = -1;
        return c;
    }

    // sampleLattice of slot at level index k for a column with parts c. The eight corner hashes
    // depend on the level only through its lattice row, which many levels share; they are kept
    // in c for the row they were formed for.
    double sample(int32_t slot, int32_t k, EndLatticeColumn& c) const {
        const uint8_t* perm = lattice_[slot]->perm;
        const LatticeLevel& L = level_[k][slot];
        if (c.hashRow != L.yCell) {
            const uint8_t a1 = uint8_t(c.px0 + L.yCell);
            const uint8_t b1 = uint8_t(c.px1 + L.yCell);
            const uint8_t a2 = uint8_t(perm[a1] + c.hz);
            const uint8_t a3 = uint8_t(perm[uint8_t(a1 + 1)] + c.hz);
            const uint8_t b2 = uint8_t(perm[b1] + c.hz);
            const uint8_t b3 = uint8_t(perm[uint8_t(b1 + 1)] + c.hz);
            c.hash[0] = perm[a2];
            c.hash[1] = perm[b2];
            c.hash[2] = perm[a3];
            c.hash[3] = perm[b3];
            c.hash[4] = perm[uint8_t(a2 + 1)];
            c.hash[5] = perm[uint8_t(b2 + 1)];
            c.hash[6] = perm[uint8_t(a3 + 1)];
            c.hash[7] = perm[uint8_t(b3 + 1)];
            c.hashRow = L.yCell;
        }
        const double xf = c.xf, zf = c.zf, yf = L.yFrac;
        const double g1 = gradient(c.hash[0], xf, yf, zf);
        const double g2 = gradient(c.hash[1], xf - 1, yf, zf);
        const double g3 = gradient(c.hash[2], xf, yf - 1, zf);
        const double g4 = gradient(c.hash[3], xf - 1, yf - 1, zf);
        const double g5 = gradient(c.hash[4], xf, yf, zf - 1);
        const double g6 = gradient(c.hash[5], xf - 1, yf, zf - 1);
        const double g7 = gradient(c.hash[6], xf, yf - 1, zf - 1);
        const double g8 = gradient(c.hash[7], xf - 1, yf - 1, zf - 1);
        const double l1 = noiseLerp(c.xt, g1, g2);
        const double l2 = noiseLerp(c.xt, g3, g4);
        const double l3 = noiseLerp(c.xt, g5, g6);
        const double l4 = noiseLerp(c.xt, g7, g8);
        return noiseLerp(c.zt, noiseLerp(L.yFade, l1, l2), noiseLerp(L.yFade, l3, l4));
    }

private:
    // The level parts of a lattice sample at y with the lattice's y stretch (yAmp, yMin).
    static LatticeLevel levelPart(const PerlinLattice* l, double y, double yAmp, double yMin) {
        LatticeLevel out;
        if (y == 0.0) {
            out.yCell = l->yCell;
            out.yFrac = l->yFrac;
            out.yFade = l->yFade;
        } else {
            y += l->offsetY;
            const double yi = std::floor(y);
            out.yFrac = y - yi;
            out.yCell = latticeByte(yi);
            out.yFade = noiseFade(out.yFrac);
        }
        if (yAmp != 0) {
            const double c = (yMin >= 0 && yMin < out.yFrac) ? yMin : out.yFrac;
            out.yFrac -= std::floor(c / yAmp) * yAmp;
        }
        return out;
    }

    const PerlinLattice* lattice_[kNoiseSlots];
    double xzScale_[kNoiseSlots];
    double q_[kNoiseSlots];
    LatticeLevel level_[kGridLevels][kNoiseSlots];
};

// One column's noise: sampleSurfaceNoiseCell at (x, level, z) for the grid's levels, with the
// column parts of each slot computed when a level first reaches it. A level that stopped at its
// lower bound keeps its sums, and a later call for the same level with a lower bound that is no
// higher and the same upper bound goes on from there: such a call passes the earlier steps just
// as the first one did (its lower exit implies the first call's), so the result is the same.
class EndNoiseColumn {
public:
    void reset(const EndNoiseSlots* slots, int32_t x, int32_t z) {
        slots_ = slots;
        x_ = x;
        z_ = z;
        prepared_ = 0;
        for (Stop& s : stopped_) s.step = -1;
    }

    double cell(int32_t k, double lower, double upper) {
        double mn = 0, mx = 0;
        double o = 64.0;
        int32_t s = 0;
        Stop& stop = stopped_[k];
        bool resumed = false;
        if (stop.step >= 0 && lower <= stop.lower && upper == stop.upper) {
            s = stop.step;
            mn = stop.mn;
            mx = stop.mx;
            o = stop.o;
            resumed = true;
        }
        stop.step = -1;
        for (; s < 16; s++) {
            if (!resumed) {
                mn += o * sample(2 * s, k);
                mx += o * sample(2 * s + 1, k);
            }
            resumed = false;
            if (mn - o > upper && mx - o > upper) return upper;
            if (mn + o < lower && mx + o < lower) {
                stop = Stop{s, mn, mx, o, lower, upper};
                return lower;
            }
            o *= 0.5;
        }
        double w = 6.4;
        double a = 0.5;
        for (int32_t s = 0; s < 8; s++) {
            a += w * sample(32 + s, k);
            if (a - w > 1) return mx;
            if (a + w < 0) return mn;
            w *= 0.5;
        }
        if (a <= 0) return mn;
        if (a >= 1) return mx;
        return (mx - mn) * a + mn;
    }

private:
    double sample(int32_t slot, int32_t k) {
        while (prepared_ <= slot) {
            parts_[prepared_] = slots_->columnPart(prepared_, x_, z_);
            prepared_++;
        }
        return slots_->sample(slot, k, parts_[slot]);
    }

    // Where a level's limit octaves stopped at the lower bound: the step whose sums are kept
    // (before its exit tests), and the bounds of that call.
    struct Stop {
        int32_t step = -1;
        double mn = 0, mx = 0, o = 0, lower = 0, upper = 0;
    };

    const EndNoiseSlots* slots_ = nullptr;
    int32_t x_ = 0, z_ = 0;
    int32_t prepared_ = 0;
    EndLatticeColumn parts_[kNoiseSlots];
    Stop stopped_[kGridLevels];
};

// Noise values beyond the sampler's proof that a value lies below its lower bound: a margin
// against the octave bound being a hair too small.
constexpr double kBelowMargin = 8.0;

// A density column of endDensityColumn whose levels are computed when first read, first only
// far enough to know that a level's density is negative (the sampler stops as soon as the noise
// is certainly below the value that would make it positive), exactly when that is not enough.
// Most of a tile's columns lie in the void, where a few octaves prove every level empty.
class LazyEndColumn {
public:
    template <class IslandHeight>
    void reset(const EndNoiseSlots* slots, const EndIslandNoise* noise, int32_t x, int32_t z,
               IslandHeight& islandHeight) {
        noiseColumn_.reset(slots, x, z);
        nan_ = noise->version >= 17 && overflowTest(x, z) < 0;
        depth_ = nan_ ? 0.0 : double(islandHeight(x, z) - 8.0f) + 3000;
        for (int32_t k = 0; k < kGridLevels; k++) state_[k] = State::Unknown;
    }

    // The density at level index k: exact, or (when only proven negative) a negative stand-in.
    double at(int32_t k) {
        if (state_[k] == State::Unknown) fill(k, false);
        return value_[k];
    }
    bool exact(int32_t k) const { return state_[k] == State::Exact; }
    double exactAt(int32_t k) {
        if (state_[k] != State::Exact) fill(k, true);
        return value_[k];
    }

private:
    enum class State : uint8_t { Unknown, Negative, Exact };

    void fill(int32_t k, bool exactly) {
        const int32_t y = k + kGridLevelMin;
        state_[k] = State::Exact;
        if (nan_) {
            value_[k] = std::numeric_limits<double>::quiet_NaN();
            return;
        }
        const double a = bottomFactor(y);
        if (a == 0) {
            value_[k] = -30;
            return;
        }
        const double t = topFactor(y);
        double lower = -128;
        if (!exactly && t > 0) {
            // The density is positive only for noise above this value.
            const double positiveFrom = (2970 + 30 / a) / t - depth_;
            lower = std::clamp(positiveFrom - kBelowMargin, -128.0, 128.0);
        }
        const double nv = noiseColumn_.cell(k, lower, 128);
        value_[k] = ((nv + depth_) * t - 2970) * a - 30;
        // The sampler answers its lower bound for noise proven below it; the value is then
        // only known to be negative.
        if (lower > -128 && nv == lower) {
            state_[k] = State::Negative;
            value_[k] = std::min(value_[k], -1.0);
        }
    }

    EndNoiseColumn noiseColumn_;
    bool nan_ = false;
    double depth_ = 0;
    double value_[kGridLevels] = {};
    State state_[kGridLevels] = {};
};

// topSolidFromEndColumns over the grid's levels, reading the columns lazily: a level pair whose
// eight corner densities are all negative holds no positive point (every point is a weighted
// mean of them) and is passed over; any other pair is computed exactly, as the plain scan does.
int32_t topSolidOfLazyColumns(LazyEndColumn* c, double fx, double fz) {
    for (int32_t k = kGridLevels - 2; k >= 0; k--) {
        bool allNegative = true;
        bool allExact = true;
        for (int32_t q = 0; q < 4; q++)
            for (int32_t d = 0; d <= 1; d++) {
                const double v = c[q].at(k + d);
                allNegative = allNegative && v < 0;
                allExact = allExact && c[q].exact(k + d);
            }
        if (allNegative && !allExact) continue;
        double c00[2], c01[2], c10[2], c11[2];
        for (int32_t d = 0; d <= 1; d++) {
            c00[d] = c[0].exactAt(k + d);
            c01[d] = c[1].exactAt(k + d);
            c10[d] = c[2].exactAt(k + d);
            c11[d] = c[3].exactAt(k + d);
        }
        // The plain scan's step for this level pair alone (a hit is at least 4 x level > 0).
        const int32_t level = k + kGridLevelMin;
        const int32_t top = topSolidFromEndColumns(c00, c01, c10, c11, level, level + 1, fx, fz);
        if (top > 0) return top;
    }
    return 0;
}

// The largest island table a height grid builds (entries); larger grids look each column up alone.
constexpr int64_t kMaxIslandTable = int64_t(1) << 22;

}  // namespace

int32_t endSurfaceHeightGrid(int32_t* out, const EndIslandNoise* noise, const SurfaceHeightNoise* surfaceNoise,
                             int32_t x, int32_t z, int32_t width, int32_t height, int32_t step) {
    if (width <= 0 || height <= 0) return 0;
    if (step <= 0) step = 1;
    // Each point reads the four 8-block columns around its 1:4 cell, at the offsets
    // endSurfaceHeights uses for a single cell of scale 4.
    struct Axis {
        std::vector<int64_t> cell;
        std::vector<double> frac;
    };
    auto axis = [step](int32_t origin, int32_t n) {
        Axis a;
        a.cell.resize(size_t(n));
        a.frac.resize(size_t(n));
        for (int32_t i = 0; i < n; i++) {
            const int64_t q = int64_t(int32_t((int64_t(origin) + int64_t(i) * step) >> 2));
            a.cell[size_t(i)] = floorDiv(q, 2);
            a.frac[size_t(i)] = double(q - 2 * a.cell[size_t(i)]) * 0.5 + 0.25;
        }
        return a;
    };
    Axis ax, az;
    std::unique_ptr<IslandTable> table;
    try {
        ax = axis(x, width);
        az = axis(z, height);
        // Island chunks any column's window reaches (columns cell .. cell + 1, chunk = column / 2
        // rounded towards zero, window 12).
        // Cells grow with i unless the coordinates wrap, so take the extremes.
        const auto [xlo, xhi] = std::minmax_element(ax.cell.begin(), ax.cell.end());
        const auto [zlo, zhi] = std::minmax_element(az.cell.begin(), az.cell.end());
        const int64_t cx0 = *xlo / 2 - 12, cx1 = (*xhi + 1) / 2 + 12;
        const int64_t cz0 = *zlo / 2 - 12, cz1 = (*zhi + 1) / 2 + 12;
        const int64_t tw = cx1 - cx0 + 1, th = cz1 - cz0 + 1;
        if (tw > 0 && th > 0 && tw <= kMaxIslandTable / th)
            table = std::make_unique<IslandTable>(noise, cx0, cz0, tw, th);
    } catch (...) {
        zdReportError("endSurfaceHeightGrid(): out of memory");
        return ZD_ERR_NOMEM;
    }
    auto island = [&](int32_t cx, int32_t cz) {
        return table ? table->height(cx, cz) : endIslandHeight(noise, cx, cz, 0);
    };
    std::unique_ptr<EndNoiseSlots> slots;
    try {
        slots = std::make_unique<EndNoiseSlots>(surfaceNoise);
    } catch (...) {
        zdReportError("endSurfaceHeightGrid(): out of memory");
        return ZD_ERR_NOMEM;
    }
    LazyEndColumn cols[4];
    for (int32_t j = 0; j < height; j++) {
        const int32_t t = int32_t(az.cell[size_t(j)]);
        for (int32_t i = 0; i < width; i++) {
            const int32_t w = int32_t(ax.cell[size_t(i)]);
            cols[0].reset(slots.get(), noise, w, t, island);
            cols[1].reset(slots.get(), noise, w, t + 1, island);
            cols[2].reset(slots.get(), noise, w + 1, t, island);
            cols[3].reset(slots.get(), noise, w + 1, t + 1, island);
            out[size_t(j) * size_t(width) + size_t(i)] = topSolidOfLazyColumns(cols, ax.frac[size_t(i)], az.frac[size_t(j)]);
        }
    }
    return 0;
}

int32_t endSurfaceHeightAt(int32_t version, uint64_t seed, int32_t x, int32_t z) {
    EndIslandNoise en;
    seedEndNoise(&en, version, seed);
    SurfaceHeightNoise* sn = static_cast<SurfaceHeightNoise*>(std::malloc(sizeof(SurfaceHeightNoise)));
    if (!sn) return 0;
    initSurfaceHeightNoise(sn, 1, seed);
    int32_t cx = x >> 3, cz = z >> 3;
    double c00[33], c01[33], c10[33], c11[33];
    endDensityColumnFull(c00, sn, &en, cx, cz);
    endDensityColumnFull(c01, sn, &en, cx, cz + 1);
    endDensityColumnFull(c10, sn, &en, cx + 1, cz);
    endDensityColumnFull(c11, sn, &en, cx + 1, cz + 1);
    std::free(sn);
    return topSolidFromEndColumns(c00, c01, c10, c11, 0, 32, (x & 7) * 0.125, (z & 7) * 0.125);
}

namespace {

// Raises the small islands into a map of cells of `scale` blocks (scale
// dividing 16): a cell takes an island's top where the island's circle covers
// the cell's corner block. `failure` is the error line of a failed allocation.
void raiseSmallIslands(float* heights, const EndIslandNoise* noise, uint64_t seed, int32_t x, int32_t z,
                       int32_t width, int32_t height, int32_t scale, const char* failure) {
    if (width <= 0 || height <= 0 || scale <= 0 || scale > 16 || 16 % scale != 0) return;
    const int64_t s = scale, per = 16 / s, g = (s + 5) / s;
    int64_t cx0 = floorDiv(int64_t(x) - g, per), cx1 = floorDiv(int64_t(x) + width + g, per);
    int64_t cz0 = floorDiv(int64_t(z) - g, per), cz1 = floorDiv(int64_t(z) + height + g, per);
    int64_t cw = cx1 - cx0 + 1, ch = cz1 - cz0 + 1;
    std::vector<int32_t> biomes;
    try {
        biomes.resize(size_t(cw * ch));
    } catch (...) {
        zdReportError(failure);
        return;
    }
    if (mapEndChunkBiomes(noise, biomes.data(), int32_t(cx0), int32_t(cz0), int32_t(cw), int32_t(ch))) return;
    for (int64_t j = 0; j < ch; j++) {
        for (int64_t i = 0; i < cw; i++) {
            if (biomes[size_t(i + j * cw)] != small_end_islands) continue;
            EndIslandSpot spots[2];
            int32_t count = endIslandsInChunk(spots, noise->version, int64_t(seed), int32_t(cx0 + i), int32_t(cz0 + j));
            for (int32_t k = count - 1; k >= 0; k--) {
                const EndIslandSpot& sp = spots[k];
                int64_t rr = int64_t(sp.radius + 1) * (sp.radius + 1);
                for (int64_t cz = floorDiv(sp.z - sp.radius, s); cz <= floorDiv(sp.z + sp.radius, s); cz++) {
                    if (cz < z || cz >= int64_t(z) + height) continue;
                    for (int64_t cx = floorDiv(sp.x - sp.radius, s); cx <= floorDiv(sp.x + sp.radius, s); cx++) {
                        if (cx < x || cx >= int64_t(x) + width) continue;
                        int64_t dx = cx * s - sp.x, dz = cz * s - sp.z;
                        if (dx * dx + dz * dz > rr) continue;
                        float& hv = heights[(cz - z) * width + (cx - x)];
                        if (float(sp.y) > hv) hv = float(sp.y);
                    }
                }
            }
        }
    }
}

}  // namespace

void endIslandHeightMap(float* heights, const EndIslandNoise* noise, uint64_t seed, int32_t x, int32_t z,
                        int32_t width, int32_t height) {
    raiseSmallIslands(heights, noise, seed, x, z, width, height, 1, "endIslandHeightMap(): out of memory");
}

void endIslandHeightMapScaled(float* heights, const EndIslandNoise* noise, uint64_t seed, int32_t x, int32_t z,
                              int32_t width, int32_t height, int32_t scale) {
    raiseSmallIslands(heights, noise, seed, x, z, width, height, scale,
                      "endIslandHeightMapScaled(): out of memory");
}
