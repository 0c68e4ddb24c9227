#include "shell/commands/seedmap.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "seedmap/biome_queries.h"
#include "seedmap/generator_bridge.h"
#include "seedmap/height_region.h"
#include "shell/args.h"
#include "shell/dispatcher.h"

namespace qm {

namespace {

GeneratorKey keyOf(const BoundArgs& a) {
    return make_generator_key(a.i32("seedLow"), a.i32("seedHigh"), a.i32("dimension"), a.i32("worldFlags"),
                              a.i32("mcVersion"));
}

// {"biomes", "width", "height"} in that order, or null.
Json gridJson(const std::optional<BiomeGrid>& grid) {
    if (!grid) return Json(nullptr);
    Json out = Json::object();
    out["biomes"] = grid->biomes;
    out["width"] = grid->width;
    out["height"] = grid->height;
    return out;
}

}  // namespace

Json height_region_json(const std::vector<float>& heights) {
    Json out = Json::array();
    for (float v : heights) {
        if (!std::isfinite(v)) {
            out.push_back(nullptr);
            continue;
        }
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        *r.ptr = '\0';
        out.push_back(std::strtod(buf, nullptr));
    }
    return out;
}

Reply zadidiva_setup_generator_cmd(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json(-1), [&] {
        return setup_generator_job(a.i32("seedLow"), a.i32("seedHigh"), a.i32("mcVersion"), a.i32("dimension"),
                                   a.i32("flags"));
    });
}

Reply zadidiva_get_biomes_cmd(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json(nullptr), [&] {
        return gridJson(biome_grid_job(a.i32("slot"), keyOf(a), a.i32("x"), a.i32("z"), a.i32("width"),
                                       a.i32("height"), a.i32("scale")));
    });
}

Reply zadidiva_get_biomes_at_cmd(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json(nullptr), [&] {
        return gridJson(biomes_at_job(a.i32("slot"), keyOf(a), a.i32("x"), a.i32("z"), a.i32("width"),
                                      a.i32("height"), a.i32("scale"), a.i32("y")));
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

Reply zadidiva_get_height_region_cmd(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json(nullptr), [&] {
        auto heights = height_region_job(a.i32("slot"), keyOf(a), a.i32("x"), a.i32("z"), a.i32("w"), a.i32("h"));
        return heights ? height_region_json(*heights) : Json(nullptr);
    });
}

}  // namespace qm
