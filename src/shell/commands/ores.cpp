// Bodies of the underground commands of the seed map: carved columns, ore vein
// columns and the vein summary of one column, and ore deposits. Each answers its
// list of numbers as JSON text, or [] when the job does not run to its end; a
// request past a cap (the rectangle, the ore deposits' values) answers an error
// that names the cap.
#include "seedmap/underground_requests.h"
#include "shell/commands/commands.h"
#include "shell/commands/seedmap.h"

namespace qm {

namespace {

GeneratorKey key_of(const BoundArgs& a) {
    return make_generator_key(a.i32("seedLow"), a.i32("seedHigh"), a.i32("dimension"), a.i32("worldFlags"),
                              a.i32("mcVersion"));
}

Reply numbers(const std::vector<int32_t>& values) { return Reply::json_text(integers_json_text(values)); }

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
    const int32_t cx0 = a.i32("cx0"), cz0 = a.i32("cz0"), cx1 = a.i32("cx1"), cz1 = a.i32("cz1");
    if (auto refused = area_cap_error(cx0, cz0, cx1, cz1)) return {0, std::move(refused)};
    return {carved_columns_cost_bytes(cx0, cz0, cx1, cz1), {}};
}

WorkCost cost_zadidiva_get_ore_vein_columns(const BoundArgs& a) {
    const int32_t cx0 = a.i32("cx0"), cz0 = a.i32("cz0"), cx1 = a.i32("cx1"), cz1 = a.i32("cz1");
    if (auto refused = area_cap_error(cx0, cz0, cx1, cz1)) return {0, std::move(refused)};
    return {ore_vein_columns_cost_bytes(cx0, cz0, cx1, cz1), {}};
}

}  // namespace qm
