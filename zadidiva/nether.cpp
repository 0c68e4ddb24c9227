/*
 * Maps nether biomes by picking, for each 1:4 cell, the climate point nearest to a sampled
 * temperature and humidity; seedNetherNoise must fill the record before any lookup. The lead of
 * the nearest point over the second becomes a radius. fillConfidenceSphere then stamps the same id
 * over the buffer cells inside that radius, so mapNether3D and mapNetherPlane sample only cells
 * still holding 0. fillNetherBiomes dispatches by version and scale. At scale 1 it builds a 1:4
 * grid past the end of its output and reads it through voronoiCellAt.
 */
#include "nether.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "biomes.h"
#include "report.h"
#include "voronoi.h"

void seedNetherNoise(NetherBiomeNoise* noise, uint64_t seed) {
    // Temperature uses lattices 0 to 3 and humidity 4 to 7, since each dual noise takes two
    // octaves (-7 and -6) for each of its two sets. Humidity is seeded with seed + 1.
    LcgRandom r = lcgSetSeed(seed);
    dualOctavePerlinInit(&noise->temperature, &r, &noise->lattices[0], &noise->lattices[2], -7, 2);
    r = lcgSetSeed(seed + 1);
    dualOctavePerlinInit(&noise->humidity, &r, &noise->lattices[4], &noise->lattices[6], -7, 2);
}

int32_t netherBiomeAt(const NetherBiomeNoise* noise, int32_t x, int32_t z, float* delta) {
    struct Point {
        float t, h, off;
        int32_t id;
    };
    // off is added to the squared distance, which handicaps warped forest and basalt deltas.
    static const Point points[5] = {
        {0.0f, 0.0f, 0.0f, nether_wastes},
        {0.0f, -0.5f, 0.0f, soul_sand_valley},
        {0.4f, 0.0f, 0.0f, crimson_forest},
        {0.0f, 0.5f, 0.140625f, warped_forest},
        {-0.5f, 0.0f, 0.030625f, basalt_deltas},
    };
    float t = float(sampleDualOctave(&noise->temperature, x, 0, z));
    float h = float(sampleDualOctave(&noise->humidity, x, 0, z));
    float best = FLT_MAX, second = FLT_MAX;
    int32_t id = nether_wastes;
    for (const Point& p : points) {
        float dt = p.t - t;
        float dh = p.h - h;
        float dt2 = dt * dt;
        float dh2 = dh * dh;
        float sum = dt2 + dh2;
        // Example: at t = 0, h = 0.5, warped forest scores 0 + 0.140625 and nether wastes scores
        // 0.25, so warped wins with nether wastes second.
        float d = sum + p.off;
        // The comparison is strict, so on a tie the earlier point in the table keeps the win.
        if (d < best) {
            second = best;
            best = d;
            id = p.id;
        } else if (d < second) {
            second = d;
        }
    }
    // Square roots of the two scores are subtracted, so the example gives 0.5 - 0.375 = 0.125. The
    // result is never negative, because second >= best.
    if (delta) *delta = std::sqrt(second) - std::sqrt(best);
    return id;
}

int32_t netherBiomeAtXYZ(const NetherBiomeNoise* noise, int32_t x, int32_t /*y*/, int32_t z, float* delta) {
    return netherBiomeAt(noise, x, z, delta);
}

void fillConfidenceSphere(int32_t* out, int32_t x, int32_t y, int32_t z, int32_t sizeX, int32_t sizeY,
                          int32_t sizeZ, int32_t id, float radius) {
    // Zero, negative and NaN radii stop here, since NaN fails the comparison.
    if (!(radius > 0.0f)) return;
    float capped = radius > 1.0e6f ? 1.0e6f : radius;  // a sphere never needs to exceed the buffer
    int32_t r = int32_t(capped);
    // Radii below 1 round down to 0 and stamp nothing, leaving only the cell the caller already
    // set.
    if (r <= 0) return;
    // The squared bound keeps the unrounded radius. For 2.9, r = 2 but rsq = 8, so a cell at
    // offset (2, 2, 0) still counts.
    int64_t rsq = int64_t(capped * capped);
    int64_t y0 = y - r < 0 ? 0 : y - r, y1 = y + r >= sizeY ? sizeY - 1 : y + r;
    int64_t z0 = z - r < 0 ? 0 : z - r, z1 = z + r >= sizeZ ? sizeZ - 1 : z + r;
    int64_t x0 = x - r < 0 ? 0 : x - r, x1 = x + r >= sizeX ? sizeX - 1 : x + r;
    for (int64_t yy = y0; yy <= y1; yy++) {
        int64_t dy = yy - y;
        for (int64_t zz = z0; zz <= z1; zz++) {
            int64_t dz = zz - z;
            for (int64_t xx = x0; xx <= x1; xx++) {
                int64_t dx = xx - x;
                if (dx * dx + dy * dy + dz * dz > rsq) continue;
                out[(yy * sizeZ + zz) * sizeX + xx] = id;
            }
        }
    }
}

int32_t mapNether3D(const NetherBiomeNoise* noise, int32_t* out, ScaledRange r, float confidence) {
    if (r.scale < 4) {
        zdReportError("mapNether3D() invalid scale for this function");
        return 1;
    }
    int64_t sy = r.sy > 0 ? r.sy : 1;
    int64_t n = int64_t(r.sx) * r.sz * sy;
    // Zeroing is required, because a zero cell is what marks it as not yet filled below.
    if (n > 0) std::memset(out, 0, size_t(n) * sizeof(int32_t));
    int64_t step = r.scale >> 2;
    // Turns delta into a radius in output cells. At scale 4 and confidence 1 the factor is 10, so
    // delta 0.125 gives radius 1.25 and fills the six face neighbours. At scale 16 the factor is
    // 2.5, and the same delta fills nothing.
    float factor = float(10.0 / (double(step) * double(confidence)));
    for (int64_t k = 0; k < sy; k++) {
        for (int64_t j = 0; j < r.sz; j++) {
            for (int64_t i = 0; i < r.sx; i++) {
                int32_t* cell = &out[(k * r.sz + j) * r.sx + i];
                if (*cell) continue;
                float delta = 0;
                // The biome ignores y, so every level samples the same 1:4 column. The levels
                // differ only in which cells spheres from earlier cells already covered.
                int32_t id = netherBiomeAt(noise, int32_t((r.x + i) * step), int32_t((r.z + j) * step), &delta);
                *cell = id;
                fillConfidenceSphere(out, int32_t(i), int32_t(k), int32_t(j), r.sx, int32_t(sy), r.sz, id,
                                     delta * factor);
            }
        }
    }
    return 0;
}

int32_t mapNetherPlane(const NetherBiomeNoise* noise, int32_t* out, int32_t x, int32_t z, int32_t width,
                       int32_t height) {
    if (width > 0 && height > 0) std::memset(out, 0, size_t(width) * size_t(height) * sizeof(int32_t));
    for (int64_t j = 0; j < height; j++) {
        for (int64_t i = 0; i < width; i++) {
            int32_t* cell = &out[j * width + i];
            if (*cell) continue;
            float delta = 0;
            int32_t id = netherBiomeAt(noise, int32_t(x + i), int32_t(z + j), &delta);
            *cell = id;
            fillConfidenceSphere(out, int32_t(i), 0, int32_t(j), width, 1, height, id, delta * 10.0f);
        }
    }
    return 0;
}

int32_t fillNetherBiomes(const NetherBiomeNoise* noise, int32_t* out, ScaledRange r, int32_t version,
                         uint64_t zoomSeedHash) {
    // Scale 0 counts as 4, and zero levels count as one.
    if (r.scale <= 0) r.scale = 4;
    if (r.sy == 0) r.sy = 1;
    int64_t n = int64_t(r.sx) * r.sz * (r.sy > 0 ? r.sy : 1);
    if (version <= 18) {
        for (int64_t k = 0; k < n; k++) out[k] = nether_wastes;
        return 0;
    }
    // Scales 4 and coarser are mapped directly; scales 2 and 3 get mapNether3D's error.
    if (r.scale != 1) return mapNether3D(noise, out, r, 1.0f);

    if (n > 1) {
        // Shifting the signed value floors it, so block x = 0 gives cell -1. For sx = 16 the width
        // is 3 + 1 + 2 = 6 cells, from -1 to 4, which extends the grid past the range on both
        // sides.
        int64_t x4 = (int64_t(r.x) - 2) >> 2, z4 = (int64_t(r.z) - 2) >> 2, y4 = (int64_t(r.y) - 2) >> 2;
        int64_t sx4 = ((int64_t(r.x) + r.sx - 2) >> 2) - x4 + 2;
        int64_t sz4 = ((int64_t(r.z) + r.sz - 2) >> 2) - z4 + 2;
        int64_t sy4 = ((int64_t(r.y) + r.sy - 2) >> 2) - y4 + 2;
        ScaledRange s{4, int32_t(x4), int32_t(z4), int32_t(sx4), int32_t(sz4), int32_t(y4), int32_t(sy4)};
        // The 1:4 grid is written after the first n entries, so out must be larger than n by the
        // grid's size.
        int32_t* src = out + n;
        int32_t err = mapNether3D(noise, src, s, 1.0f);
        if (err) return err;
        int32_t* p = out;
        for (int64_t by = r.y; by < int64_t(r.y) + r.sy; by++) {
            for (int64_t bz = r.z; bz < int64_t(r.z) + r.sz; bz++) {
                for (int64_t bx = r.x; bx < int64_t(r.x) + r.sx; bx++) {
                    int32_t cx, cy, cz;
                    voronoiCellAt(zoomSeedHash, int32_t(bx), int32_t(by), int32_t(bz), &cx, &cy, &cz);
                    *p++ = src[((cy - y4) * sz4 + (cz - z4)) * sx4 + (cx - x4)];
                }
            }
        }
    } else if (n == 1) {
        int32_t cx, cy, cz;
        voronoiCellAt(zoomSeedHash, r.x, r.y, r.z, &cx, &cy, &cz);
        // A single block skips the grid and queries its owning cell directly; cy goes unused
        // because the biome ignores y.
        out[0] = netherBiomeAt(noise, cx, cz, nullptr);
    }
    return 0;
}
