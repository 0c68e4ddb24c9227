/*
 * Builds seeded biome generators and hands out shared references to them from two stores. The
 * first is a five-entry slot table guarded by generator_lock. The second is a most-recently-used
 * cache of up to eight generators under its own mutex. Lookups compare the whole key, so a caller
 * gets a generator only for the exact seed, dimension, flags and version asked for. The set-up job
 * and generator_for_key build outside their locks and recheck before storing, so the first
 * finished build of a key wins.
 */
#include "seedmap/generator_bridge.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <new>
#include <string>
#include <string_view>

#include "zadidiva/end.h"
#include "zadidiva/surface_heights.h"
#include "zadidiva/terrain.h"

namespace qm {

namespace {

// Empty areas pass; the product is taken in 64 bits, so 65536 x 65536 is refused as 2^32 cells
// rather than wrapped.
bool cellsOk(int32_t w, int32_t h) { return w >= 0 && h >= 0 && int64_t(w) * h <= kMaxBridgeCells; }

// The unsigned cast turns a negative slot into a huge value, so slot -1 fails the same test as
// slot 5.
bool validSlot(int32_t slot) { return uint32_t(slot) < uint32_t(kGeneratorSlotCount); }

}  // namespace

GeneratorKey make_generator_key(int32_t seedLow, int32_t seedHigh, int32_t dimension, int32_t worldFlags,
                                int32_t mcVersion) {
    return GeneratorKey{uint32_t(seedLow), uint32_t(seedHigh), dimension, uint32_t(worldFlags), mcVersion};
}

// ---- one shared generator ----

SharedGenerator::SharedGenerator(const GeneratorKey& key) : key_(key) {
    // The generator is set up for version and flags first, then seeded for the dimension and
    // 64-bit seed.
    setupBiomeGenerator(&gen_, key.mcVersion, key.worldFlags);
    seedGenerator(&gen_, key.dimension, key.seed());
}

const SurfaceHeightNoise& SharedGenerator::end_surface_noise() const {
    // call_once lets concurrent first callers build the noise exactly once; later callers only
    // read it. The argument is 1 here and 0 for the overworld noise below, matching the dimension
    // numbers.
    std::call_once(endOnce_, [this] {
        endNoise_ = std::make_unique<SurfaceHeightNoise>();
        initSurfaceHeightNoise(endNoise_.get(), 1, key_.seed());
    });
    return *endNoise_;
}

const SurfaceHeightNoise& SharedGenerator::overworld_surface_noise() const {
    std::call_once(overworldOnce_, [this] {
        overworldNoise_ = std::make_unique<SurfaceHeightNoise>();
        initSurfaceHeightNoise(overworldNoise_.get(), 0, key_.seed());
    });
    return *overworldNoise_;
}

int32_t SharedGenerator::fill_biomes(int32_t x, int32_t z, int32_t w, int32_t h, int32_t scale, int32_t y,
                                     int32_t* out) const {
    if (!cellsOk(w, h)) return -1;
    ScaledRange range{scale, x, z, w, h, y, 1};
    // The library sizes its own buffer for the range, so the ids are copied out of it, and the
    // buffer is freed after every fill attempt.
    int32_t* buffer = newBiomeBuffer(&gen_, &range);
    if (!buffer) return -1;
    const int32_t rc = fillBiomeRange(&gen_, buffer, &range);
    // out is written only on success and only for a non-empty area; on failure it is untouched and
    // the library's code is returned.
    if (rc == 0 && w > 0 && h > 0) std::memcpy(out, buffer, size_t(int64_t(w) * h) * sizeof(int32_t));
    std::free(buffer);
    return rc;
}

int32_t SharedGenerator::fill_surface_heights(int32_t x, int32_t z, int32_t w, int32_t h, float* out) const {
    if (!cellsOk(w, h)) return -1;
    // The nether answers zeros without calling the library.
    if (gen_.dimension == -1) {
        const int64_t n = int64_t(w) * h;
        for (int64_t k = 0; k < n; k++) out[k] = 0.0f;
        return 0;
    }
    if (gen_.dimension == 1) return approxSurfaceHeights(out, nullptr, &gen_, &end_surface_noise(), x, z, w, h);
    // From version index 22 on, no noise record is passed; earlier overworld versions use the
    // lazily built overworld noise.
    if (gen_.version >= 22) return approxSurfaceHeights(out, nullptr, &gen_, nullptr, x, z, w, h);
    return approxSurfaceHeights(out, nullptr, &gen_, &overworld_surface_noise(), x, z, w, h);
}

int32_t* SharedGenerator::height_grid(int32_t x, int32_t z, int32_t w, int32_t h, int32_t step) const {
    // Unlike cellsOk, an empty area answers null here.
    if (w <= 0 || h <= 0 || int64_t(w) * h > kMaxBridgeCells) return nullptr;
    int32_t* grid = static_cast<int32_t*>(std::malloc(size_t(int64_t(w) * h) * sizeof(int32_t)));
    if (!grid) return nullptr;
    if (step <= 0) step = 1;
    if (gen_.dimension == 1) {
        // Each point is the surface height of its 1:4 cell; the grid shares the island noise.
        if (endSurfaceHeightGrid(grid, &gen_.end, &end_surface_noise(), x, z, w, h, step) != 0) {
            std::free(grid);
            return nullptr;
        }
        return grid;
    }
    // Versions up to 21 have no terrain grid.
    if (gen_.version < 22) {
        std::free(grid);
        return nullptr;
    }
    // The terrain record is built for the overworld of the generator's version
    // without its world flags, afresh on every call.
    TerrainNoise* terrain = static_cast<TerrainNoise*>(std::calloc(1, sizeof(TerrainNoise)));
    if (!terrain) {
        std::free(grid);
        return nullptr;
    }
    // Built with world flags 0 from the key's seed; when initialisation fails, both buffers are
    // freed before null is returned.
    prepareTerrainNoise(terrain, gen_.version, 0);
    if (initTerrainNoise(terrain, key_.seed(), 0) != 0) {
        std::free(terrain);
        std::free(grid);
        return nullptr;
    }
    for (int64_t j = 0; j < h; j++)
        for (int64_t i = 0; i < w; i++) {
            // Positions are computed in 64 bits, then truncated to 32 bits through unsigned casts;
            // x = 100, step = 4, i = 3 gives bx = 112.
            const int64_t bx = int64_t(x) + i * step, bz = int64_t(z) + j * step;
            grid[j * w + i] =
                approxSurfaceY(terrain, int32_t(uint32_t(uint64_t(bx))), int32_t(uint32_t(uint64_t(bz))));
        }
    std::free(terrain);
    return grid;
}

namespace {

// Fills a zeroed list of w * h entries. A refused area, a failed allocation or a nonzero fill code
// all answer none, so a partial list is never handed out.
template <class T, class Fill>
std::optional<std::vector<T>> intoList(int32_t w, int32_t h, Fill fill) {
    if (!cellsOk(w, h)) return std::nullopt;
    std::vector<T> list;
    try {
        list.assign(size_t(int64_t(w) * h), T{});
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (fill(list.data()) != 0) return std::nullopt;
    return list;
}

}  // namespace

std::optional<std::vector<int32_t>> SharedGenerator::biomes(int32_t x, int32_t z, int32_t w, int32_t h,
                                                            int32_t scale, int32_t y) const {
    return intoList<int32_t>(w, h, [&](int32_t* out) { return fill_biomes(x, z, w, h, scale, y, out); });
}

std::optional<std::vector<float>> SharedGenerator::surface_heights(int32_t x, int32_t z, int32_t w,
                                                                   int32_t h) const {
    return intoList<float>(w, h, [&](float* out) { return fill_surface_heights(x, z, w, h, out); });
}

// ---- the slots ----

namespace {

struct GeneratorSlots {
    GeneratorRef slot[kGeneratorSlotCount];
    uint32_t nextSlot = 0;
};

// Static storage, never freed; touched only under generator_lock().
GeneratorSlots& slots() {
    static GeneratorSlots* s = new GeneratorSlots();
    return *s;
}

const SharedGenerator* held(int32_t slot) { return validSlot(slot) ? slots().slot[slot].get() : nullptr; }

// An empty slot yields null, so a never set-up slot matches no key.
bool holdsKey(int32_t slot, const GeneratorKey& key) {
    const SharedGenerator* g = held(slot);
    return g && g->key() == key;
}

// Generators for callers' own keys: the most recently used first, a few kept.
struct KeyCache {
    std::mutex lock;
    std::list<GeneratorRef> entries;
};
constexpr size_t kKeyCacheSize = 8;  // room for the three dimensions of a few seeds and versions

KeyCache& keyCache() {
    static KeyCache* c = new KeyCache();
    return *c;
}

GeneratorKey keyOf(uint32_t seedLow, uint32_t seedHigh, int32_t dimension, uint32_t flags, int32_t mcVersion) {
    return GeneratorKey{seedLow, seedHigh, dimension, flags, mcVersion};
}

}  // namespace

std::mutex& generator_lock() {
    static std::mutex lock;
    return lock;
}

GeneratorRef slot_generator(int32_t slot, const GeneratorKey& key) {
    std::lock_guard<std::mutex> hold(generator_lock());
    // The reference is copied under the lock; the caller's copy keeps the generator alive after a
    // later set-up replaces the slot.
    return holdsKey(slot, key) ? slots().slot[slot] : nullptr;
}

GeneratorRef generator_for_key(const GeneratorKey& key) {
    {
        std::lock_guard<std::mutex> hold(generator_lock());
        for (int32_t i = 0; i < kGeneratorSlotCount; i++)
            if (holdsKey(i, key)) return slots().slot[i];
    }
    KeyCache& cache = keyCache();
    {
        std::lock_guard<std::mutex> hold(cache.lock);
        for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it)
            if ((*it)->key() == key) {
                // splice moves the hit to the front without copying, keeping the list in
                // most-recently-used order.
                cache.entries.splice(cache.entries.begin(), cache.entries, it);
                return cache.entries.front();
            }
    }
    // Built without any lock held; a caller that raced us to the same key wins.
    GeneratorRef built = std::make_shared<const SharedGenerator>(key);
    std::lock_guard<std::mutex> hold(cache.lock);
    for (const GeneratorRef& g : cache.entries)
        if (g->key() == key) return g;
    cache.entries.push_front(built);
    // Past 8 entries the least recently used is dropped; callers still holding it keep it alive.
    if (cache.entries.size() > kKeyCacheSize) cache.entries.pop_back();
    return built;
}

std::optional<std::string> generator_setup_error(int32_t mcVersion, int32_t dimension) {
    // The version enumeration: 0 is "unknown", every known index has a name.
    if (mcVersion != 0 && std::string_view(versionText(mcVersion)) == "?") {
        return "mcVersion " + std::to_string(mcVersion) + " is not a version the generator knows";
    }
    if (dimension != ZD_DIM_OVERWORLD && dimension != ZD_DIM_NETHER && dimension != ZD_DIM_END) {
        return "dimension " + std::to_string(dimension) + " is not 0 (overworld), -1 (nether) or 1 (end)";
    }
    return std::nullopt;
}

namespace {

// The page's slot that holds the key, or -1 (lock held).
int32_t pageSlotOf(const GeneratorKey& key) {
    // Only slots 0-3 belong to the page; the export slot 4 is never answered here.
    for (int32_t i = 0; i < 4; i++)
        if (holdsKey(i, key)) return i;
    return -1;
}

// Puts the generator into the page's slot whose turn it is (lock held).
int32_t installInPageSlot(GeneratorRef built) {
    GeneratorSlots& s = slots();
    // Round robin: with nextSlot at 5 the generator goes to slot 1 and the turn moves to 6. Any
    // reference taken from the replaced generator keeps it alive.
    const int32_t slot = int32_t(s.nextSlot % 4u);
    s.nextSlot += 1;
    s.slot[slot] = std::move(built);
    return slot;
}

}  // namespace

int32_t setup_generator_job(int32_t seedLow, int32_t seedHigh, int32_t mcVersion, int32_t dimension, int32_t flags) {
    const GeneratorKey key = keyOf(uint32_t(seedLow), uint32_t(seedHigh), dimension, uint32_t(flags), mcVersion);
    {
        std::lock_guard<std::mutex> hold(generator_lock());
        // A key already in a page slot answers that slot without building anything.
        if (const int32_t slot = pageSlotOf(key); slot >= 0) return slot;
    }
    // Built without the lock, so that calls on the other slots go on meanwhile; a set-up of the
    // same key that finished first wins.
    GeneratorRef built = std::make_shared<const SharedGenerator>(key);
    std::lock_guard<std::mutex> hold(generator_lock());
    // Rechecked after the build: another set-up of the same key may have installed it meanwhile,
    // and then this build is dropped.
    if (const int32_t slot = pageSlotOf(key); slot >= 0) return slot;
    return installInPageSlot(std::move(built));
}

int32_t bridgeSetupGenerator(uint32_t seedLow, uint32_t seedHigh, int32_t mcVersion, int32_t dimension,
                             uint32_t flags) {
    const GeneratorKey key = keyOf(seedLow, seedHigh, dimension, flags, mcVersion);
    // Unlike the job, this builds while the caller holds the lock.
    if (const int32_t slot = pageSlotOf(key); slot >= 0) return slot;
    return installInPageSlot(std::make_shared<const SharedGenerator>(key));
}

int32_t bridgeSetupExportGenerator(uint32_t seedLow, uint32_t seedHigh, int32_t mcVersion, int32_t dimension,
                                   uint32_t flags) {
    // Always replaces slot 4 with a fresh generator, even when it already holds this key.
    slots().slot[kExportSlot] =
        std::make_shared<const SharedGenerator>(keyOf(seedLow, seedHigh, dimension, flags, mcVersion));
    return kExportSlot;
}

int32_t bridgeSlotMatches(int32_t slot, uint32_t seedLow, uint32_t seedHigh, int32_t dimension, uint32_t flags,
                          int32_t mcVersion) {
    return holdsKey(slot, keyOf(seedLow, seedHigh, dimension, flags, mcVersion)) ? 1 : 0;
}

int32_t bridgeGenBiomes2D(int32_t slot, int32_t x, int32_t z, int32_t w, int32_t h, int32_t scale, int32_t* out) {
    const SharedGenerator* g = held(slot);
    // The 2-D fill reads biomes at y 64.
    return g ? g->fill_biomes(x, z, w, h, scale, 64, out) : -1;
}

int32_t bridgeGenBiomes3D(int32_t slot, int32_t x, int32_t z, int32_t w, int32_t h, int32_t scale, int32_t y,
                          int32_t* out) {
    const SharedGenerator* g = held(slot);
    return g ? g->fill_biomes(x, z, w, h, scale, y, out) : -1;
}

int32_t bridgeSurfaceHeights(int32_t slot, int32_t x, int32_t z, int32_t w, int32_t h, float* out) {
    const SharedGenerator* g = held(slot);
    return g ? g->fill_surface_heights(x, z, w, h, out) : -1;
}

int32_t* bridgeHeightGrid(int32_t slot, int32_t x, int32_t z, int32_t w, int32_t h, int32_t step) {
    const SharedGenerator* g = held(slot);
    return g ? g->height_grid(x, z, w, h, step) : nullptr;
}

const BiomeGenerator* bridgeSlotGenerator(int32_t slot) {
    const SharedGenerator* g = held(slot);
    // The pointer points into the slot's generator, so it stays valid only while the slot keeps
    // that reference.
    return g ? &g->generator() : nullptr;
}

const SurfaceHeightNoise* bridgeEndSurfaceNoise(int32_t slot) {
    const SharedGenerator* g = held(slot);
    return g ? &g->end_surface_noise() : nullptr;
}

const SurfaceHeightNoise* bridgeOverworldSurfaceNoise(int32_t slot) {
    const SharedGenerator* g = held(slot);
    return g ? &g->overworld_surface_noise() : nullptr;
}

void bridge_reset_slots() {
    GeneratorSlots& s = slots();
    for (GeneratorRef& g : s.slot) g.reset();
    // After a reset, round-robin set-up starts again at slot 0.
    s.nextSlot = 0;
    KeyCache& cache = keyCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    // The cache has its own lock, taken here in addition to the caller's generator_lock.
    cache.entries.clear();
}

void bridgeFree(void* buffer) { std::free(buffer); }

void bridgeFreeText(char* text) { std::free(text); }

// ---- wrappers ----

std::optional<std::vector<int32_t>> gen_biomes_2d_in_slot(int32_t slot, const GeneratorKey& key, int32_t x,
                                                          int32_t z, int32_t w, int32_t h, int32_t scale) {
    // The reference taken under the lock keeps the generator alive through the fill, which runs
    // without the lock.
    GeneratorRef g = slot_generator(slot, key);
    if (!g) return std::nullopt;
    // None covers both a slot that does not hold the key and any refused or failed fill.
    return g->biomes(x, z, w, h, scale, 64);
}

std::optional<std::vector<int32_t>> gen_biomes_3d_in_slot(int32_t slot, const GeneratorKey& key, int32_t x,
                                                          int32_t z, int32_t w, int32_t h, int32_t scale,
                                                          int32_t y) {
    GeneratorRef g = slot_generator(slot, key);
    if (!g) return std::nullopt;
    return g->biomes(x, z, w, h, scale, y);
}

std::optional<std::vector<float>> surface_heights_in_slot(int32_t slot, const GeneratorKey& key, int32_t x,
                                                          int32_t z, int32_t w, int32_t h) {
    GeneratorRef g = slot_generator(slot, key);
    if (!g) return std::nullopt;
    return g->surface_heights(x, z, w, h);
}

}  // namespace qm
