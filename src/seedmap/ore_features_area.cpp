/*
 * Lists the block positions that ore features place over a rectangle of chunks, as flat (type, x,
 * y, z) values. ore_types_to_place first reduces the request to distinct types the version has.
 * ore_feature_positions then checks the rectangle's size and its chunk range. A large request is
 * first sampled at its corner chunks to estimate the answer's size. The full pass then places
 * every type in every chunk through the shared `place` lambda. Ancient-debris-like types are
 * filtered against one NetherTerrain record, built lazily and shared by both passes of a call.
 */
#include "seedmap/ore_features_area.h"

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <memory>
#include <new>

#include "seedmap/generator_bridge.h"
#include "zadidiva/ore_features.h"
#include "zadidiva/terrain.h"

namespace qm {

namespace {

// Frees the library's list on every way out of `place`, including an early false return and a
// bad_alloc thrown while the callback grows the answer.
struct OreListGuard {
    Pos3List list{nullptr, 0, 0};
    ~OreListGuard() { freePos3List(&list); }
};

// The terrain record is allocated with calloc, so it must be released with free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// The nether terrain that decides whether a debris block touches open space.
struct NetherTerrain {
    std::unique_ptr<TerrainNoise, FreeDeleter> noise;

    // Null when the record cannot be had; the positions are then kept untested.
    const BlendedTerrainNoise* get(int32_t version, uint64_t seed) {
        // The record is built on the first filtered type only; a failed init frees it again, so a
        // later call retries.
        if (!noise) {
            // calloc hands prepareTerrainNoise a zeroed record.
            noise.reset(static_cast<TerrainNoise*>(std::calloc(1, sizeof(TerrainNoise))));
            if (!noise) return nullptr;
            prepareTerrainNoise(noise.get(), version, 0);
            if (initTerrainNoise(noise.get(), seed, -1) != 0) {
                noise.reset();
                return nullptr;
            }
        }
        return &noise->blended;
    }
};

// A density at or below zero counts as open space.
bool open(const BlendedTerrainNoise* t, int32_t x, int32_t y, int32_t z) { return terrainDensityAt(t, x, y, z) <= 0.0; }

// A debris block is discarded when a neighbour is open: all six from y 32 up
// (not the one below at 32), only the one above at 31, none lower down.
bool touchesOpen(const BlendedTerrainNoise* t, int32_t x, int32_t y, int32_t z) {
    if (y == 31) return open(t, x, 32, z);
    if (y < 31) return false;
    return open(t, x + 1, y, z) || open(t, x - 1, y, z) || open(t, x, y + 1, z) ||
           (y != 32 && open(t, x, y - 1, z)) || open(t, x, y, z + 1) || open(t, x, y, z - 1);
}

// Whether a request is small enough that even its densest types cannot reach
// the value cap: no chunk of any type places more than a few thousand blocks.
constexpr int64_t kMostPositionsPerChunk = 4096;

}  // namespace

// A positive estimate names the sampled figure; 0, passed when the answer grew past the cap during
// placement, gives the text without a figure.
std::string ore_feature_cap_text(int64_t estimate) {
    const std::string cap = std::to_string(kMaxOreFeatureValues);
    if (estimate > 0) {
        return "the ore deposits of this request come to about " + std::to_string(estimate) +
               " values, more than the cap of " + cap + " values per answer; ask for fewer ore kinds or chunks";
    }
    return "the ore deposits of this request come to more than the cap of " + cap +
           " values per answer; ask for fewer ore kinds or chunks";
}

std::string ore_feature_edge_text(int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1) {
    return "ore deposits are placed only in chunks " + std::to_string(kFirstOreChunk) + " .. " +
           std::to_string(kLastOreChunk) + " along x and z, away from the edge of the 32-bit block range; " +
           "the rectangle of chunks (" + std::to_string(cx0) + ", " + std::to_string(cz0) + ") to (" +
           std::to_string(cx1) + ", " + std::to_string(cz1) + ") leaves it";
}

std::vector<int32_t> ore_types_to_place(const std::vector<int32_t>& requested, int32_t version) {
    std::vector<int32_t> out;
    std::bitset<kOreFeatureTypes> taken;
    for (int32_t t : requested) {
        // The unsigned cast folds negative numbers into the range test: -1 becomes 4294967295 and
        // is dropped.
        if (uint32_t(t) >= uint32_t(kOreFeatureTypes) || taken[size_t(t)]) continue;
        OreFeatureConfig c;
        // A type the version lacks is skipped here and is never marked taken.
        if (!initOreFeatureConfig(t, version, -1, &c)) continue;
        taken[size_t(t)] = true;
        out.push_back(t);
    }
    return out;
}

std::optional<std::vector<int32_t>> ore_feature_positions(const SharedGenerator& shared,
                                                          const std::vector<int32_t>& oreTypes, int32_t cx0,
                                                          int32_t cz0, int32_t cx1, int32_t cz1,
                                                          const CancelCheck& cancelled, std::string* refused) {
    // Widths are taken in 64 bits: chunks INT32_MIN .. INT32_MAX give 2^32 without overflow.
    const int64_t w = int64_t(cx1) - cx0 + 1, h = int64_t(cz1) - cz0 + 1;
    // Each side is tested before the product, which keeps the product from overflowing. An
    // oversized rectangle is answered with no refusal text, and before the cancel check.
    if (w > 0 && h > 0 && (w > kMaxAreaChunks || h > kMaxAreaChunks || w * h > kMaxAreaChunks)) return std::nullopt;
    if (cancelled && cancelled()) return std::nullopt;
    std::vector<int32_t> out;
    const BiomeGenerator& g = shared.generator();
    const std::vector<int32_t> types = ore_types_to_place(oreTypes, g.version);
    // No types or a reversed rectangle gives an empty answer. This comes before the edge test, so
    // a reversed rectangle outside the range still answers empty.
    if (types.empty() || w <= 0 || h <= 0) return out;
    if (cx0 < kFirstOreChunk || cz0 < kFirstOreChunk || cx1 > kLastOreChunk || cz1 > kLastOreChunk) {
        if (refused) *refused = ore_feature_edge_text(cx0, cz0, cx1, cz1);
        return std::nullopt;
    }
    // Before 1.18 the overworld surface test needs the legacy surface noise.
    const SurfaceHeightNoise* surface = g.version < 22 ? &shared.overworld_surface_noise() : nullptr;
    // Shared by the sampling pass and the full pass, so the nether terrain is built at most once
    // per call.
    NetherTerrain nether;
    // Places one type in one chunk; `each` sees every position that passes the filter.
    auto place = [&](int32_t type, const OreFeatureConfig& config, const BlendedTerrainNoise* filter, int32_t cx,
                     int32_t cz, auto&& each) {
        OreListGuard placed;
        // Each chunk gets its own copy, so whatever placeOreFeature does through its pointer never
        // carries into the next chunk.
        OreFeatureConfig copy = config;
        // A failed placement returns false, and the caller then answers nothing, without a refusal
        // text.
        if (!placeOreFeature(&placed.list, &g, surface, &copy, cx, cz)) return false;
        for (int32_t i = 0; i < placed.list.count; i++) {
            const Pos3& p = placed.list.buffer[i];
            if (filter && touchesOpen(filter, p.x, p.y, p.z)) continue;
            // The callback's false stops the chunk at once and makes `place` return false.
            if (!each(type, p)) return false;
        }
        return true;
    };
    auto config_of = [&](int32_t type, OreFeatureConfig& config) -> const BlendedTerrainNoise* {
        initOreFeatureConfig(type, g.version, -1, &config);
        // Only nether types discarded with certainty get the terrain filter. A null from `get`
        // leaves their positions untested.
        if (config.dimension == -1 && config.discardChance >= 1.0f) return nether.get(g.version, uint64_t(g.seed));
        return nullptr;
    };
    try {
        const int64_t chunks = w * h;
        // This is a worst-case bound of 4096 positions per chunk and type, at 4 values each. For
        // 32 x 32 chunks and one type it is 1024 * 4096 * 4 = 2^24, not above the cap, so sampling
        // is skipped. With two types the bound doubles and the corners are sampled.
        if (chunks * int64_t(types.size()) * kMostPositionsPerChunk * 4 > kMaxOreFeatureValues) {
            // The corner chunks tell how dense each type is here.
            std::vector<std::pair<int32_t, int32_t>> corners = {{cx0, cz0}, {cx1, cz0}, {cx0, cz1}, {cx1, cz1}};
            std::sort(corners.begin(), corners.end());
            // A rectangle one chunk wide or tall repeats corners; deduplication keeps a 1 x 1
            // rectangle from counting its chunk four times.
            corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
            double perChunk = 0;
            for (int32_t type : types) {
                OreFeatureConfig config;
                const BlendedTerrainNoise* filter = config_of(type, config);
                int64_t found = 0;
                for (auto [cx, cz] : corners) {
                    if (!place(type, config, filter, cx, cz, [&](int32_t, const Pos3&) {
                                   ++found;
                                   return true;
                               }))
                        return std::nullopt;
                }
                // Each type's average over its corners is summed, so perChunk is positions per
                // chunk for all types together.
                perChunk += double(found) / double(corners.size());
            }
            // Example: corner averages of 500 and 300 positions give 800 per chunk; over 10,000
            // chunks that is 32,000,000 values, above 2^24, so the request is refused.
            const double estimate = perChunk * double(chunks) * 4.0;
            if (estimate > double(kMaxOreFeatureValues)) {
                if (refused) *refused = ore_feature_cap_text(int64_t(estimate));
                return std::nullopt;
            }
        }
        // Tells a stop at the cap apart from a failed placement; only the former writes a refusal
        // text.
        bool overCap = false;
        for (int32_t type : types) {
            OreFeatureConfig config;
            const BlendedTerrainNoise* filter = config_of(type, config);
            for (int64_t cx = cx0; cx <= cx1; cx++) {
                // Cancellation is checked once per chunk column of each type.
                if (cancelled && cancelled()) return std::nullopt;
                for (int64_t cz = cz0; cz <= cz1; cz++) {
                    const bool placed = place(type, config, filter, int32_t(cx), int32_t(cz),
                                              [&](int32_t t, const Pos3& p) {
                                                  // The check comes before the insert, so the answer
                                                  // never holds more than the cap.
                                                  if (int64_t(out.size()) + 4 > kMaxOreFeatureValues) {
                                                      overCap = true;
                                                      return false;
                                                  }
                                                  out.insert(out.end(), {t, p.x, p.y, p.z});
                                                  return true;
                                              });
                    if (overCap && refused) *refused = ore_feature_cap_text(0);
                    if (!placed) return std::nullopt;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory in either pass answers nothing, without a refusal text.
        return std::nullopt;
    }
    return out;
}

}  // namespace qm
