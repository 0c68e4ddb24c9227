// Bodies of the seed-map commands: the slime-chunk test and grid, and cancelling a
// world-generation request.
#include "seedmap/cancel_requests.h"
#include "seedmap/slime.h"
#include "shell/commands/commands.h"

namespace qm {

Reply run_is_slime_chunk(CommandContext&, const BoundArgs& a) {
    return Reply::value(slime_chunk_test(static_cast<uint64_t>(a.seed()), a.i32("cx"), a.i32("cz")));
}

Reply run_get_slime_chunks(CommandContext&, const BoundArgs& a) {
    auto grid = slime_chunk_grid(a.i32("seedLow"), a.i32("seedHigh"), a.i32("cx0"), a.i32("cz0"), a.i32("cx1"),
                                 a.i32("cz1"));
    Json out = Json::array();
    for (bool b : grid) out.push_back(b);
    return Reply::value(std::move(out));
}

Reply run_zadidiva_cancel_request(CommandContext&, const BoundArgs& a) {
    cancel_request(a.u64("reqId"));
    return Reply::value(Json(nullptr));
}

}  // namespace qm
