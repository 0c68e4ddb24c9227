// Bodies of the seed-map commands: setting up a generator slot, the biome and height queries,
// the slime-chunk test and grid, cancelling a world-generation request, the structure search
// with its disk cache, and the seed's spawn and End gateways. A generation job that does not run
// to its end answers the command's empty answer (-1, null or []).
#include "shell/commands/seedmap.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "render/tile_cache.h"
#include "seedmap/biome_queries.h"
#include "seedmap/generator_bridge.h"
#include "seedmap/cancel_requests.h"
#include "seedmap/height_region.h"
#include "seedmap/seed_points.h"
#include "seedmap/seed_records_json.h"
#include "seedmap/slime.h"
#include "seedmap/structure_cache.h"
#include "seedmap/structure_search.h"
#include "shell/commands/commands.h"

namespace qm {

namespace {

GeneratorKey seed_key_of(const BoundArgs& a) {
    return make_generator_key(a.i32("seedLow"), a.i32("seedHigh"), a.i32("dimension"), a.i32("worldFlags"),
                              a.i32("mcVersion"));
}

// The length of [v0,v1,...].
size_t integers_text_length(const std::vector<int32_t>& values) {
    size_t length = 2 + (values.empty() ? 0 : values.size() - 1);
    for (int32_t v : values) {
        uint32_t u = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
        length += v < 0 ? 2 : 1;
        while (u >= 10) {
            u /= 10;
            length++;
        }
    }
    return length;
}

void append_integers(std::string& out, const std::vector<int32_t>& values) {
    out += '[';
    char buf[16];
    for (size_t i = 0; i < values.size(); i++) {
        if (i) out += ',';
        auto r = std::to_chars(buf, buf + sizeof buf, values[i]);
        out.append(buf, r.ptr);
    }
    out += ']';
}

// {"biomes", "width", "height"} in that order, or null; written as text, the grid's ids given up
// first, so that the answer holds little more than its text.
Reply grid_reply(std::optional<BiomeGrid> grid) {
    if (!grid) return Reply::value(Json(nullptr));
    const std::string width = std::to_string(grid->width), height = std::to_string(grid->height);
    std::string out = answer_text_buffer(integers_text_length(grid->biomes) + 40 + width.size() + height.size());
    out += "{\"biomes\":";
    append_integers(out, grid->biomes);
    std::vector<int32_t>().swap(grid->biomes);
    out += ",\"width\":" + width + ",\"height\":" + height + "}";
    return Reply::json_text(std::move(out));
}

}  // namespace

std::string integers_json_text(const std::vector<int32_t>& values) {
    // The exact length first, so that the text is allocated once (with room for its frame).
    std::string out = answer_text_buffer(integers_text_length(values));
    append_integers(out, values);
    return out;
}

std::string booleans_json_text(const std::vector<bool>& values) {
    size_t trues = 0;
    for (bool b : values) trues += b;
    std::string out = answer_text_buffer(2 + trues * 5 + (values.size() - trues) * 6);
    out += '[';
    for (size_t i = 0; i < values.size(); i++) {
        if (i) out += ',';
        out += values[i] ? "true" : "false";
    }
    out += ']';
    return out;
}

std::string height_region_text(const std::vector<float>& heights) {
    // Room for the longest heights: a larger block that is never touched costs no memory.
    std::string out = answer_text_buffer(2 + heights.size() * kHeightTextBytesPerCell);
    out += '[';
    char buf[32];
    for (size_t i = 0; i < heights.size(); i++) {
        if (i) out += ',';
        const float v = heights[i];
        if (!std::isfinite(v)) {
            out += "null";
            continue;
        }
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        const std::string_view number(buf, size_t(r.ptr - buf));
        out += number;
        if (number.find_first_of(".e") == std::string_view::npos) out += ".0";
    }
    out += ']';
    return out;
}

Json height_region_json(const std::vector<float>& heights) { return Json::parse(height_region_text(heights)); }

Reply run_zadidiva_setup_generator(CommandContext&, const BoundArgs& a) {
    if (auto refused = generator_setup_error(a.i32("mcVersion"), a.i32("dimension"))) {
        return Reply::error(std::move(*refused));
    }
    return reply_or_empty(Json(-1), [&] {
        return setup_generator_job(a.i32("seedLow"), a.i32("seedHigh"), a.i32("mcVersion"), a.i32("dimension"),
                                   a.i32("flags"));
    });
}

Reply run_zadidiva_get_biomes(CommandContext&, const BoundArgs& a) {
    if (auto refused = biome_scale_error(a.i32("scale"))) return Reply::error(std::move(*refused));
    return reply_or_empty(Json(nullptr), [&] {
        return grid_reply(biome_grid_job(a.i32("slot"), seed_key_of(a), a.i32("x"), a.i32("z"), a.i32("width"),
                                         a.i32("height"), a.i32("scale")));
    });
}

Reply run_zadidiva_get_biomes_at(CommandContext&, const BoundArgs& a) {
    if (auto refused = biome_scale_error(a.i32("scale"))) return Reply::error(std::move(*refused));
    return reply_or_empty(Json(nullptr), [&] {
        return grid_reply(biomes_at_job(a.i32("slot"), seed_key_of(a), a.i32("x"), a.i32("z"), a.i32("width"),
                                        a.i32("height"), a.i32("scale"), a.i32("y")));
    });
}

Reply run_zadidiva_get_hover_biome(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json(-1), [&] {
        return hover_biome_job(a.i32("slot"), seed_key_of(a), a.i32("x"), a.i32("z"), a.str("mode"));
    });
}

Reply run_zadidiva_get_biomes_along_line(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json::array(), [&] {
        return biomes_along_line_job(a.i32("slot"), seed_key_of(a), a.points("points"));
    });
}

Reply run_zadidiva_get_height_region(CommandContext&, const BoundArgs& a) {
    if (auto refused = height_region_cap_error(a.i32("w"), a.i32("h"))) return Reply::error(std::move(*refused));
    return reply_or_empty(Json(nullptr), [&] {
        auto heights = height_region_job(a.i32("slot"), seed_key_of(a), a.i32("x"), a.i32("z"), a.i32("w"), a.i32("h"));
        return heights ? Reply::json_text(height_region_text(*heights)) : Reply::value(Json(nullptr));
    });
}

Reply run_is_slime_chunk(CommandContext&, const BoundArgs& a) {
    return Reply::value(slime_chunk_test(static_cast<uint64_t>(a.seed()), a.i32("cx"), a.i32("cz")));
}

Reply run_get_slime_chunks(CommandContext&, const BoundArgs& a) {
    if (auto refused = slime_grid_cap_error(a.i32("cx0"), a.i32("cz0"), a.i32("cx1"), a.i32("cz1"))) {
        return Reply::error(std::move(*refused));
    }
    return Reply::json_text(booleans_json_text(
        slime_chunk_grid(a.i32("seedLow"), a.i32("seedHigh"), a.i32("cx0"), a.i32("cz0"), a.i32("cx1"), a.i32("cz1"))));
}

Reply run_zadidiva_cancel_request(CommandContext&, const BoundArgs& a) {
    cancel_request(a.u64("reqId"));
    return Reply::value(Json(nullptr));
}

// The structure search keeps its answers beside the tiles; without a cache folder it finds nothing.
// A version the library does not know and a rectangle wider than the search's cap are refused
// before any work; a search whose request id is cancelled stops between regions and answers [].
Reply run_zadidiva_find_all_structures(CommandContext&, const BoundArgs& a) {
    if (auto refused = structure_search_error(a.i32("mcVersion"), a.i32("bx0"), a.i32("bz0"), a.i32("bx1"),
                                              a.i32("bz1"))) {
        return Reply::error(std::move(*refused));
    }
    const uint64_t reqId = uint64_t(a.opt_i64("reqId").value_or(0));
    const RequestScope request(reqId);  // a cancel that comes after the last look leaves nothing behind
    if (request.cancelled_before_start()) return Reply::value(Json::array());
    return reply_or_empty(Json::array(), [&] {
        auto root = tile_cache_root();
        if (!root) return Json::array();
        const auto hits = find_all_structures_job(
            *root, uint64_t(a.seed()), a.i32("mcVersion"), structure_dimension_number(a.str("dimension")),
            a.i32("worldFlags"), a.i32("bx0"), a.i32("bz0"), a.i32("bx1"), a.i32("bz1"), a.strings("enabled"),
            [reqId] { return take_cancelled_request(reqId); });
        return records_json(hits, KeyStyle::Command);
    });
}

Reply run_clear_structure_cache(CommandContext&, const BoundArgs& a) {
    if (auto root = tile_cache_root()) clear_structure_cache(*root, uint64_t(a.seed()));
    return Reply::value(Json(nullptr));
}

Reply run_zadidiva_get_spawn(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json(nullptr), [&] {
        auto spawn = spawn_job(a.i32("slot"), seed_key_of(a));
        return spawn ? record_json(*spawn, KeyStyle::Command) : Json(nullptr);
    });
}

Reply run_zadidiva_get_end_gateway_links(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json::array(), [&] {
        return records_json(end_gateway_links_job(a.i32("slot"), seed_key_of(a)), KeyStyle::Command);
    });
}

// ---- what the area commands hold while they build their answers ----

WorkCost cost_zadidiva_get_biomes(const BoundArgs& a) {
    if (auto refused = biome_scale_error(a.i32("scale"))) return {0, std::move(refused)};
    const AreaArgs area = read_area(a, kGridSize);
    // Ids of at most three digits and a comma each.
    return {biome_grid_cost_bytes(a.i32("slot"), seed_key_of(a), area.c, area.d, a.i32("scale")), {},
            area.cells() * 4};
}

WorkCost cost_zadidiva_get_height_region(const BoundArgs& a) {
    const AreaArgs area = read_area(a, kHeightSize);
    if (auto refused = height_region_cap_error(area.c, area.d)) return {0, std::move(refused)};
    const uint64_t bytes = height_region_cost_bytes(area.c, area.d);
    return {bytes, {}, bytes == 0 ? 0 : area.cells() * kHeightTextBytesPerCell};
}

WorkCost cost_get_slime_chunks(const BoundArgs& a) {
    const AreaArgs area = read_area(a, kChunkCorners);
    if (auto refused = slime_grid_cap_error(area.a, area.b, area.c, area.d)) return {0, std::move(refused)};
    const uint64_t bytes = slime_grid_cost_bytes(area.a, area.b, area.c, area.d);
    return {bytes, {}, bytes == 0 ? 0 : area.cells() * 6};  // "false," at most
}

WorkCost cost_zadidiva_find_all_structures(const BoundArgs& a) {
    const AreaArgs area = read_area(a, kBlockCorners);
    if (auto refused = structure_search_error(a.i32("mcVersion"), area.a, area.b, area.c, area.d)) {
        return {0, std::move(refused)};
    }
    return {structure_search_cost_bytes(area.a, area.b, area.c, area.d), {}};
}

}  // namespace qm
