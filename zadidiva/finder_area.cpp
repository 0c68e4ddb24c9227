/*
 * Answers whether an area of biomes meets a BiomeFilter, finds the centres of connected regions of
 * one biome, and finds the largest rectangle of one id in a grid. areaBiomeCheck picks a route by
 * version and dimension: a layered check for overworld versions 2 to 21, a full fill for versions
 * 0 and 1, and otherwise a sampling search that stops once the answer is settled. The sampling
 * search keeps its progress in an AreaSampleState shared with the climate visitor areaSampleVisit.
 * biomeCentres marks candidate cells in a grid, tile by tile for layered versions or by climate
 * limits for later ones, and scanRegions flood-fills that grid into regions.
 */
#include "finder_area.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "finder_climate.h"
#include "floor_div.h"
#include "generator.h"
#include "report.h"

namespace {

// The shift is masked to the low six bits, so every id maps onto one of 64 bits; for example 130
// gives bit 2.
constexpr uint64_t bit(int32_t i) { return 1ULL << (i & 63); }

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<int32_t, FreeDeleter>;

void report(const char* message) { zdReportError(message); }

bool stopped(const volatile char* stop) { return stop && *stop; }

// Ids above 127 go into the modified mask, all others into the base mask.
void addFound(AreaSampleState* s, int32_t id) {
    if (id > 127)
        s->foundModified |= bit(id);
    else
        s->foundBase |= bit(id);
}

bool excludedFound(const AreaSampleState* s) {
    return (s->foundBase & s->excludedBase) || (s->foundModified & s->excludedModified);
}
bool hasExclusions(const AreaSampleState* s) { return s->excludedBase || s->excludedModified; }
// An empty any-of set on both masks holds whatever was found.
bool anyOfHolds(const AreaSampleState* s) {
    if (!s->anyOfBase && !s->anyOfModified) return true;
    return (s->foundBase & s->anyOfBase) || (s->foundModified & s->anyOfModified);
}
// Holds when every required bit is among the found bits.
bool requiredFound(const AreaSampleState* s) {
    return !(s->requiredBase & ~s->foundBase) && !(s->requiredModified & ~s->foundModified);
}
// 1 when no excluded biome was found, the any-of set holds and all required biomes were found; 0
// otherwise.
int32_t verdict(const AreaSampleState* s) { return !excludedFound(s) && anyOfHolds(s) && requiredFound(s); }

// The caller's cache or a new buffer for the range (owned by holder).
int32_t* bufferFor(const BiomeGenerator* g, int32_t* cache, const ScaledRange* range, Buffer& holder) {
    if (cache) return cache;
    holder.reset(newBiomeBuffer(g, range));
    if (!holder) report("areaBiomeCheck(): no buffer for the range");
    return holder.get();
}

// Skips seeding when the generator already holds this dimension and seed.
void reseedIfNeeded(BiomeGenerator* g, int32_t dimension, uint64_t seed) {
    if (g->dimension != dimension || uint64_t(g->seed) != seed) seedGenerator(g, dimension, seed);
}

// Fills the whole range and checks only the base masks of the filter against every id in it.
int32_t betaRoute(BiomeGenerator* g, int32_t* cache, const ScaledRange* range, int32_t dimension, uint64_t seed,
                  const BiomeFilter* f) {
    Buffer holder;
    int32_t* buf = bufferFor(g, cache, range, holder);
    if (!buf) return ZD_AREA_ERROR;
    reseedIfNeeded(g, dimension, seed);
    if (fillBiomeRange(g, buf, range) != 0) {
        report("areaBiomeCheck(): the biome fill failed");
        return ZD_AREA_ERROR;
    }
    uint64_t found = 0;
    const int64_t n = int64_t(range->sx) * range->sz;
    // Every cell counts and there is no early stop, so the cost is that of the full range.
    for (int64_t k = 0; k < n; k++) found |= bit(buf[k]);
    const bool anyOf = !f->baseAnyOf || (f->baseAnyOf & found);
    const bool excluded = f->baseExcluded && (f->baseExcluded & found);
    const bool required = !(f->baseRequired & ~found);
    return anyOf && !excluded && required;
}

// Hands the check to layeredAreaCheck on the layer that matches the scale; this route does not
// reseed the generator.
int32_t layeredRoute(BiomeGenerator* g, int32_t* cache, const ScaledRange* range, uint64_t seed,
                     const BiomeFilter* f) {
    const BiomeLayer* entry = entryLayerForScale(g, range->scale);
    if (!entry) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "areaBiomeCheck(): no entry layer for scale %d", range->scale);
        report(msg);
        return ZD_AREA_ERROR;
    }
    const int32_t r = layeredAreaCheck(&g->layerStack, entry, cache, seed, range->x, range->z, range->sx,
                                       range->sz, f);
    // Only 0, 1 and 2 pass through; any other value becomes ZD_AREA_ERROR.
    return (r == 0 || r == 1 || r == 2) ? r : ZD_AREA_ERROR;
}

// Evaluates the position at a buffer index and records its id.
void evaluate(AreaSampleState* s, int64_t index) {
    const ScaledRange& r = s->range;
    const int64_t plane = int64_t(r.sx) * r.sz;
    // A flat index splits into layer k, row j and column i; for sx 4 and sz 3 (plane 12), index 17
    // gives k 1, rest 5, j 1, i 1.
    const int32_t k = int32_t(index / plane);
    const int64_t rest = index % plane;
    const int32_t j = int32_t(rest / r.sx), i = int32_t(rest % r.sx);
    // Only layer 0 was preset to -1, so only there does a stored id mean the climate pass already
    // sampled the cell.
    if (k == 0 && s->ids[index] != -1) return;
    const int32_t id = sampleBiomeAt(s->g, r.scale, r.x + i, r.y + k, r.z + j);
    s->ids[index] = id;
    addFound(s, id);
}

// Whether the sampling has what it needs to answer.
bool decided(const AreaSampleState* s) {
    // With exclusions the search can end early only by finding an excluded biome, which makes the
    // verdict 0; otherwise it ends once required and any-of both hold, which makes it 1.
    if (hasExclusions(s)) return excludedFound(s);
    return requiredFound(s) && anyOfHolds(s);
}

int32_t samplingRoute(BiomeGenerator* g, int32_t* cache, const ScaledRange* range, int32_t dimension,
                      uint64_t seed, const BiomeFilter* f, const volatile char* stop) {
    Buffer holder;
    int32_t* buf = bufferFor(g, cache, range, holder);
    if (!buf) return ZD_AREA_ERROR;
    reseedIfNeeded(g, dimension, seed);
    AreaSampleState s{};
    s.g = g;
    s.ids = buf;
    s.range = *range;
    s.requiredBase = f->baseRequired;
    s.requiredModified = f->modifiedRequired;
    s.excludedBase = f->baseExcluded;
    s.excludedModified = f->modifiedExcluded;
    s.anyOfBase = f->baseAnyOf;
    s.anyOfModified = f->modifiedAnyOf;
    s.stop = stop;
    const int64_t plane = int64_t(range->sx) * range->sz;
    // Only the first layer is marked unsampled; the climate pass and areaSampleVisit work on that
    // layer alone.
    for (int64_t k = 0; k < plane; k++) buf[k] = -1;

    // Large 1:4 overworld areas are first searched where the climate takes
    // its extreme values, where rare biomes lie.
    if (dimension == 0 && range->scale == 4 && plane > 64) {
        // Each parameter's range scan calls areaSampleVisit on its cells, which samples them into
        // the shared state; a scan result of 1 means the visitor asked to stop.
        const int parameters[3] = {ZD_CLIMATE_TEMPERATURE, ZD_CLIMATE_HUMIDITY, ZD_CLIMATE_EROSION};
        bool visitorEnded = false;
        for (int p : parameters) {
            double lo = 0, hi = 0;
            const int32_t rc = climateParamRange(&g->climate.climate[p], &lo, &hi, range->x, range->z, range->sx,
                                                 range->sz, &s, areaSampleVisit);
            if (rc == 1) {
                visitorEnded = true;
                break;
            }
        }
        // With flag bit 1 the answer comes from the climate pass alone; a stop request answers 0.
        if (visitorEnded || (f->flags & 1)) return stopped(stop) ? 0 : verdict(&s);
    }

    const int64_t n = plane * range->sy;
    int64_t draws = n;
    // Flag bit 1 also caps the random draws at floor(sqrt(n)) + 400, e.g. 500 for 10000 positions;
    // an area smaller than the cap is still searched in full.
    if (f->flags & 1) {
        const int64_t approx = int64_t(std::floor(std::sqrt(double(n)))) + 400;
        if (n >= approx) draws = approx;
    }
    std::vector<uint32_t> positions;
    try {
        positions.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        report("areaBiomeCheck(): cannot allocate the position list");
        return ZD_AREA_ERROR;
    }
    for (int64_t k = 0; k < n; k++) positions[size_t(k)] = uint32_t(k);
    // A partial Fisher-Yates shuffle: each step moves a random remaining position to the end and
    // evaluates it, so no position is drawn twice.
    for (int64_t left = n; left > n - draws; left--) {
        const int64_t pick = int64_t(std::rand()) % left;
        std::swap(positions[size_t(pick)], positions[size_t(left - 1)]);
        if (stopped(stop)) return 0;
        evaluate(&s, positions[size_t(left - 1)]);
        if (decided(&s)) break;
    }
    return verdict(&s);
}

}  // namespace

// Returns 1 to end the climate scan, on a stop request or once the search is settled, and 0 to go
// on. A cell already sampled is skipped and answers 0. Only layer range.y is sampled.
int32_t areaSampleVisit(void* data, int32_t x, int32_t z, double value) {
    (void)value;
    AreaSampleState* s = static_cast<AreaSampleState*>(data);
    if (stopped(s->stop)) return 1;
    // x and z are cell coordinates inside the range, turned into an index of the first layer.
    int32_t* entry = s->ids + (int64_t(z) - s->range.z) * s->range.sx + (int64_t(x) - s->range.x);
    if (*entry != -1) return 0;
    const int32_t id = sampleBiomeAt(s->g, s->range.scale, x, s->range.y, z);
    *entry = id;
    addFound(s, id);
    if (hasExclusions(s)) return excludedFound(s) ? 1 : 0;
    return requiredFound(s) && anyOfHolds(s) ? 1 : 0;
}

// Returns 1 when the area meets the filter, 0 when it does not or a stop is requested, the layered
// route's own result on that route, and ZD_AREA_ERROR for bad input or a failed allocation.
int32_t areaBiomeCheck(BiomeGenerator* g, int32_t* cache, ScaledRange* range, int32_t dimension, uint64_t seed,
                       const BiomeFilter* filter, const volatile char* stop) {
    // A stop already set answers 0 before the arguments are checked.
    if (stopped(stop)) return 0;
    if (!g || !range || !filter) {
        report("areaBiomeCheck(): no generator, range or filter");
        return ZD_AREA_ERROR;
    }
    if (range->sx < 0 || range->sz < 0 || range->sy < 0) {
        report("areaBiomeCheck(): negative range size");
        return ZD_AREA_ERROR;
    }
    const int32_t v = g->version;
    // The layered route is taken before sy is normalised and before empty areas are handled.
    if (v >= 2 && v <= 21 && dimension == 0) return layeredRoute(g, cache, range, seed, filter);
    // A height of zero is treated as one layer and written back into the caller's range.
    if (range->sy == 0) range->sy = 1;
    if (range->sx == 0 || range->sz == 0) {
        // Nothing to generate: only a filter that asks for nothing holds.
        const BiomeFilter* f = filter;
        return !f->baseRequired && !f->modifiedRequired && !f->baseAnyOf && !f->modifiedAnyOf;
    }
    // Versions 0 and 1 fill the whole range; versions above 21, and other dimensions of versions 2
    // to 21, take the sampling route.
    if (v <= 1) return betaRoute(g, cache, range, dimension, seed, filter);
    return samplingRoute(g, cache, range, dimension, seed, filter, stop);
}

namespace {

// A flood-fill cell with the count of consecutive non-matching cells on the path that reached it.
struct FillEntry {
    int32_t i, j, misses;
};

// Marks a grid cell as handled, distinct from the -1 and -2 markers.
constexpr int32_t kVisited = 2147483647;

// The region scan over a grid whose seeds are cells equal to seedValue.
int32_t scanRegions(BlockPos2* centres, int32_t* sizes, int32_t maxCount, const BiomeGenerator* g,
                    const ScaledRange& r, std::vector<int32_t>& grid, int32_t id, int32_t minSize,
                    int32_t tolerance, int32_t step, int32_t seedValue, bool sampled, const volatile char* stop) {
    // Each step-th cell in both directions whose grid value equals seedValue starts a flood fill.
    // The fill reads ids from the grid, or samples them when sampled is set, and marks each cell
    // visited so no cell is counted twice. A region of at least minSize matching cells yields its
    // centre and size. Stops at maxCount regions or on a stop request, returning the number
    // written.
    int32_t written = 0;
    std::vector<FillEntry> stack;
    for (int32_t j0 = 0; j0 < r.sz; j0 += step) {
        for (int32_t i0 = 0; i0 < r.sx; i0 += step) {
            if (stopped(stop) || written >= maxCount) return written;
            if (grid[size_t(int64_t(j0) * r.sx + i0)] != seedValue) continue;
            int64_t count = 0, sumX = 0, sumZ = 0;
            stack.clear();
            stack.push_back({i0, j0, 0});
            while (!stack.empty() && !stopped(stop)) {
                FillEntry e = stack.back();
                stack.pop_back();
                int32_t& cell = grid[size_t(int64_t(e.j) * r.sx + e.i)];
                // A cell can be pushed more than once before it is visited; the later copies are
                // dropped here.
                if (cell == kVisited) continue;
                const int32_t biome = sampled ? sampleBiomeAt(g, r.scale, r.x + e.i, r.y, r.z + e.j) : cell;
                cell = kVisited;
                if (biome == id) {
                    sumX += int64_t(r.x) + e.i;
                    sumZ += int64_t(r.z) + e.j;
                    count++;
                    e.misses = 0;
                } else if (++e.misses >= tolerance) {
                    continue;
                }
                const FillEntry next[4] = {
                    {e.i, e.j - 1, e.misses}, {e.i, e.j + 1, e.misses}, {e.i - 1, e.j, e.misses}, {e.i + 1, e.j, e.misses}};
                for (const FillEntry& n : next) {
                    if (n.i < 0 || n.j < 0 || n.i >= r.sx || n.j >= r.sz) continue;
                    if (grid[size_t(int64_t(n.j) * r.sx + n.i)] == kVisited) continue;
                    stack.push_back(n);
                }
            }
            if (stopped(stop)) return written;
            if (count >= 1 && count >= minSize) {
                // The centre is the mean cell plus half a cell, scaled to blocks: cells at x 10
                // and 11 with scale 4 give (10.5 + 0.5) * 4 = 44.
                const double cx = (double(sumX) / double(count) + 0.5) * r.scale;
                const double cz = (double(sumZ) / double(count) + 0.5) * r.scale;
                centres[written] = BlockPos2{int32_t(std::round(cx)), int32_t(std::round(cz))};
                if (sizes) sizes[written] = int32_t(count);
                written++;
            }
        }
    }
    return written;
}

// Fills the grid tile by tile with the tiles that can hold the biome.
int32_t layeredGrid(BiomeGenerator* g, const ScaledRange& r, std::vector<int32_t>& grid, int32_t id,
                    const volatile char* stop) {
    // Tiles are 8 cells for small ranges, otherwise 32 blocks wide, e.g. 8 cells at scale 4 and 2
    // at scale 16; scale 0 or above 32 leaves no tile and is an error.
    const int32_t a = (int64_t(r.sx) + r.sz < 32) ? 8 : (r.scale != 0 ? 32 / r.scale : 0);
    if (a <= 0) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "biomeCentres(): scale %d gives no tile for the search", r.scale);
        report(msg);
        return ZD_AREA_ERROR;
    }
    BiomeFilter filter;
    if (singleBiomeFilter(&filter, id) != 0) return ZD_AREA_ERROR;
    // One tile at a time is generated, so the buffer is sized for a tile.
    ScaledRange tile{r.scale, 0, 0, a, a, 0, 1};
    Buffer buf(newBiomeBuffer(g, &tile));
    if (!buf) {
        report("biomeCentres(): no buffer for a tile");
        return ZD_AREA_ERROR;
    }
    // Tile rows and columns round outwards to cover the range, so edge tiles stick out past it;
    // their outside cells are skipped when copying.
    const int64_t row0 = floorDiv(r.z, a), row1 = ceilDiv(int64_t(r.z) + r.sz, a) - 1;
    const int64_t col0 = floorDiv(r.x, a), col1 = ceilDiv(int64_t(r.x) + r.sx, a) - 1;
    const uint64_t seed = uint64_t(g->seed);
    for (int64_t tz = row0; tz <= row1; tz++) {
        for (int64_t tx = col0; tx <= col1; tx++) {
            if (stopped(stop)) return 0;
            tile = ScaledRange{r.scale, int32_t(tx * a), int32_t(tz * a), a, a, 0, 1};
            // Only tiles the check says hold the biome are copied; cells of other tiles keep -1
            // and so never equal the id in the scan.
            if (areaBiomeCheck(g, buf.get(), &tile, 0, seed, &filter, stop) != 1) continue;
            for (int32_t j = 0; j < a; j++) {
                const int64_t gz = int64_t(tile.z) + j - r.z;
                if (gz < 0 || gz >= r.sz) continue;
                for (int32_t i = 0; i < a; i++) {
                    const int64_t gx = int64_t(tile.x) + i - r.x;
                    if (gx < 0 || gx >= r.sx) continue;
                    grid[size_t(gz * r.sx + gx)] = buf.get()[j * a + i];
                }
            }
        }
    }
    return 0;
}

}  // namespace

// Returns the number of centres written or ZD_AREA_ERROR. Layered versions put real ids into the
// grid and scan from cells equal to id, with step equal to tolerance; later versions set seed
// cells that fail the climate limits to -2 and scan from cells left at -1, sampling each cell.
int32_t biomeCentres(BlockPos2* centres, int32_t* sizes, int32_t maxCount, BiomeGenerator* g,
                     const ScaledRange* range, int32_t id, int32_t minSize, int32_t tolerance,
                     const volatile char* stop) {
    if (!g || !range || (!centres && maxCount > 0)) {
        report("biomeCentres(): no generator, range or result array");
        return ZD_AREA_ERROR;
    }
    const ScaledRange r = *range;
    // The grid of sx * sz ints must stay within ZD_MAX_BUFFER_ENTRIES.
    if (r.sx < 0 || r.sz < 0 || int64_t(r.sx) * r.sz > ZD_MAX_BUFFER_ENTRIES) {
        report("biomeCentres(): range outside the supported sizes");
        return ZD_AREA_ERROR;
    }
    if (minSize < 1) minSize = 1;
    if (tolerance < 1) tolerance = 1;
    // With no room for results the answer is 0, after validation and before any allocation.
    if (maxCount <= 0) return 0;
    std::vector<int32_t> grid;
    try {
        grid.assign(size_t(int64_t(r.sx) * r.sz), -1);
    } catch (const std::bad_alloc&) {
        report("biomeCentres(): cannot allocate the grid");
        return ZD_AREA_ERROR;
    }
    const uint64_t ownSeed = uint64_t(g->seed);
    if (g->version <= 21) {
        if (layeredGrid(g, r, grid, id, stop) != 0) return ZD_AREA_ERROR;
        seedGenerator(g, 0, ownSeed);
        return scanRegions(centres, sizes, maxCount, g, r, grid, id, minSize, tolerance, tolerance, id, false, stop);
    }
    // Limits hold a low and high bound per climate parameter, scaled by 10000; a fully open pair
    // skips that parameter.
    const int32_t* limits = biomeClimateLimits(g->version, id);
    if (!limits) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "biomeCentres(): biome %d has no climate limits in version %d", id,
                      g->version);
        report(msg);
        return ZD_AREA_ERROR;
    }
    // The climate noises are only seeded by an overworld seeding.
    if (g->dimension != 0) seedGenerator(g, 0, ownSeed);
    // Seed cells lie step cells apart: tolerance when it is 2 or more, else floor(sqrt(minSize) *
    // 0.5) + 1, e.g. minSize 36 gives 4.
    const int32_t step = tolerance >= 2 ? tolerance : int32_t(std::floor(std::sqrt(double(minSize)) * 0.5)) + 1;
    const int order[5] = {ZD_CLIMATE_TEMPERATURE, ZD_CLIMATE_HUMIDITY, ZD_CLIMATE_EROSION,
                          ZD_CLIMATE_CONTINENTALNESS, ZD_CLIMATE_WEIRDNESS};
    for (int32_t j = 0; j < r.sz && !stopped(stop); j += step) {
        for (int32_t i = 0; i < r.sx && !stopped(stop); i += step) {
            for (int p : order) {
                const int32_t lo = limits[2 * p], hi = limits[2 * p + 1];
                if (lo == INT32_MIN && hi == INT32_MAX) continue;
                // Positions are in quarter-block units: cell coordinate times scale / 4, so at
                // scale 4 the cell coordinate itself.
                const double px = double(int64_t(r.x) + i) * r.scale * 0.25;
                const double pz = double(int64_t(r.z) + j) * r.scale * 0.25;
                const int32_t v = int32_t(sampleDualOctave(&g->climate.climate[p], px, 0, pz) * 10000);
                // A seed cell outside any bound becomes -2 and cannot start a region; cells
                // between seeds stay -1 and are judged only by sampling during the fill.
                if (v < lo || v > hi) {
                    grid[size_t(int64_t(j) * r.sx + i)] = -2;
                    break;
                }
            }
        }
    }
    // Reseeds the overworld with the generator's own seed before the scan samples.
    seedGenerator(g, 0, ownSeed);
    return scanRegions(centres, sizes, maxCount, g, r, grid, id, minSize, tolerance, step, -1, true, stop);
}

// Finds the largest axis-aligned rectangle of cells equal to id by a histogram stack scan over the
// columns from right to left. first and last receive its corner cells as (column, row) and the
// area is returned; null or empty input returns 0, and first and last stay untouched while no
// rectangle is found. Among equal areas the first found is kept.
int32_t largestBiomeRectangle(int32_t id, const int32_t* ids, int32_t sizeX, int32_t sizeZ, BlockPos2* first,
                              BlockPos2* last) {
    if (!ids || sizeX <= 0 || sizeZ <= 0) return 0;
    std::vector<int32_t> height(size_t(sizeZ), 0);
    struct Open {
        int32_t row, height;
    };
    std::vector<Open> open;
    int64_t best = 0;
    // height[j] counts the matching cells from column c rightwards in row j.
    for (int32_t c = sizeX - 1; c >= 0; c--) {
        for (int32_t j = 0; j < sizeZ; j++)
            height[size_t(j)] = ids[int64_t(j) * sizeX + c] == id ? height[size_t(j)] + 1 : 0;
        open.clear();
        // The extra step j == sizeZ with height 0 empties the stack.
        for (int32_t j = 0; j <= sizeZ; j++) {
            const int32_t h = j < sizeZ ? height[size_t(j)] : 0;
            int32_t start = j;
            // Popping a bar taller than h closes a rectangle of its height from its start row to j
            // - 1, and the new bar inherits that start. E.g. ids matching in columns 2 to 4 of
            // rows 0 and 1: at c 2 the heights are 3 and 3, and at j 2 the pop gives area 6, first
            // (2, 0), last (4, 1).
            while (!open.empty() && open.back().height > h) {
                const Open o = open.back();
                open.pop_back();
                const int64_t area = int64_t(o.height) * (j - o.row);
                if (area > best) {
                    best = area;
                    if (first) *first = BlockPos2{c, o.row};
                    if (last) *last = BlockPos2{c + o.height - 1, j - 1};
                }
                start = o.row;
            }
            // An equal height is not pushed again, so the earlier start row stands.
            if (h > 0 && (open.empty() || open.back().height < h)) open.push_back({start, h});
        }
    }
    return int32_t(best);
}
