/*
 * Decides where structures may generate: candidate positions per placement region, the biomes each
 * type accepts, and biome and terrain checks at a candidate. getStructurePos turns a region into a
 * candidate block using the hook's placement record. isViableStructurePos then routes by dimension
 * to End, nether or overworld checks. The overworld checks sample biomes either through a private
 * copy of the layered generator (versions 2..21) with structure filters wired in, or directly from
 * the generator. structureTerrainFits and endCityHeightFits add climate-depth and End
 * surface-height tests for later versions.
 */
#include "structures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "biomes.h"
#include "block_range.h"
#include "end.h"
#include "floor_div.h"
#include "generator.h"
#include "rng.h"

namespace {

void reportErr(const char* fmt, int32_t a) {
    std::fprintf(stderr, fmt, a);
    std::fflush(stderr);
}

// Multiplies in unsigned arithmetic, so a chunk-to-block conversion wraps instead of overflowing a
// signed int.
int32_t mul16(int32_t v) { return int32_t(uint32_t(v) * 16u); }

// Each term is sign-extended and then added modulo 2^64, so negative region coordinates mix in
// consistently.
uint64_t regionSeed(uint64_t seed, int32_t rx, int32_t rz, int32_t salt) {
    return uint64_t(int64_t(rx)) * 341873128712ULL + uint64_t(int64_t(rz)) * 132897987541ULL + seed +
           uint64_t(int64_t(salt));
}

// Draws 31 bits and maps them to [0, n). For a power of two the value is scaled (n = 8, v = 2^30
// gives 4); otherwise the plain remainder is used, with no redraw.
int32_t quickOffset(LcgRandom* r, int32_t n) {
    int32_t v = lcgNextBits(r, 31);
    if ((n & (n - 1)) == 0) return int32_t((int64_t(n) * v) >> 31);
    return v % n;
}

// Candidate by quick offsets: the common rule of most region types.
BlockPos2 quickCandidate(uint64_t seed, int32_t rx, int32_t rz, const StructurePlacement& p) {
    LcgRandom r = lcgSetSeed(regionSeed(seed, rx, rz, p.salt));
    int32_t dx = quickOffset(&r, p.chunkRange);
    int32_t dz = quickOffset(&r, p.chunkRange);
    // Chunk = region * regionSize + offset, then times 16. Example: region 2, size 32, offset 5
    // gives chunk 69 and block 1104.
    return BlockPos2{mul16(int32_t(uint32_t(rx) * uint32_t(p.regionSize)) + dx),
                     mul16(int32_t(uint32_t(rz) * uint32_t(p.regionSize)) + dz)};
}

bool outpostDraw(uint64_t seed, int32_t x, int32_t z) {
    // x >> 8 and z >> 8 group blocks into 256-block squares, so every candidate in one square gets
    // the same answer. The first 32-bit draw is discarded before the one-in-five test.
    LcgRandom r = lcgSetSeed(uint64_t(int64_t((x >> 8) ^ ((z >> 8) << 4))) ^ seed);
    lcgNextBits(&r, 32);
    return lcgNextInt(&r, 5) == 0;
}

// Ids 0..127 test bit (id & 63) of the first mask and ids 128..191 test bit (id & 63) of the
// second. Negative ids, including the -1 of a failed sample, and ids from 192 fail.
bool inMasks(int32_t id, uint64_t first, uint64_t second) {
    if (id < 0) return false;
    if (id < 128) return (first >> (id & 63)) & 1;
    if (id < 192) return (second >> (id & 63)) & 1;
    return false;
}

// ---------------------------------------------------------------- layered view

// A private copy of the generator's layer chain, with the structure filters
// wired into the climate-to-biome and shore layers. Sampling through it never
// touches the shared generator.
struct FilterContext {
    int32_t type;
    int32_t version;
};

int32_t structureClimateLayerFilter(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h);
int32_t structureCoastLayerFilter(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h);

struct LayerView {
    // A full copy of the generator's layer slots; the constructor rebinds the pointers inside it
    // to the copy.
    BiomeLayer layers[LAYER_SLOT_COUNT];
    const BiomeLayer* entry1 = nullptr;
    const BiomeLayer* entry4 = nullptr;
    const BiomeLayer* riverMix = nullptr;
    const BiomeLayer* shore = nullptr;
    // This is the entry that Sampler reads at scale 0. The use... helpers in viableOverworld set
    // it before each scale-0 sample; while it is null such samples answer -1.
    const BiomeLayer* custom = nullptr;
    // Filter layers in the copy reach this member through their data pointer.
    FilterContext ctx;

    LayerView(const BiomeGenerator* g, int32_t type) : ctx{type, g->version} {
        const BiomeLayer* base = g->layerStack.layers;
        std::memcpy(layers, base, sizeof layers);
        // A pointer into the generator's slot array moves to the same slot of the copy; a pointer
        // outside that array is kept as is.
        auto relocate = [&](const BiomeLayer* p) -> BiomeLayer* {
            if (p >= base && p < base + LAYER_SLOT_COUNT) return layers + (p - base);
            return const_cast<BiomeLayer*>(p);
        };
        for (BiomeLayer& l : layers) {
            l.p = relocate(l.p);
            l.p2 = relocate(l.p2);
            // With the filters in place, a whole chain query fails as soon as no cell of its area
            // can still hold the structure, so rejected sites are found without finishing the
            // chain.
            if (l.getMap == mapClimateBiomes) {
                l.getMap = structureClimateLayerFilter;
                l.data = &ctx;
            } else if (l.getMap == mapCoastBiomes) {
                l.getMap = structureCoastLayerFilter;
                l.data = &ctx;
                shore = &l;
            } else if (l.getMap == mapRiverMix) {
                riverMix = &l;
            }
        }
        entry1 = relocate(g->layerStack.entry1);
        entry4 = relocate(g->layerStack.entry4);
    }
    // A copy or move would leave its layers pointing at the original's slots and ctx. This is why
    // viableOverworld keeps the view behind a unique_ptr.
    LayerView(const LayerView&) = delete;
    LayerView& operator=(const LayerView&) = delete;
};

// Answers -1 for a missing entry or when the chain reports an error; a structure filter rejecting
// the area counts as such an error.
int32_t layerSample(const BiomeLayer* entry, int32_t x, int32_t z) {
    if (!entry) return -1;
    int64_t maxW = 1, maxD = 1, sum = 0;
    // layerChainArea grows the 1x1 request into the widest area and the total scratch that any
    // layer down the chain needs, so one buffer serves the whole query.
    layerChainArea(entry, 1, 1, &maxW, &maxD, &sum);
    std::vector<int32_t> buf(size_t(maxW * maxD + sum + 1), 0);
    return entry->getMap(entry, buf.data(), x, z, 1, 1) ? -1 : buf[0];
}

// Samples the generator at a scale: through the private layer view for the
// layered versions, directly (read-only) otherwise.
struct Sampler {
    const BiomeGenerator* g;
    LayerView* view;  // null from "1.18" on, and outside the overworld

    // Without a view every scale goes straight to the generator, with scale 0 read as 4. With a
    // view only scales 0, 1 and 4 are answered, and any other scale gives -1.
    int32_t at(int32_t scale, int32_t x, int32_t y, int32_t z) const {
        if (!view) return sampleBiomeAt(g, scale == 0 ? 4 : scale, x, y, z);
        switch (scale) {
            case 0: return layerSample(view->custom, x, z);
            case 1: return layerSample(view->entry1, x, z);
            case 4: return layerSample(view->entry4, x, z);
            default: return -1;
        }
    }
};

// Nonzero when a climate-stage biome id can still lead to this type; types not listed accept every
// id.
int32_t climateFilterPasses(int32_t type, int32_t id) {
    switch (type) {
        case ST_DESERT_PYRAMID:
        case ST_DESERT_WELL: return id == desert || isBadlandsBiome(id);
        case ST_JUNGLE_PYRAMID: return id == jungle;
        case ST_SWAMP_HUT: return id == swamp;
        case ST_IGLOO: return id == snowy_tundra || id == snowy_taiga;
        case ST_OCEAN_RUIN:
        case ST_SHIPWRECK:
        case ST_MONUMENT:
        case ST_BURIED_TREASURE: return isOceanBiome(id);
        case ST_MANSION: return id == dark_forest;
        default: return 1;
    }
}

// Covers types 1..9, buried treasure and desert well; every other type passes the coast stage
// unfiltered.
bool coastFilterApplies(int32_t type) {
    return (type >= ST_DESERT_PYRAMID && type <= ST_MANSION) || type == ST_BURIED_TREASURE ||
           type == ST_DESERT_WELL;
}

int32_t structureClimateLayerFilter(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    int32_t err = mapClimateBiomes(l, out, x, z, w, h);
    if (err) return err;
    const FilterContext* c = static_cast<const FilterContext*>(l->data);
    // The filter answers 1, an error to the chain, only when no cell of the w x h area passes,
    // which aborts the query. A single passing cell lets the real biomes through unchanged.
    const int64_t n = int64_t(w) * h;
    for (int64_t i = 0; i < n; i++)
        if (climateFilterPasses(c->type, out[i])) return 0;
    return 1;
}

int32_t structureCoastLayerFilter(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    int32_t err = mapCoastBiomes(l, out, x, z, w, h);
    if (err) return err;
    const FilterContext* c = static_cast<const FilterContext*>(l->data);
    if (!coastFilterApplies(c->type)) return 0;
    const int64_t n = int64_t(w) * h;
    for (int64_t i = 0; i < n; i++)
        if (isViableFeatureBiome(c->version, c->type, out[i])) return 0;
    return 1;
}

int32_t areaViable(const BiomeGenerator* g, const LayerView* view, int32_t x, int32_t y, int32_t z, int32_t radius,
                   uint64_t m1, uint64_t m2, int32_t cornersOnly) {
    // A circle reaching past the working block range is not viable rather than wrapped.
    if (!zdBlockInRange(int64_t(x) - radius) || !zdBlockInRange(int64_t(x) + radius) ||
        !zdBlockInRange(int64_t(z) - radius) || !zdBlockInRange(int64_t(z) + radius) ||
        !zdBlockInRange(int64_t(y) - radius))
        return 0;
    // The area is measured in 4-block cells. Example: x = 100 with radius 29 spans blocks 71..129,
    // which is cells 17..32, so w = 16.
    const int32_t x0 = (x - radius) >> 2, x1 = (x + radius) >> 2;
    const int32_t z0 = (z - radius) >> 2, z1 = (z + radius) >> 2;
    const int32_t y4 = (y - radius) >> 2;
    Sampler s{g, const_cast<LayerView*>(view)};
    // The four corners are tested first, so most rejections cost four single samples before any
    // area buffer is made.
    const int32_t corners[4][2] = {{x0, z0}, {x1, z1}, {x0, z1}, {x1, z0}};
    for (const auto& c : corners) {
        int32_t id = s.at(4, c[0], y4, c[1]);
        if (!inMasks(id, m1, m2)) return 0;
    }
    if (cornersOnly > 0) return 1;
    const int32_t w = x1 - x0 + 1, h = z1 - z0 + 1;
    // Versions up to 21 fill the whole cell rectangle from the layered generator. A passed view is
    // used when there is one, and its filters may abort the fill, which counts as not viable.
    // Otherwise a fresh buffer comes from the generator.
    if (g->version <= 21) {
        if (view) {
            int64_t maxW = w, maxD = h, sum = 0;
            layerChainArea(view->entry4, w, h, &maxW, &maxD, &sum);
            std::vector<int32_t> buf(size_t(maxW * maxD + sum + int64_t(w) * h), 0);
            if (view->entry4->getMap(view->entry4, buf.data(), x0, z0, w, h)) return 0;
            for (int64_t i = 0; i < int64_t(w) * h; i++)
                if (!inMasks(buf[size_t(i)], m1, m2)) return 0;
            return 1;
        }
        ScaledRange r{4, x0, z0, w, h, y4, 1};
        int32_t* buf = newBiomeBuffer(g, &r);
        if (!buf) return 0;
        // A failed fill counts as not viable, and the buffer is freed on both paths.
        int32_t ok = fillBiomeRange(g, buf, &r) == 0;
        for (int64_t i = 0; ok && i < int64_t(w) * h; i++)
            if (!inMasks(buf[i], m1, m2)) ok = 0;
        std::free(buf);
        return ok;
    }
    // Later versions sample the climate cell by cell, passing the same hint to every call.
    uint64_t hint = 0;
    for (int32_t cx = x0; cx <= x1; cx++)
        for (int32_t cz = z0; cz <= z1; cz++) {
            int32_t id = sampleClimate(&g->climate, nullptr, cx, y4, cz, &hint, 0);
            if (!inMasks(id, m1, m2)) return 0;
        }
    return 1;
}

// Centre cell of a layout box at chunk (cx, cz).
void layoutCentreCell(const StructureLayout& l, int32_t cx, int32_t cz, int32_t* outX, int32_t* outZ) {
    // These are twice the box centre, so halving floors start + (size - 1) / 2. Example: chunk 2,
    // xStart 3, xSize 10 gives 79, then block 39, then cell 9.
    int32_t vx = 2 * (cx * 16 + l.xStart) + l.xSize - 1;
    int32_t vz = 2 * (cz * 16 + l.zStart) + l.zSize - 1;
    *outX = (vx / 2) >> 2;
    *outZ = (vz / 2) >> 2;
}

constexpr uint64_t kDeepOceanMask = 0x7800001000000ULL;
constexpr uint64_t kOceanRiverMask = 0x7f00001000c81ULL;

int32_t viableOverworld(int32_t type, const BiomeGenerator* g, int32_t x, int32_t z, int32_t filter);

}  // namespace

// ---------------------------------------------------------------- names

const char* structureTypeName(int32_t type) {
    // Indexed by type number. Types 0 and 23 have no name and answer null, as do numbers outside
    // 0..27.
    static const char* const kNames[28] = {
        nullptr,          "desert_pyramid",   "jungle_pyramid",   "swamp_hut",        "igloo",
        "village",        "ocean_ruin",       "shipwreck",        "monument",         "mansion",
        "pillager_outpost", "ruined_portal",  "ruined_portal_nether", "ancient_city", "buried_treasure",
        "mineshaft",      "desert_well",      "amethyst_geode",   "fortress",         "bastion_remnant",
        "nether_fossil",  "end_city",         "end_gateway",      nullptr,            "trail_ruins",
        "trial_chambers", "abandoned_camp",   "stronghold",
    };
    if (type < 0 || type > 27) return nullptr;
    return kNames[type];
}

int32_t getLootTableCountForStructure(int32_t type, int32_t version) {
    // Villages have one loot table before version 17 and 16 from then on. Type 0 and any number
    // outside 1..27 log an error and answer -1.
    switch (type) {
        case 3: case 8: case 16: case 17: case 20: case 22: case 23: case 24: return 0;
        case 1: case 4: case 9: case 10: case 11: case 12: case 14: case 15: case 18: case 21: return 1;
        case 2: case 6: case 13: return 2;
        case 7: case 26: case 27: return 3;
        case 19: return 4;
        case 25: return 13;
        case 5: return version < 17 ? 1 : 16;
    }
    reportErr("ERR getLootTableCountForStructure: not implemented for structure type %d\n", type);
    return -1;
}

// ---------------------------------------------------------------- candidates

int32_t scanMineshaftChunks(int32_t version, uint64_t seed, int32_t x0, int32_t z0, int32_t x1, int32_t z1,
                            BlockPos2* out, int32_t capacity) {
    // An empty rectangle answers 0 and writes nothing to out.
    if (x0 > x1 || z0 > z1) return 0;
    LcgRandom r = lcgSetSeed(seed);
    // Two longs drawn from the world seed are mixed with each chunk's coordinates to seed that
    // chunk's own random.
    const uint64_t a = uint64_t(lcgNextLong(&r)), b = uint64_t(lcgNextLong(&r));
    int32_t count = 0;
    // The loop counters are 64-bit, so a rectangle ending at the int32 maximum still terminates,
    // and the seed products are formed in 64 bits.
    for (int64_t x = x0; x <= x1; x++) {
        for (int64_t z = z0; z <= z1; z++) {
            LcgRandom c = lcgSetSeed((uint64_t(x) * a) ^ (uint64_t(z) * b) ^ seed);
            bool hit;
            // Up to version 15 a hit also depends on distance, with m the larger of |x| and |z| in
            // chunks. Chunks 80 or more out always pass; nearer ones pass when a draw below 80 is
            // below m, so at m = 20 one draw in four passes.
            if (version <= 15) {
                lcgNextBits(&c, 32);
                hit = lcgNextDouble(&c) < 0.004;
                if (hit) {
                    int64_t m = std::max(std::llabs(x), std::llabs(z));
                    hit = m >= 80 || lcgNextInt(&c, 80) < m;
                }
            } else {
                hit = lcgNextDouble(&c) < 0.004;
            }
            if (!hit) continue;
            // Every hit is counted even past capacity or with a null out, so the answer can exceed
            // capacity and the call can serve as a pure count.
            if (out && count < capacity) out[count] = BlockPos2{mul16(int32_t(x)), mul16(int32_t(z))};
            count++;
        }
    }
    return count;
}

int32_t getStructurePos(int32_t type, int32_t v, uint64_t seed, int32_t rx, int32_t rz, BlockPos2* out) {
    StructurePlacement p;
    // A type that does not generate in this version answers 0 before the sanity checks run.
    if (!lookupStructurePlacement(type, v, &p)) return 0;
    // A hook may answer 1 with a zero region size or range; that is refused with -1 before any
    // division or draw uses it.
    if (type < 0 || type > 26 || p.regionSize <= 0 || p.chunkRange <= 0) {
        reportErr("ERR getStructurePos: unsupported structure type %d\n", type);
        return -1;
    }
    const int32_t R = p.regionSize, n = p.chunkRange;
    switch (type) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
        case 11: case 12: case 13: case 24: case 25: case 26:
            *out = quickCandidate(seed, rx, rz, p);
            return 1;
        case 8: case 9: case 21: {
            LcgRandom r = lcgSetSeed(regionSeed(seed, rx, rz, p.salt));
            // Each offset is the average of two draws, which biases it towards the region's
            // middle. Example: n = 27 with draws 5 and 20 gives 12.
            int32_t a = lcgNextBits(&r, 31) % n, b = lcgNextBits(&r, 31) % n;
            int32_t c = lcgNextBits(&r, 31) % n, d = lcgNextBits(&r, 31) % n;
            out->x = mul16(int32_t(uint32_t(rx) * uint32_t(R)) + (a + b) / 2);
            out->z = mul16(int32_t(uint32_t(rz) * uint32_t(R)) + (c + d) / 2);
            if (type != 21) return 1;
            // End cities also need the candidate's squared block distance from the origin to be
            // above 1016063.
            return int64_t(out->x) * out->x + int64_t(out->z) * out->z > 1016063 ? 1 : 0;
        }
        case 10:
            *out = quickCandidate(seed, rx, rz, p);
            // Outposts keep the quick candidate but pass only on outpostDraw's extra one-in-five
            // draw, which viableOverworld repeats.
            return outpostDraw(seed, out->x, out->z) ? 1 : 0;
        case 14: {
            LcgRandom r = lcgSetSeed(regionSeed(seed, rx, rz, p.salt));
            // Buried treasure treats every chunk as its own region: the candidate is block 9 of
            // the chunk, kept when a float draw is below 0.01.
            out->x = mul16(rx) + 9;
            out->z = mul16(rz) + 9;
            return double(lcgNextFloat(&r)) < 0.01 ? 1 : 0;
        }
        // Asks the mineshaft scan about the single chunk (rx, rz) with room for one result, so the
        // answer is 0 or 1.
        case 15: return scanMineshaftChunks(v, seed, rx, rz, rx, rz, out, 1);
        case 16: case 17: case 22: case 23: {
            const int32_t bx = mul16(rx), bz = mul16(rz);
            *out = BlockPos2{bx, bz};
            // Per-chunk features seed from the chunk's population seed plus the salt; rx and rz
            // are chunk coordinates here.
            const uint64_t s = populationSeed(v, int64_t(seed), bx, bz) + uint64_t(int64_t(p.salt));
            int32_t ox, oz;
            if (v <= 21) {
                LcgRandom r = lcgSetSeed(s);
                // A rarity below 1 is a probability, so the desert well's 0.001 keeps one chunk in
                // a thousand. Otherwise int(rarity) is N in a one-in-N draw, such as the gateway's
                // 700 before version 21.
                if (p.rarity < 1.0f) {
                    if (!(lcgNextFloat(&r) < p.rarity)) return 0;
                } else if (lcgNextInt(&r, int32_t(p.rarity)) != 0) {
                    return 0;
                }
                ox = lcgNextInt(&r, 16);
                oz = lcgNextInt(&r, 16);
            } else {
                // From version 22 the draw uses xoroshiro and compares a float with rarity
                // directly; this matches the table's probabilities from version 21 on.
                XoroshiroRandom r = xoroshiroFromSeed(s);
                if (!(xNextFloat(&r) < p.rarity)) return 0;
                ox = xNextIntJava(&r, 16);
                oz = xNextIntJava(&r, 16);
            }
            *out = BlockPos2{bx + ox, bz + oz};
            return 1;
        }
        case 18: case 19: {
            // Old fortresses use 16-chunk regions. The candidate chunk is 16 * rx + 4 + a draw
            // below 8 on each axis, and it is kept on one draw in three.
            if (type == 18 && v <= 18) {
                LcgRandom r = lcgSetSeed(uint64_t(int64_t(rx ^ int32_t(uint32_t(rz) << 4))) ^ seed);
                lcgNextBits(&r, 32);
                bool ok = lcgNextInt(&r, 3) == 0;
                out->x = mul16(mul16(rx) + 4 + lcgNextInt(&r, 8));
                out->z = mul16(mul16(rz) + 4 + lcgNextInt(&r, 8));
                return ok ? 1 : 0;
            }
            if (v <= 21) {
                LcgRandom r = lcgSetSeed(regionSeed(seed, rx, rz, p.salt));
                int32_t dx = lcgNextInt(&r, n), dz = lcgNextInt(&r, n);
                out->x = mul16(int32_t(uint32_t(rx) * uint32_t(R)) + dx);
                out->z = mul16(int32_t(uint32_t(rz) * uint32_t(R)) + dz);
                // Versions 19..21 share one candidate between fortress and bastion: draws 0 and 1
                // out of five make it a fortress, and 2..4 make it a bastion.
                int32_t k = lcgNextInt(&r, 5);
                return (type == 18) == (k < 2) ? 1 : 0;
            }
            *out = quickCandidate(seed, rx, rz, p);
            // From version 22 every fortress candidate is kept. A bastion keeps the same candidate
            // on a draw of 2 or more from its chunk's large-feature seed.
            if (type == 18) return 1;
            LcgRandom r = lcgSetSeed(uint64_t(largeFeatureSeed(int64_t(seed), out->x >> 4, out->z >> 4)));
            return lcgNextInt(&r, 5) >= 2 ? 1 : 0;
        }
        // Nether fossils take every region at its corner, 32 blocks apart, with no draw.
        case 20:
            *out = BlockPos2{int32_t(uint32_t(rx) * 32u), int32_t(uint32_t(rz) * 32u)};
            return 1;
    }
    reportErr("ERR getStructurePos: unsupported structure type %d\n", type);
    return -1;
}

// ---------------------------------------------------------------- biome lists

int32_t isViableFeatureBiome(int32_t v, int32_t type, int32_t id) {
    // The village biome list grows with version: taiga joins at 13, snowy tundra at 17 and meadow
    // at 22.
    auto villageList = [&](int32_t b) {
        return b == plains || b == desert || b == savanna || (b == taiga && v >= 13) ||
               (b == snowy_tundra && v >= 17) || (b == meadow && v >= 22);
    };
    switch (type) {
        case 1: return id == desert || id == desert_hills;
        case 2: return id == jungle || id == jungle_hills || id == bamboo_jungle || id == bamboo_jungle_hills;
        case 3: return id == swamp;
        case 4: return v >= 12 && (id == snowy_tundra || id == snowy_taiga || id == snowy_slopes);
        case 5: return villageList(id);
        case 6: return v >= 16 && isOceanBiome(id);
        case 7: return v >= 16 && (isOceanBiome(id) || id == beach || id == snowy_beach);
        case 8: return v >= 11 && isDeepOceanBiome(id);
        case 9: return v >= 14 && (id == dark_forest || id == dark_forest_hills || (id == pale_garden && v >= 29));
        case 10:
            if (v < 17) return 0;
            // Outposts in versions 17..21 share the village list; from 22 on they use the list
            // below, which adds grove, the peaks, the slopes and cherry grove.
            if (v <= 21) return villageList(id);
            switch (id) {
                case plains: case desert: case taiga: case snowy_tundra: case savanna: case meadow: case grove:
                case snowy_slopes: case jagged_peaks: case frozen_peaks: case stony_peaks: case cherry_grove:
                    return 1;
            }
            return 0;
        // Ruined portals accept any biome from version 19.
        case 11: case 12: return v >= 19 ? 1 : 0;
        case 13: return v >= 23 && id == deep_dark;
        case 14: return v >= 16 && (id == beach || id == snowy_beach);
        case 15: return biomeInOverworld(v, id);
        case 16: return id == desert;
        case 18:
            return id == nether_wastes || id == soul_sand_valley || id == crimson_forest || id == warped_forest ||
                   id == basalt_deltas;
        case 19:
            return v >= 19 && (id == nether_wastes || id == soul_sand_valley || id == crimson_forest ||
                               id == warped_forest);
        case 20: return v >= 19 && id == soul_sand_valley;
        case 21: return v >= 12 && (id == end_midlands || id == end_highlands);
        case 22: return v >= 16 && id == end_highlands;
        case 24:
            return v >= 25 && (id == taiga || id == jungle || id == snowy_taiga || id == giant_tree_taiga ||
                               id == tall_birch_forest || id == giant_spruce_taiga);
        case 25: return v >= 26 && id != deep_dark && biomeInOverworld(v, id);
        case 26:
            if (v < 35) return 0;
            switch (id) {
                case forest: case taiga: case swamp: case jungle_edge: case birch_forest: case snowy_taiga:
                case giant_tree_taiga: case wooded_mountains: case savanna: case wooded_badlands_plateau:
                case flower_forest: case tall_birch_forest: case giant_spruce_taiga: case bamboo_jungle:
                case meadow: case cherry_grove: case pale_garden: case dappled_forest:
                    return 1;
            }
            return 0;
    }
    // Types absent from the switch (0, 17, 23 and unknown numbers) log an error and answer 0.
    reportErr("ERR isViableFeatureBiome: not implemented for structure type %d\n", type);
    return 0;
}

// Answers 0 for biomes outside the version's overworld and for any ocean. The cases below are
// version-dependent exceptions, and any other overworld biome counts as inland.
int32_t isInlandBiome(int32_t v, int32_t id) {
    if (!biomeInOverworld(v, id) || isOceanBiome(id)) return 0;
    switch (id) {
        case swamp: return v < 10;
        case river: case frozen_river: case beach: case snowy_beach: case swamp_hills: case deep_dark:
        case mangrove_swamp: case dappled_forest: return 0;
        case plains: case mushroom_fields: case taiga_hills: return v >= 10;
        case mushroom_field_shore: return v >= 16;
        case stone_shore: return v < 22;
        case bamboo_jungle: case bamboo_jungle_hills: return v < 19 || v > 21;
        case cherry_grove: return v >= 31;
    }
    return 1;
}

// ---------------------------------------------------------------- viability

int32_t areaBiomesViable(const BiomeGenerator* g, int32_t x, int32_t y, int32_t z, int32_t radius,
                         uint64_t firstMask, uint64_t secondMask, int32_t cornersOnly) {
    // The public form has no layer view, so layered versions read biomes straight from the
    // generator.
    return areaViable(g, nullptr, x, y, z, radius, firstMask, secondMask, cornersOnly);
}

namespace {

int32_t viableNether(int32_t type, const BiomeGenerator* g, int32_t x, int32_t z, int32_t filter) {
    const int32_t v = g->version, cx = x >> 4, cz = z >> 4;
    if (type == ST_FORTRESS) {
        // Fortresses before version 22 need no biome check; later ones give way to a bastion.
        if (v <= 21) return 1;
        StructurePlacement p;
        if (!lookupStructurePlacement(ST_FORTRESS, v, &p) || p.regionSize <= 0) return 0;
        const int32_t span = int32_t(p.regionSize) * 16;
        BlockPos2 b;
        // Finds the fortress region that holds the position. When that region draws no bastion the
        // fortress stands; otherwise it stands only where a bastion is not viable at the same
        // position.
        const int32_t rx = int32_t(floorDiv(x, span)), rz = int32_t(floorDiv(z, span));
        if (getStructurePos(ST_BASTION, v, uint64_t(g->seed), rx, rz, &b) != 1) return 1;
        return isViableStructurePos(ST_BASTION, g, x, z, filter) == 0 ? 1 : 0;
    }
    if (v <= 18) return type == ST_RUINED_PORTAL_NETHER ? 1 : 0;
    if (type == ST_RUINED_PORTAL_NETHER) return 1;
    if (type == ST_BASTION && v >= 22) {
        StructureLayout l;
        computeStructureLayout(&l, ST_BASTION, v, uint64_t(g->seed), x, z, -1);
        int32_t ccx, ccz;
        layoutCentreCell(l, cx, cz, &ccx, &ccz);
        // Bastions from version 22 sample the centre cell of their layout box, at cell height 8
        // from version 23 and 0 before that.
        int32_t id = sampleBiomeAt(g, 4, ccx, v >= 23 ? 8 : 0, ccz);
        return isViableFeatureBiome(v, type, id);
    }
    // Other nether types sample the cell at the chunk's centre; chunk 3 gives cell 14.
    int32_t id = sampleBiomeAt(g, 4, cx * 4 + 2, 0, cz * 4 + 2);
    return isViableFeatureBiome(v, type, id);
}

int32_t viableOverworld(int32_t type, const BiomeGenerator* g, int32_t x, int32_t z, int32_t filter) {
    const int32_t v = g->version, cx = x >> 4, cz = z >> 4;
    // Types whose answer needs no biome: decided before any copy is made.
    switch (type) {
        case ST_RUINED_PORTAL: case ST_RUINED_PORTAL_NETHER: return v >= 19 ? 1 : 0;
        case ST_MINESHAFT: return 1;
        case ST_GEODE: return v >= 21 ? 1 : 0;
        case ST_IGLOO: if (v < 12) return 0; break;
        case ST_OCEAN_RUIN: case ST_SHIPWRECK: case ST_BURIED_TREASURE: if (v < 16) return 0; break;
        case ST_MONUMENT: if (v < 11) return 0; break;
        case ST_MANSION: if (v < 14) return 0; break;
        case ST_OUTPOST: if (v < 17) return 0; break;
        case ST_ANCIENT_CITY: if (v < 23) return 0; break;
        case ST_TRAIL_RUINS: if (v < 25) return 0; break;
        case ST_TRIAL_CHAMBERS: if (v < 26) return 0; break;
        case ST_ABANDONED_CAMP: if (v < 35) return 0; break;
        // These types generate in every version that reaches the layered path.
        case 1: case 2: case 3: case ST_VILLAGE: case ST_DESERT_WELL: break;
        default:
            std::fprintf(stderr, "ERR isViableStructurePos: bad structure type %d or dimension %d\n", type,
                         g->dimension);
            std::fflush(stderr);
            return 0;
    }
    // Versions 2..21 use a private layer view, kept on the heap so its internal pointers stay
    // valid. Versions 1 and below are refused, and versions from 22 sample the generator directly.
    const bool layered = v >= 2 && v <= 21;
    if (!layered && v <= 1) return 0;
    std::unique_ptr<LayerView> owned;
    if (layered) owned = std::make_unique<LayerView>(g, type);
    LayerView* view = owned.get();
    Sampler s{g, view};
    // Each helper points the view's scale-0 entry at one layer before a scale-0 sample. Without a
    // view they do nothing, and scale 0 then reads the generator at scale 4.
    auto useVoronoi = [&] { if (view) view->custom = view->entry1; };
    auto useRiverMix = [&] { if (view) view->custom = view->riverMix; };
    auto useShore = [&] { if (view) view->custom = view->shore; };

    auto earlySample = [&]() {
        if (v <= 18) {
            useVoronoi();
            // From version 12 the sample moves one block further into the chunk; chunk 2 reads
            // block 41 instead of 40.
            const int32_t k = v >= 12 ? 1 : 0;
            return s.at(0, cx * 16 + 8 + k, 79, cz * 16 + 8 + k);
        }
        useRiverMix();
        return s.at(0, cx * 4 + 2, 79, cz * 4 + 2);
    };
    auto layoutCentred = [&]() {
        StructureLayout l;
        computeStructureLayout(&l, type, v, uint64_t(g->seed), x, z, -1);
        int32_t ccx, ccz;
        layoutCentreCell(l, cx, cz, &ccx, &ccz);
        // The layout's start height, converted to cells, sets the sample height.
        return isViableFeatureBiome(v, type, s.at(4, ccx, l.yStart >> 2, ccz));
    };

    switch (type) {
        // These structures are decided by one sample near the chunk's centre.
        case 1: case 2: case 3: case ST_IGLOO: case ST_OCEAN_RUIN: case ST_SHIPWRECK: case ST_BURIED_TREASURE: {
            int32_t id = earlySample();
            return id >= 0 && isViableFeatureBiome(v, type, id);
        }
        case ST_TRAIL_RUINS: {
            int32_t id = s.at(0, cx * 4 + 2, 79, cz * 4 + 2);
            return id >= 0 && isViableFeatureBiome(v, type, id);
        }
        case ST_DESERT_WELL: {
            int32_t id;
            // Desert wells sample their own block, or from version 19 the cell that holds it.
            if (v <= 18) {
                useVoronoi();
                id = s.at(0, x, 79, z);
            } else {
                useRiverMix();
                id = s.at(0, x >> 2, 79, z >> 2);
            }
            return id >= 0 && isViableFeatureBiome(v, type, id);
        }
        case ST_ANCIENT_CITY: case ST_TRIAL_CHAMBERS: case ST_ABANDONED_CAMP: return layoutCentred();
        case ST_VILLAGE: {
            // Up to version 21 a village answers the biome id it found rather than 1. A nonzero
            // filter demands that exact biome.
            if (v <= 21) {
                int32_t id;
                if (v == 18) {
                    useVoronoi();
                    id = s.at(0, cx * 16 + 9, 0, cz * 16 + 9);
                } else {
                    useRiverMix();
                    id = s.at(0, cx * 4 + 2, 0, cz * 4 + 2);
                }
                if (id < 0 || !isViableFeatureBiome(v, type, id)) return 0;
                if (filter && id != filter) return 0;
                // Up to version 12 the scale-1 biome must also be a village biome, and that id
                // becomes the answer.
                if (v <= 12) {
                    id = s.at(1, cx * 16 + 2, 0, cz * 16 + 2);
                    if (id < 0 || !isViableFeatureBiome(v, type, id)) return 0;
                }
                return id;
            }
            // From version 22 each village biome is tried in turn: the layout is built for that
            // biome and kept when its centre cell holds it. Plains also accepts meadow, and the
            // answer is the biome that was tried.
            const int32_t candidates[5] = {plains, desert, savanna, taiga, snowy_tundra};
            for (int32_t b : candidates) {
                if (filter && b != filter) continue;
                StructureLayout l;
                if (!computeStructureLayout(&l, ST_VILLAGE, v, uint64_t(g->seed), x, z, b)) continue;
                int32_t ccx, ccz;
                layoutCentreCell(l, cx, cz, &ccx, &ccz);
                int32_t id = s.at(0, ccx, 79, ccz);
                if (id == b || (b == plains && id == meadow)) return b;
            }
            return 0;
        }
        case ST_OUTPOST: {
            // The outpost's own one-in-five draw comes first, and only then are nearby villages
            // checked.
            if (!outpostDraw(uint64_t(g->seed), x, z)) return 0;
            StructurePlacement vp;
            if (!lookupStructurePlacement(ST_VILLAGE, v, &vp) || vp.regionSize <= 0) return 0;
            const int32_t R = vp.regionSize;
            // These are the village regions within 10 chunks either side; any candidate more than
            // 10 chunks away on either axis is skipped.
            const int32_t rz0 = int32_t(floorDiv(cz - 10, R)), rz1 = int32_t(floorDiv(cz + 10, R));
            const int32_t rx0 = int32_t(floorDiv(cx - 10, R)), rx1 = int32_t(floorDiv(cx + 10, R));
            for (int32_t rz = rz0; rz <= rz1; rz++) {
                for (int32_t rx = rx0; rx <= rx1; rx++) {
                    BlockPos2 vpos = quickCandidate(uint64_t(g->seed), rx, rz, vp);
                    const int32_t vcx = vpos.x >> 4, vcz = vpos.z >> 4;
                    if (std::abs(vcx - cx) > 10 || std::abs(vcz - cz) > 10) continue;
                    // From version 19 any village candidate within reach blocks the outpost;
                    // before that only a viable village does.
                    if (v >= 19) return 0;
                    if (isViableStructurePos(ST_VILLAGE, g, vpos.x, vpos.z, 0)) return 0;
                }
            }
            int32_t id;
            if (v <= 18) {
                useVoronoi();
                id = s.at(0, cx * 16 + 9, 79, cz * 16 + 9);
            } else if (v <= 21) {
                useRiverMix();
                id = s.at(0, cx * 4 + 2, 79, cz * 4 + 2);
            } else {
                LcgRandom r = lcgSetSeed(uint64_t(largeFeatureSeed(g->seed, cx, cz)));
                static const int32_t off[4][2] = {{15, 15}, {-15, 15}, {-15, -15}, {15, -15}};
                const int32_t* o = off[lcgNextInt(&r, 4)];
                // From version 22 the sample point is the chunk corner plus half of a rotated ±15
                // offset. Example: chunk 3 with offset 15 gives (96 + 15) / 2 = 55, which is cell
                // 13.
                id = s.at(0, ((cx * 32 + o[0]) / 2) >> 2, 79, ((cz * 32 + o[1]) / 2) >> 2);
            }
            return id >= 0 && isViableFeatureBiome(v, type, id) ? 1 : 0;
        }
        case ST_MONUMENT: {
            const int32_t bx = cx * 16 + 8, bz = cz * 16 + 8;
            // Version 11 checks deep ocean at scale 1 and then an area of radius 29.
            if (v == 11) {
                if (!isDeepOceanBiome(s.at(1, bx, 0, bz))) return 0;
                return areaViable(g, view, bx, 63, bz, 29, kOceanRiverMask, 0, 0);
            }
            if (v <= 21) {
                // Versions 12..21 read the shore layer at chunk coordinates. They then need a
                // radius-16 area matching the deep-ocean mask and a radius-29 area matching the
                // ocean-and-river mask.
                useShore();
                if (!isDeepOceanBiome(s.at(0, cx, 0, cz))) return 0;
                if (!areaViable(g, view, bx, 63, bz, 16, kDeepOceanMask, 0, 0)) return 0;
                return areaViable(g, view, bx, 63, bz, 29, kOceanRiverMask, 0, 0);
            }
            if (!isDeepOceanBiome(s.at(4, bx >> 2, 9, bz >> 2))) return 0;
            return areaViable(g, view, bx, 63, bz, 29, kOceanRiverMask, 0, 0);
        }
        case ST_MANSION: {
            // Mansions up to version 21 need every cell within 32 blocks of the chunk centre to
            // pass the mask pair.
            if (v <= 21)
                return areaViable(g, view, cx * 16 + 8, 0, cz * 16 + 8, 32, 0x20000000ULL, 0x20000000ULL, 0);
            int32_t id = s.at(4, (cx * 16 + 7) >> 2, 79, (cz * 16 + 7) >> 2);
            return id >= 0 && isViableFeatureBiome(v, type, id);
        }
    }
    return 0;
}

}  // namespace

int32_t isViableStructurePos(int32_t type, const BiomeGenerator* g, int32_t x, int32_t z, int32_t filter) {
    // A position whose chunk lies outside the working range is never viable.
    if (!zdChunksInRange(x >> 4, 0) || !zdChunksInRange(z >> 4, 0)) return 0;
    if (g->dimension == 1) {
        const int32_t v = g->version;
        // End cities from version 12 and gateways from 16 sample the scale-16 biome at chunk
        // coordinates and answer that id when it is viable. Every other End type answers 0.
        if ((type == ST_END_CITY && v >= 12) || (type == ST_END_GATEWAY && v >= 16)) {
            int32_t id = sampleBiomeAt(g, 16, x >> 4, 0, z >> 4);
            return isViableFeatureBiome(v, type, id) ? id : 0;
        }
        return 0;
    }
    if (g->dimension == -1) return viableNether(type, g, x, z, filter);
    return viableOverworld(type, g, x, z, filter);
}

// ---------------------------------------------------------------- terrain

int32_t structureTerrainFits(int32_t type, const BiomeGenerator* g, int32_t x, int32_t z) {
    // Layered versions impose no terrain test.
    if (g->version <= 21) return 1;
    if (!zdChunksInRange(x >> 4, 0) || !zdChunksInRange(z >> 4, 0)) return 0;
    int32_t bx = x, bz = z, dx, dz;
    switch (type) {
        // Pyramids test the corners of a fixed footprint measured from the position.
        case ST_DESERT_PYRAMID: dx = 21; dz = 21; break;
        case ST_JUNGLE_PYRAMID: dx = 12; dz = 15; break;
        case ST_MANSION: {
            const int32_t cx = x >> 4, cz = z >> 4;
            bx = cx * 16 + 7;
            bz = cz * 16 + 7;
            // The mansion's footprint direction comes from one draw of its chunk's large-feature
            // seed. The draw picks one of four ±5 offsets from block 7 of the chunk.
            LcgRandom r = lcgSetSeed(uint64_t(largeFeatureSeed(g->seed, cx, cz)));
            static const int32_t off[4][2] = {{-5, 5}, {-5, -5}, {5, -5}, {5, 5}};
            const int32_t* o = off[lcgNextInt(&r, 4)];
            dx = o[0];
            dz = o[1];
            break;
        }
        default: return 1;
    }
    // Block corners are converted to fractional 4-block cells for the depth sampler.
    const double pts[4][2] = {{bx / 4.0, bz / 4.0},
                              {(bx + dx) / 4.0, (bz + dz) / 4.0},
                              {bx / 4.0, (bz + dz) / 4.0},
                              {(bx + dx) / 4.0, bz / 4.0}};
    for (const auto& p : pts)
        if (sampleClimateDepth(&g->climate, nullptr, p[0], p[1]) < 0.48) return 0;
    return 1;
}

int32_t endCityHeightFits(const BiomeGenerator* g, const SurfaceHeightNoise* endSurface, int32_t x, int32_t z) {
    if (!zdChunksInRange(x >> 4, 0) || !zdChunksInRange(z >> 4, 0)) return 0;
    const int32_t cx = x >> 4, cz = z >> 4, x0 = cx * 16, z0 = cz * 16;
    // The rotation draw is seeded from the large-feature seed above End version 22, and from cx +
    // cz * 10387313 otherwise.
    LcgRandom r = g->end.version > 22 ? lcgSetSeed(uint64_t(largeFeatureSeed(g->seed, cx, cz)))
                                      : lcgSetSeed(uint64_t(int64_t(cx) + int64_t(cz) * 10387313));
    static const int32_t off[4][2] = {{5, 5}, {-5, 5}, {-5, -5}, {5, -5}};
    const int32_t* o = off[lcgNextInt(&r, 4)];
    // The four points are block 7 of the chunk and its offsets along x, along z and along both.
    // Example: chunk 2 with offset (-5, 5) gives (39, 39), (39, 44), (34, 39) and (34, 44).
    const int32_t pts[4][2] = {{x0 + 7, z0 + 7}, {x0 + 7, z0 + 7 + o[1]}, {x0 + 7 + o[0], z0 + 7},
                               {x0 + 7 + o[0], z0 + 7 + o[1]}};
    int32_t lowest = 1 << 30;
    for (const auto& p : pts) {
        // Each point lies in an 8-block cell, and the four corner columns of that cell are
        // interpolated at fraction (p & 7) / 8; block 39 lies in cell 4 at 7/8.
        const int32_t cellX = p[0] >> 3, cellZ = p[1] >> 3;
        double c00[4], c01[4], c10[4], c11[4];
        endDensityColumn(c00, endSurface, &g->end, cellX, cellZ, 15, 18);
        endDensityColumn(c01, endSurface, &g->end, cellX, cellZ + 1, 15, 18);
        endDensityColumn(c10, endSurface, &g->end, cellX + 1, cellZ, 15, 18);
        endDensityColumn(c11, endSurface, &g->end, cellX + 1, cellZ + 1, 15, 18);
        const int32_t h = topSolidFromColumns(c00, c01, c10, c11, 15, 18, 4, (p[0] & 7) / 8.0, (p[1] & 7) / 8.0);
        if (h < lowest) lowest = h;
    }
    // The answer is the lowest of the four heights, or 0 when that height is below 60.
    return lowest < 60 ? 0 : lowest;
}
