// Body of zadidiva_get_structure_chests: the chests of one structure of the
// seed in a generator slot, answered as a JSON array; every failure once the
// arguments are bound answers [].
#include "seedmap/seed_records_json.h"
#include "seedmap/structure_chests.h"
#include "shell/commands/commands.h"

namespace qm {

Reply run_zadidiva_get_structure_chests(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json::array(), [&] {
        const GeneratorKey key = make_generator_key(a.i32("seedLow"), a.i32("seedHigh"), a.i32("dimension"),
                                                    a.i32("worldFlags"), a.i32("mcVersion"));
        const auto found =
            compute_structure_chests(a.i32("slot"), key, a.i32("structType"), a.i32("posX"), a.i32("posZ"));
        return records_json(found, KeyStyle::Command);
    });
}

}  // namespace qm
