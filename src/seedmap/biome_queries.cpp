#include "seedmap/biome_queries.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

#include "shell/args.h"
#include "shell/dispatcher.h"

namespace qm {

namespace {

const int32_t kCaveScanLevels[6] = {5, 1, -3, -7, -11, -15};

// Rounded half away from zero, saturated to the int32 range.
int32_t roundedHeight(float h) {
    double r = std::round(double(h));
    if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

std::optional<float> surfaceSample(int32_t slot, const GeneratorKey& key, int32_t x, int32_t z) {
    auto h = surface_heights_in_slot(slot, key, x >> 2, z >> 2, 1, 1);
    if (!h || h->size() != 1 || !std::isfinite((*h)[0])) return std::nullopt;
    return (*h)[0];
}

std::optional<int32_t> single(const std::optional<std::vector<int32_t>>& list) {
    if (!list || list->size() != 1) return std::nullopt;
    return (*list)[0];
}

Json gridJson(const std::optional<std::vector<int32_t>>& list, int32_t width, int32_t height) {
    if (!list) return Json(nullptr);
    Json out = Json::object();
    out["biomes"] = *list;
    out["width"] = width;
    out["height"] = height;
    return out;
}

GeneratorKey keyOf(const BoundArgs& a) {
    return make_generator_key(a.i32("seedLow"), a.i32("seedHigh"), a.i32("dimension"), a.i32("worldFlags"),
                              a.i32("mcVersion"));
}

}  // namespace

bool is_cave_biome(int32_t id) { return id == 174 || id == 175 || id == 183 || id == 187; }

int32_t setup_generator_job(int32_t seedLow, int32_t seedHigh, int32_t mcVersion, int32_t dimension, int32_t flags) {
    std::lock_guard<std::mutex> hold(generator_lock());
    return bridgeSetupGenerator(uint32_t(seedLow), uint32_t(seedHigh), mcVersion, dimension, uint32_t(flags));
}

Json biome_grid_job(int32_t slot, const GeneratorKey& key, int32_t x, int32_t z, int32_t width, int32_t height,
                    int32_t scale) {
    return gridJson(gen_biomes_2d_in_slot(slot, key, x, z, width, height, scale), width, height);
}

Json biomes_at_job(int32_t slot, const GeneratorKey& key, int32_t x, int32_t z, int32_t width, int32_t height,
                   int32_t scale, int32_t y) {
    return gridJson(gen_biomes_3d_in_slot(slot, key, x, z, width, height, scale, y), width, height);
}

int32_t hover_biome_job(int32_t slot, const GeneratorKey& key, int32_t x, int32_t z, const std::string& mode) {
    if (mode == "surface") {
        auto surface = surfaceSample(slot, key, x, z);
        if (!surface) {
            auto b = single(gen_biomes_2d_in_slot(slot, key, x, z, 1, 1, 1));
            return b ? *b : -1;
        }
        int32_t yS = roundedHeight(*surface);
        auto b1 = single(gen_biomes_3d_in_slot(slot, key, x, z, 1, 1, 1, add32(yS, 1)));
        if (!b1) return -1;
        if (!is_cave_biome(*b1)) return *b1;
        auto b2 = single(gen_biomes_3d_in_slot(slot, key, x, z, 1, 1, 1, add32(yS, 9)));
        return b2 ? *b2 : *b1;
    }
    if (mode == "underground") {
        auto surface = surfaceSample(slot, key, x, z);
        for (int32_t level : kCaveScanLevels) {
            if (surface && !(int64_t(4) * level < int64_t(roundedHeight(*surface)))) continue;
            auto b = single(gen_biomes_3d_in_slot(slot, key, x, z, 1, 1, 1, level));
            if (b && is_cave_biome(*b)) return *b;
        }
        return -1;
    }
    auto b = single(gen_biomes_2d_in_slot(slot, key, x, z, 1, 1, 1));
    if (!b || is_cave_biome(*b)) return -1;
    return *b;
}

std::vector<int32_t> biomes_along_line_job(int32_t slot, const GeneratorKey& key,
                                           const std::vector<SamplePoint>& points) {
    std::vector<int32_t> out(points.size(), -1);
    std::lock_guard<std::mutex> hold(generator_lock());
    if (!bridgeSlotMatches(slot, key.seedLow, key.seedHigh, key.dimension, key.worldFlags, key.mcVersion)) return out;
    for (size_t k = 0; k < points.size(); k++) {
        const SamplePoint& p = points[k];
        float h = std::numeric_limits<float>::quiet_NaN();
        int32_t id = -1;
        int32_t rc = bridgeSurfaceHeights(slot, p.x >> 2, p.z >> 2, 1, 1, &h);
        if (rc != 0 || !std::isfinite(h)) {
            rc = bridgeGenBiomes2D(slot, p.x, p.z, 1, 1, 1, &id);
            out[k] = (rc != 0 || is_cave_biome(id)) ? -1 : id;
            continue;
        }
        int32_t yS = roundedHeight(h);
        rc = bridgeGenBiomes3D(slot, p.x, p.z, 1, 1, 1, add32(yS, 1), &id);
        if (rc != 0) continue;
        if (!is_cave_biome(id)) {
            out[k] = id;
            continue;
        }
        rc = bridgeGenBiomes3D(slot, p.x, p.z, 1, 1, 1, add32(yS, 9), &id);
        out[k] = (rc != 0 || is_cave_biome(id)) ? -1 : id;
    }
    return out;
}

// A job that fails to complete answers the command's empty result.
Reply zadidiva_setup_generator_cmd(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json(-1), [&] {
        return setup_generator_job(a.i32("seedLow"), a.i32("seedHigh"), a.i32("mcVersion"), a.i32("dimension"),
                                   a.i32("flags"));
    });
}

Reply zadidiva_get_biomes_cmd(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json(nullptr), [&] {
        return biome_grid_job(a.i32("slot"), keyOf(a), a.i32("x"), a.i32("z"), a.i32("width"), a.i32("height"),
                              a.i32("scale"));
    });
}

Reply zadidiva_get_biomes_at_cmd(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json(nullptr), [&] {
        return biomes_at_job(a.i32("slot"), keyOf(a), a.i32("x"), a.i32("z"), a.i32("width"), a.i32("height"),
                             a.i32("scale"), a.i32("y"));
    });
}

Reply zadidiva_get_hover_biome_cmd(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json(-1), [&] {
        return hover_biome_job(a.i32("slot"), keyOf(a), a.i32("x"), a.i32("z"), a.str("mode"));
    });
}

Reply zadidiva_get_biomes_along_line_cmd(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json::array(), [&] {
        return biomes_along_line_job(a.i32("slot"), keyOf(a), a.points("points"));
    });
}

}  // namespace qm
