/*
 * Sets up, seeds and runs the biome generator. Setup picks the overworld path by version index: a
 * layer stack for 2..21, climate noise from 22, and Beta noise at 1 and below. Seeding fills the
 * state of one dimension plus the zoom seed hash. Callers then size a buffer with getMinCacheSize
 * or newBiomeBuffer and fill it. Every fill passes through fillDispatch, which checks the range
 * and routes each dimension to its path. A table maps version indices to names and aliases.
 */
#include "generator.h"

#include <cstdlib>
#include <cstring>

#include "biomes.h"
#include "hashes.h"
#include "report.h"

namespace {

bool layered(int32_t version) { return version >= 2 && version <= 21; }

bool coordinateOk(int64_t v) { return v >= -ZD_MAX_COORDINATE && v <= ZD_MAX_COORDINATE; }

// Refuses sizes and coordinates that the paths cannot serve without overflow.
bool rangeOk(const ScaledRange* r) {
    // Each side must lie in 0..ZD_MAX_BUFFER_ENTRIES, and so must their product, with sy 0 counted
    // as one level. For example, 8192 x 8192 x 1 just fits, but 8192 x 8192 x 2 does not.
    if (r->sx < 0 || r->sz < 0 || r->sy < 0) return false;
    if (r->sx > ZD_MAX_BUFFER_ENTRIES || r->sz > ZD_MAX_BUFFER_ENTRIES || r->sy > ZD_MAX_BUFFER_ENTRIES)
        return false;
    int64_t sy = r->sy > 0 ? r->sy : 1;
    if (int64_t(r->sx) * r->sz * sy > ZD_MAX_BUFFER_ENTRIES) return false;
    // Both ends of each axis are tested in 64 bits, so x + sx cannot wrap during the check.
    return coordinateOk(r->x) && coordinateOk(int64_t(r->x) + r->sx) && coordinateOk(r->z) &&
           coordinateOk(int64_t(r->z) + r->sz) && coordinateOk(r->y) && coordinateOk(int64_t(r->y) + sy);
}

int32_t fillDispatch(const BiomeGenerator* g, int32_t* out, const ScaledRange* range, bool copyLevels) {
    if (!rangeOk(range)) {
        zdReportError("fillBiomeRange(): range outside the supported sizes or coordinates");
        return ZD_ERR_RANGE;
    }
    const ScaledRange& r = *range;
    // Nether and End fill every level themselves. Any other dimension besides the overworld,
    // ZD_DIM_UNSEEDED included, answers ZD_NOT_SEEDED.
    if (g->dimension == ZD_DIM_NETHER) return fillNetherBiomes(&g->nether, out, r, g->version, g->zoomSeedHash);
    if (g->dimension == ZD_DIM_END) return fillEndBiomes(&g->end, out, r, g->version, g->zoomSeedHash);
    if (g->dimension != ZD_DIM_OVERWORLD) return ZD_NOT_SEEDED;

    const int64_t plane = int64_t(r.sx) * r.sz;
    if (layered(g->version)) {
        const BiomeLayer* entry = entryLayerForScale(g, r.scale);
        if (!entry) return ZD_NO_ENTRY;
        // Clears level 0 before the layer chain writes into it.
        if (plane > 0) std::memset(out, 0, size_t(plane) * sizeof(int32_t));
        int32_t err = entry->getMap(entry, out, r.x, r.z, r.sx, r.sz);
        if (err) return err;
    } else if (g->version >= 22) {
        // Returns at once, so the level copy below never runs for the climate path.
        return fillClimateBiomes(&g->climate, out, r, g->zoomSeedHash);
    } else {
        BetaSurfaceNoise* surface = nullptr;
        // Unless oceans are turned off, the Beta fill needs a surface noise seeded from the world
        // seed. It is allocated per call and freed right after; free of a null pointer does
        // nothing when the flag skips it.
        if (!(g->flags & ZD_FLAG_BETA_NO_OCEANS)) {
            surface = static_cast<BetaSurfaceNoise*>(std::malloc(sizeof(BetaSurfaceNoise)));
            if (!surface) {
                zdReportError("fillBiomeRange(): out of memory");
                return ZD_ERR_NOMEM;
            }
            initBetaSurfaceNoise(surface, uint64_t(g->seed));
        }
        int32_t err = fillBetaBiomes(&g->beta, surface, out, r);
        std::free(surface);
        if (err) return err;
    }
    // Copies level 0 to each level above it. For example, with sy 3 and a 4 x 4 plane, out[0..15]
    // goes to out[16..31] and out[32..47]; the 2D fill skips this.
    if (copyLevels && r.sy >= 2 && plane >= 1)
        for (int64_t k = 1; k < r.sy; k++) std::memcpy(out + k * plane, out, size_t(plane) * sizeof(int32_t));
    return 0;
}

}  // namespace

void setupBiomeGenerator(BiomeGenerator* g, int32_t version, uint32_t flags) {
    // Zeroing the whole record first leaves custom, the unused paths and every field the version
    // does not touch at zero or null.
    std::memset(g, 0, sizeof *g);
    g->version = version;
    g->dimension = ZD_DIM_UNSEEDED;
    g->flags = flags;
    if (layered(version)) {
        buildLayerStack(&g->layerStack, version, int32_t(flags & ZD_FLAG_LARGE_BIOMES));
        g->custom = nullptr;
        // From version 16 with ZD_FLAG_FORCE_OCEAN_VARIANTS, spare layers 2..4 wrap the 16, 64 and
        // 256 entries with mapForcedOceanMix. They take the old entry and layer slot 52, 50 or 48
        // as inputs, and the old entry is read before its slot is overwritten.
        if ((flags & ZD_FLAG_FORCE_OCEAN_VARIANTS) && version >= 16) {
            BiomeLayerStack& s = g->layerStack;
            BiomeLayer** entries[3] = {&s.entry16, &s.entry64, &s.entry256};
            const int tempSlots[3] = {52, 50, 48};
            for (int k = 0; k < 3; k++) {
                BiomeLayer* l = &g->spare[2 + k];
                initBiomeLayer(l, mapForcedOceanMix, version, 1, 0, 0, *entries[k], &s.layers[tempSlots[k]]);
                *entries[k] = l;
            }
        }
    } else if (version >= 22) {
        setupBiomeNoise(&g->climate, version);
    } else {
        g->beta.version = version;
    }
}

// Resets zoomSeedHash, then seeds only the chosen dimension's state; the other paths keep what
// they held.
void seedGenerator(BiomeGenerator* g, int32_t dimension, uint64_t seed) {
    g->dimension = dimension;
    g->seed = int64_t(seed);
    g->zoomSeedHash = 0;
    const int32_t v = g->version;
    if (dimension == ZD_DIM_OVERWORLD) {
        bool fromStack = false;
        if (v <= 1) {
            seedBetaNoise(&g->beta, seed);
        } else if (v >= 22) {
            setBiomeSeed(&g->climate, seed, int32_t(g->flags & ZD_FLAG_LARGE_BIOMES));
        } else {
            BiomeLayer* start = g->custom ? g->custom : g->layerStack.entry1;
            if (start) seedLayerChain(start, seed);
            fromStack = !g->custom && g->layerStack.entry1;
        }
        // From version 18 the zoom hash is entry1's startSalt when the stack itself was seeded.
        // Otherwise it is the SHA-256 seed hash, as for the climate path or a custom entry.
        if (v >= 18) g->zoomSeedHash = fromStack ? g->layerStack.entry1->startSalt : hashSeedSha256(seed);
    } else if (dimension == ZD_DIM_NETHER) {
        // Nether noise is seeded only from version 19 and End noise only from 12.
        if (v >= 19) seedNetherNoise(&g->nether, seed);
        if (v >= 18) g->zoomSeedHash = hashSeedSha256(seed);
    } else if (dimension == ZD_DIM_END) {
        if (v >= 12) seedEndNoise(&g->end, v, seed);
        if (v >= 18) g->zoomSeedHash = hashSeedSha256(seed);
    } else {
        if (v >= 18) g->zoomSeedHash = hashSeedSha256(seed);
    }
}

const BiomeLayer* entryLayerForScale(const BiomeGenerator* g, int32_t scale) {
    if (!layered(g->version)) return nullptr;
    const BiomeLayerStack& s = g->layerStack;
    switch (scale) {
        case 0: return g->custom;
        case 1: return s.entry1;
        case 4: return s.entry4;
        case 16: return s.entry16;
        case 64: return s.entry64;
        case 256: return s.entry256;
        default: return nullptr;
    }
}

int64_t getMinCacheSize(const BiomeGenerator* g, int32_t scale, int32_t sizeX, int32_t sizeY, int32_t sizeZ) {
    // sizeY 0 counts as one level, matching rangeOk.
    if (sizeY == 0) sizeY = 1;
    if (sizeX < 0 || sizeY < 0 || sizeZ < 0 || sizeX > ZD_MAX_BUFFER_ENTRIES || sizeY > ZD_MAX_BUFFER_ENTRIES ||
        sizeZ > ZD_MAX_BUFFER_ENTRIES) {
        zdReportError("getMinCacheSize(): request size out of range");
        return 0;
    }
    const int64_t sx = sizeX, sy = sizeY, sz = sizeZ;
    const int64_t base = sx * sy * sz;
    int64_t total;
    bool generic = false;
    if (g->version <= 1) {
        if (scale > 4) {
            total = base;
        } else if (!(g->flags & ZD_FLAG_BETA_NO_OCEANS)) {
            // Beta with oceans adds (2 * (min(sx, sz) >> s) + 3) * 64 entries, where s is 2 at
            // scales 0 and 1, 1 at 2 and 3, and 0 at 4. For example, scale 1 at 16 x 16 gives (8 +
            // 3) * 64 = 704.
            int s = scale < 0 ? 2 : 2 >> (scale >> 1);  // scale is 0..4 here
            total = base + (2 * ((sx < sz ? sx : sz) >> s) + 3) * 64;
        } else if (g->dimension == ZD_DIM_OVERWORLD) {
            total = base;
        } else {
            generic = true;
            total = 0;
        }
    } else if (layered(g->version) && g->dimension == ZD_DIM_OVERWORLD) {
        const BiomeLayer* entry = entryLayerForScale(g, scale);
        if (!entry) {
            zdReportError("getMinCacheSize(): failed to determine scaled entry");
            return 0;
        }
        int64_t maxW = sx, maxD = sz, sum = 0;
        layerChainArea(entry, sx, sz, &maxW, &maxD, &sum);
        // A layered overworld needs the result plus maxW * maxD and sum as layerChainArea reports
        // them for the entry's chain, less one sx * sz plane.
        total = base + maxW * maxD + sum - sx * sz;
    } else {
        generic = true;
        total = 0;
    }
    if (generic) {
        // Other paths at scale 1 or below add a quarter-resolution grid with 2 extra per side. For
        // example, 16 x 1 x 16 adds 6 * 3 * 6 = 108 to 256, 364 in all.
        if (scale > 1)
            total = base;
        else
            total = base + (((sx + 3) >> 2) + 2) * (((sy + 3) >> 2) + 2) * (((sz + 3) >> 2) + 2);
    }
    if (total > ZD_MAX_BUFFER_ENTRIES) {
        zdReportError("getMinCacheSize(): request too large");
        return 0;
    }
    return total;
}

int32_t* newBiomeBuffer(const BiomeGenerator* g, const ScaledRange* r) {
    int64_t n = getMinCacheSize(g, r->scale, r->sx, r->sy, r->sz);
    if (n <= 0) return nullptr;
    return static_cast<int32_t*>(std::calloc(size_t(n), sizeof(int32_t)));
}

int32_t fillBiomeRange(const BiomeGenerator* g, int32_t* out, const ScaledRange* range) {
    return fillDispatch(g, out, range, true);
}

int32_t fillBiomeRange2D(const BiomeGenerator* g, int32_t* out, const ScaledRange* range) {
    return fillDispatch(g, out, range, false);
}

int32_t sampleBiomeAt(const BiomeGenerator* g, int32_t scale, int32_t x, int32_t y, int32_t z) {
    int64_t n = getMinCacheSize(g, scale, 1, 1, 1);
    if (n <= 0) return -1;
    int32_t* buf = static_cast<int32_t*>(std::calloc(size_t(n), sizeof(int32_t)));
    if (!buf) return -1;
    // One cell on one level, so the 2D fill is enough and the scratch is sized for exactly that
    // request.
    ScaledRange r{scale, x, z, 1, 1, y, 1};
    int32_t err = fillBiomeRange2D(g, buf, &r);
    int32_t id = err ? -1 : buf[0];
    std::free(buf);
    return id;
}

int32_t sampleBiomeAtChunk(const BiomeGenerator* g, int32_t chunkX, int32_t chunkZ, int32_t y) {
    // Multiplies in unsigned arithmetic so far chunks wrap rather than overflow signed ints. For
    // example, chunk (2, -1) samples block (40, -8) up to version 18 and cell (10, -2) after that.
    const int32_t cx = int32_t(uint32_t(chunkX)), cz = int32_t(uint32_t(chunkZ));
    if (g->version <= 18)
        return sampleBiomeAt(g, 1, int32_t(uint32_t(cx) * 16u + 8u), 0, int32_t(uint32_t(cz) * 16u + 8u));
    if (g->version <= 21)
        return sampleBiomeAt(g, 4, int32_t(uint32_t(cx) * 4u + 2u), 0, int32_t(uint32_t(cz) * 4u + 2u));
    // From version 22 the level is y >> 2; for example, y 64 samples level 16.
    return sampleBiomeAt(g, 4, int32_t(uint32_t(cx) * 4u + 2u), y >> 2, int32_t(uint32_t(cz) * 4u + 2u));
}

namespace {
struct VersionName {
    int32_t index;
    const char* text;
    const char* alias;
};
const VersionName kVersions[] = {
    {1, "Beta 1.7", nullptr}, {2, "Beta 1.8", nullptr}, {3, "1.0", "1.0.0"},     {4, "1.1", "1.1.0"},
    {5, "1.2", "1.2.5"},      {6, "1.3", "1.3.2"},      {7, "1.4", "1.4.7"},     {8, "1.5", "1.5.2"},
    {9, "1.6", "1.6.4"},      {10, "1.7", "1.7.10"},    {11, "1.8", "1.8.9"},    {12, "1.9", "1.9.4"},
    {13, "1.10", "1.10.2"},   {14, "1.11", "1.11.2"},   {15, "1.12", "1.12.2"},  {16, "1.13", "1.13.2"},
    {17, "1.14", "1.14.4"},   {18, "1.15", "1.15.2"},   {19, "1.16.1", nullptr}, {20, "1.16", "1.16.5"},
    {21, "1.17", "1.17.1"},   {22, "1.18", "1.18.2"},   {23, "1.19.2", nullptr}, {24, "1.19", "1.19.4"},
    {25, "1.20", "1.20.6"},   {26, "1.21.1", nullptr},  {27, "1.21.3", "1.21.2"}, {28, "1.21.4", "1.21 WD"},
    {29, "1.21.5", nullptr},  {30, "1.21.6", nullptr},  {31, "1.21.9", nullptr}, {32, "1.21.11", "1.21"},
    {33, "26.1", nullptr},    {34, "26.2", nullptr},    {35, "26.3", nullptr},
};
}  // namespace

const char* versionText(int32_t index) {
    for (const VersionName& v : kVersions)
        if (v.index == index) return v.text;
    return "?";
}

int32_t versionFromText(const char* text) {
    if (!text) return 0;
    // Searches from the last entry, so a text matching several entries would give the latest
    // index. Names and aliases are compared exactly.
    for (int k = int(sizeof kVersions / sizeof kVersions[0]) - 1; k >= 0; k--) {
        const VersionName& v = kVersions[k];
        if (std::strcmp(text, v.text) == 0 || (v.alias && std::strcmp(text, v.alias) == 0)) return v.index;
    }
    return 0;
}
