#include "seedmap/generator_bridge.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "zadidiva/end.h"
#include "zadidiva/generator.h"
#include "zadidiva/surface_heights.h"
#include "zadidiva/surface_noise.h"
#include "zadidiva/terrain.h"

namespace qm {

namespace {

struct GeneratorSlots {
    BiomeGenerator slot[kGeneratorSlotCount];
    SurfaceHeightNoise endNoise[kGeneratorSlotCount];
    int endNoiseReady[kGeneratorSlotCount];
    SurfaceHeightNoise overworldNoise[kGeneratorSlotCount];
    int overworldNoiseReady[kGeneratorSlotCount];
    bool setUp[kGeneratorSlotCount];
    uint32_t nextSlot;
};

// Static storage, all zero at process start, never freed.
GeneratorSlots& slots() {
    static GeneratorSlots* s = new GeneratorSlots();
    return *s;
}

uint64_t seedOf(uint32_t low, uint32_t high) { return (uint64_t(high) << 32) | uint64_t(low); }

bool validSlot(int32_t slot) { return uint32_t(slot) < uint32_t(kGeneratorSlotCount); }

bool holdsKey(int32_t slot, uint64_t seed, int32_t dimension, uint32_t flags, int32_t version) {
    GeneratorSlots& s = slots();
    const BiomeGenerator& g = s.slot[slot];
    return s.setUp[slot] && uint64_t(g.seed) == seed && g.dimension == dimension && g.flags == flags &&
           g.version == version;
}

void setUpSlot(int32_t slot, uint64_t seed, int32_t version, int32_t dimension, uint32_t flags) {
    GeneratorSlots& s = slots();
    s.overworldNoiseReady[slot] = 0;
    s.endNoiseReady[slot] = 0;
    setupBiomeGenerator(&s.slot[slot], version, flags);
    seedGenerator(&s.slot[slot], dimension, seed);
    s.setUp[slot] = true;
}

bool cellsOk(int32_t w, int32_t h) { return w >= 0 && h >= 0 && int64_t(w) * h <= kMaxBridgeCells; }

int32_t genBiomes(int32_t slot, int32_t x, int32_t z, int32_t w, int32_t h, int32_t scale, int32_t y,
                  int32_t* out) {
    if (!validSlot(slot) || !slots().setUp[slot] || !cellsOk(w, h)) return -1;
    const BiomeGenerator* g = &slots().slot[slot];
    ScaledRange range{scale, x, z, w, h, y, 1};
    int32_t* buffer = newBiomeBuffer(g, &range);
    if (!buffer) return -1;
    int32_t rc = fillBiomeRange(g, buffer, &range);
    if (rc == 0 && w > 0 && h > 0) std::memcpy(out, buffer, size_t(int64_t(w) * h) * sizeof(int32_t));
    std::free(buffer);
    return rc;
}

}  // namespace

GeneratorKey make_generator_key(int32_t seedLow, int32_t seedHigh, int32_t dimension, int32_t worldFlags,
                                int32_t mcVersion) {
    return GeneratorKey{uint32_t(seedLow), uint32_t(seedHigh), dimension, uint32_t(worldFlags), mcVersion};
}

std::mutex& generator_lock() {
    static std::mutex lock;
    return lock;
}

int32_t bridgeSetupGenerator(uint32_t seedLow, uint32_t seedHigh, int32_t mcVersion, int32_t dimension,
                             uint32_t flags) {
    GeneratorSlots& s = slots();
    const uint64_t seed = seedOf(seedLow, seedHigh);
    for (int32_t i = 0; i < 4; i++)
        if (holdsKey(i, seed, dimension, flags, mcVersion)) return i;
    int32_t slot = int32_t(s.nextSlot % 4u);
    s.nextSlot += 1;
    setUpSlot(slot, seed, mcVersion, dimension, flags);
    return slot;
}

int32_t bridgeSetupExportGenerator(uint32_t seedLow, uint32_t seedHigh, int32_t mcVersion, int32_t dimension,
                                   uint32_t flags) {
    setUpSlot(kExportSlot, seedOf(seedLow, seedHigh), mcVersion, dimension, flags);
    return kExportSlot;
}

int32_t bridgeSlotMatches(int32_t slot, uint32_t seedLow, uint32_t seedHigh, int32_t dimension, uint32_t flags,
                          int32_t mcVersion) {
    if (!validSlot(slot)) return 0;
    return holdsKey(slot, seedOf(seedLow, seedHigh), dimension, flags, mcVersion) ? 1 : 0;
}

int32_t bridgeGenBiomes2D(int32_t slot, int32_t x, int32_t z, int32_t w, int32_t h, int32_t scale, int32_t* out) {
    return genBiomes(slot, x, z, w, h, scale, 64, out);
}

int32_t bridgeGenBiomes3D(int32_t slot, int32_t x, int32_t z, int32_t w, int32_t h, int32_t scale, int32_t y,
                          int32_t* out) {
    return genBiomes(slot, x, z, w, h, scale, y, out);
}

BiomeGenerator* bridgeSlotGenerator(int32_t slot) {
    if (!validSlot(slot) || !slots().setUp[slot]) return nullptr;
    return &slots().slot[slot];
}

const SurfaceHeightNoise* bridgeEndSurfaceNoise(int32_t slot) {
    if (!bridgeSlotGenerator(slot)) return nullptr;
    GeneratorSlots& s = slots();
    if (!s.endNoiseReady[slot]) {
        initSurfaceHeightNoise(&s.endNoise[slot], 1, uint64_t(s.slot[slot].seed));
        s.endNoiseReady[slot] = 1;
    }
    return &s.endNoise[slot];
}

const SurfaceHeightNoise* bridgeOverworldSurfaceNoise(int32_t slot) {
    if (!bridgeSlotGenerator(slot)) return nullptr;
    GeneratorSlots& s = slots();
    if (!s.overworldNoiseReady[slot]) {
        initSurfaceHeightNoise(&s.overworldNoise[slot], 0, uint64_t(s.slot[slot].seed));
        s.overworldNoiseReady[slot] = 1;
    }
    return &s.overworldNoise[slot];
}

int32_t bridgeSurfaceHeights(int32_t slot, int32_t x, int32_t z, int32_t w, int32_t h, float* out) {
    const BiomeGenerator* g = bridgeSlotGenerator(slot);
    if (!g || !cellsOk(w, h)) return -1;
    if (g->dimension == -1) {
        int64_t n = int64_t(w) * h;
        for (int64_t k = 0; k < n; k++) out[k] = 0.0f;
        return 0;
    }
    if (g->dimension == 1) return approxSurfaceHeights(out, nullptr, g, bridgeEndSurfaceNoise(slot), x, z, w, h);
    if (g->version >= 22) return approxSurfaceHeights(out, nullptr, g, nullptr, x, z, w, h);
    return approxSurfaceHeights(out, nullptr, g, bridgeOverworldSurfaceNoise(slot), x, z, w, h);
}

int32_t* bridgeHeightGrid(int32_t slot, int32_t x, int32_t z, int32_t w, int32_t h, int32_t step) {
    const BiomeGenerator* g = bridgeSlotGenerator(slot);
    if (!g || w <= 0 || h <= 0 || int64_t(w) * h > kMaxBridgeCells) return nullptr;
    int32_t* grid = static_cast<int32_t*>(std::malloc(size_t(int64_t(w) * h) * sizeof(int32_t)));
    if (!grid) return nullptr;
    if (step <= 0) step = 1;
    if (g->dimension == 1) {
        const SurfaceHeightNoise* noise = bridgeEndSurfaceNoise(slot);
        for (int64_t j = 0; j < h; j++) {
            for (int64_t i = 0; i < w; i++) {
                int64_t bx = int64_t(x) + i * step, bz = int64_t(z) + j * step;
                float v = 0.0f;
                endSurfaceHeights(&v, &g->end, noise, int32_t(bx >> 2), int32_t(bz >> 2), 1, 1, 4, 0);
                grid[j * w + i] = std::isfinite(v) ? int32_t(v) : 0;
            }
        }
        return grid;
    }
    // Versions up to 21 have no terrain grid.
    if (g->version < 22) {
        std::free(grid);
        return nullptr;
    }
    // The terrain record is built for the overworld of the slot's version
    // without the slot's world flags, afresh on every call.
    TerrainNoise* terrain = static_cast<TerrainNoise*>(std::calloc(1, sizeof(TerrainNoise)));
    if (!terrain) {
        std::free(grid);
        return nullptr;
    }
    prepareTerrainNoise(terrain, g->version, 0);
    if (initTerrainNoise(terrain, uint64_t(g->seed), 0) != 0) {
        std::free(terrain);
        std::free(grid);
        return nullptr;
    }
    for (int64_t j = 0; j < h; j++)
        for (int64_t i = 0; i < w; i++) {
            const int64_t bx = int64_t(x) + i * step, bz = int64_t(z) + j * step;
            grid[j * w + i] = approxSurfaceY(terrain, int32_t(uint32_t(uint64_t(bx))), int32_t(uint32_t(uint64_t(bz))));
        }
    std::free(terrain);
    return grid;
}

void bridge_reset_slots() {
    GeneratorSlots& s = slots();
    std::memset(static_cast<void*>(&s), 0, sizeof s);
}

void bridgeFree(void* buffer) { std::free(buffer); }

void bridgeFreeText(char* text) { std::free(text); }

namespace {

template <class T, class Fill>
std::optional<std::vector<T>> inSlot(int32_t slot, const GeneratorKey& key, int32_t w, int32_t h, Fill fill) {
    if (!cellsOk(w, h)) return std::nullopt;
    std::vector<T> list;
    try {
        list.assign(size_t(int64_t(w) * h), T{});
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> hold(generator_lock());
    if (!bridgeSlotMatches(slot, key.seedLow, key.seedHigh, key.dimension, key.worldFlags, key.mcVersion))
        return std::nullopt;
    if (fill(list.data()) != 0) return std::nullopt;
    return list;
}

}  // namespace

std::optional<std::vector<int32_t>> gen_biomes_2d_in_slot(int32_t slot, const GeneratorKey& key, int32_t x,
                                                          int32_t z, int32_t w, int32_t h, int32_t scale) {
    return inSlot<int32_t>(slot, key, w, h,
                           [&](int32_t* out) { return bridgeGenBiomes2D(slot, x, z, w, h, scale, out); });
}

std::optional<std::vector<int32_t>> gen_biomes_3d_in_slot(int32_t slot, const GeneratorKey& key, int32_t x,
                                                          int32_t z, int32_t w, int32_t h, int32_t scale,
                                                          int32_t y) {
    return inSlot<int32_t>(slot, key, w, h,
                           [&](int32_t* out) { return bridgeGenBiomes3D(slot, x, z, w, h, scale, y, out); });
}

std::optional<std::vector<float>> surface_heights_in_slot(int32_t slot, const GeneratorKey& key, int32_t x,
                                                          int32_t z, int32_t w, int32_t h) {
    return inSlot<float>(slot, key, w, h, [&](float* out) { return bridgeSurfaceHeights(slot, x, z, w, h, out); });
}

}  // namespace qm
