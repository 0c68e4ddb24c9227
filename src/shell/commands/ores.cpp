// Bodies of the underground commands of the seed map: carved columns, ore vein
// columns and the vein summary of one column, and ore deposits. Each answers its
// list of numbers, or [] when the job does not run to its end.
#include "seedmap/underground_requests.h"
#include "shell/commands/commands.h"

namespace qm {

namespace {

GeneratorKey key_of(const BoundArgs& a) {
    return make_generator_key(a.i32("seedLow"), a.i32("seedHigh"), a.i32("dimension"), a.i32("worldFlags"),
                              a.i32("mcVersion"));
}

Json numbers(const std::vector<int32_t>& values) {
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(values.size());
    for (int32_t v : values) out.push_back(v);
    return out;
}

}  // namespace

Reply run_zadidiva_get_carved_columns(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json::array(), [&] {
        return numbers(carved_columns_job(a.i32("slot"), key_of(a), a.i32("cx0"), a.i32("cz0"), a.i32("cx1"),
                                          a.i32("cz1"), a.u64("reqId")));
    });
}

Reply run_zadidiva_get_ore_vein_columns(CommandContext&, const BoundArgs& a) {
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
    return reply_or_empty(Json::array(), [&] {
        return numbers(ore_features_job(a.i32("slot"), key_of(a), a.ints("oreTypes"), a.i32("cx0"), a.i32("cz0"),
                                        a.i32("cx1"), a.i32("cz1"), a.u64("reqId")));
    });
}

}  // namespace qm
