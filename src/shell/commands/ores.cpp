// Bodies of the underground commands of the seed map: carved columns, ore vein
// columns and the vein summary of one column, and ore deposits. Each answers its
// list of numbers as JSON text, or [] when the job does not run to its end; a
// request past a cap (the rectangle, the ore deposits' values) answers an error
// that names the cap.
#include <algorithm>
#include <bitset>

#include "seedmap/ore_features_area.h"
#include "seedmap/underground_requests.h"
#include "zadidiva/ore_features.h"
#include "shell/commands/commands.h"
#include "shell/commands/seedmap.h"

namespace qm {

namespace {

GeneratorKey key_of(const BoundArgs& a) {
    return make_generator_key(a.i32("seedLow"), a.i32("seedHigh"), a.i32("dimension"), a.i32("worldFlags"),
                              a.i32("mcVersion"));
}

Reply numbers(const std::vector<int32_t>& values) { return Reply::json_text(integers_json_text(values)); }

// Ore deposits: what one kind places in one chunk, as values (type, x, y, z per position), with
// room to spare: every kind over the 32 x 32 chunks of one tile places about 1.8 million values,
// some 40 per kind and chunk. An answer holds at most kMaxOreFeatureValues values, each of a few
// digits and a comma as text (block coordinates rarely need more than 7 characters).
constexpr uint64_t kOreFeatureValuesPerKindChunk = 48;
constexpr uint64_t kOreFeatureTextBytesPerValue = 8;

uint64_t ore_features_values_estimate(const std::vector<int32_t>& ore_types, uint64_t chunks) {
    std::bitset<kOreFeatureTypes> kinds;
    for (int32_t t : ore_types)
        if (uint32_t(t) < uint32_t(kOreFeatureTypes)) kinds[size_t(t)] = true;
    const uint64_t values = chunks * kinds.count() * kOreFeatureValuesPerKindChunk;
    return std::min<uint64_t>(values, uint64_t(kMaxOreFeatureValues));
}

}  // namespace

Reply run_zadidiva_get_carved_columns(CommandContext&, const BoundArgs& a) {
    if (auto refused = area_cap_error(a.i32("cx0"), a.i32("cz0"), a.i32("cx1"), a.i32("cz1"))) {
        return Reply::error(std::move(*refused));
    }
    return reply_or_empty(Json::array(), [&] {
        return numbers(carved_columns_job(a.i32("slot"), key_of(a), a.i32("cx0"), a.i32("cz0"), a.i32("cx1"),
                                          a.i32("cz1"), a.u64("reqId")));
    });
}

Reply run_zadidiva_get_ore_vein_columns(CommandContext&, const BoundArgs& a) {
    if (auto refused = area_cap_error(a.i32("cx0"), a.i32("cz0"), a.i32("cx1"), a.i32("cz1"))) {
        return Reply::error(std::move(*refused));
    }
    return reply_or_empty(Json::array(), [&] {
        return numbers(ore_vein_columns_job(a.i32("slot"), key_of(a), a.i32("cx0"), a.i32("cz0"), a.i32("cx1"),
                                            a.i32("cz1"), a.u64("reqId")));
    });
}

Reply run_zadidiva_get_ore_vein_column_at(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json::array(), [&] {
        return numbers(ore_vein_column_at_job(a.i32("slot"), key_of(a), a.i32("bx"), a.i32("bz")));
    });
}

Reply run_zadidiva_generate_ore_features(CommandContext&, const BoundArgs& a) {
    if (auto refused = area_cap_error(a.i32("cx0"), a.i32("cz0"), a.i32("cx1"), a.i32("cz1"))) {
        return Reply::error(std::move(*refused));
    }
    return reply_or_empty(Json::array(), [&] {
        std::string refused;
        auto values = ore_features_job(a.i32("slot"), key_of(a), a.ints("oreTypes"), a.i32("cx0"), a.i32("cz0"),
                                       a.i32("cx1"), a.i32("cz1"), a.u64("reqId"), &refused);
        return refused.empty() ? numbers(values) : Reply::error(std::move(refused));
    });
}

WorkCost cost_zadidiva_get_carved_columns(const BoundArgs& a) {
    const AreaArgs area = read_area(a, kChunkCorners);
    if (auto refused = area_cap_error(area.a, area.b, area.c, area.d)) return {0, std::move(refused)};
    const uint64_t bytes = carved_columns_cost_bytes(area.a, area.b, area.c, area.d);
    return {bytes, {}, bytes == 0 ? 0 : area.cells() * 256 * 4};  // counts of at most 3 digits and a comma
}

WorkCost cost_zadidiva_get_ore_vein_columns(const BoundArgs& a) {
    const AreaArgs area = read_area(a, kChunkCorners);
    if (auto refused = area_cap_error(area.a, area.b, area.c, area.d)) return {0, std::move(refused)};
    const uint64_t bytes = ore_vein_columns_cost_bytes(area.a, area.b, area.c, area.d);
    return {bytes, {}, bytes == 0 ? 0 : area.cells() * 512 * 3};  // counts of at most 2 digits and a comma
}

WorkCost cost_zadidiva_generate_ore_features(const BoundArgs& a) {
    const AreaArgs area = read_area(a, kChunkCorners);
    if (auto refused = area_cap_error(area.a, area.b, area.c, area.d)) return {0, std::move(refused)};
    if (area.empty()) return {};
    const uint64_t values = ore_features_values_estimate(a.ints("oreTypes"), area.cells());
    return {values * (sizeof(int32_t) + kOreFeatureTextBytesPerValue), {}, values * kOreFeatureTextBytesPerValue};
}

}  // namespace qm
