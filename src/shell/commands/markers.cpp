// Bodies of the marker commands (entities, block entities, points of interest per chunk
// rectangle), the marker caches' invalidation, and the item search with its cancel.
#include <algorithm>
#include <bit>
#include <exception>
#include <optional>
#include <string>

#include "common/memory_return.h"
#include "common/runtime.h"
#include "markers/item_search.h"
#include "markers/marker_budget.h"
#include "markers/marker_cache.h"
#include "markers/marker_cost.h"
#include "markers/region_markers.h"
#include "shell/app_state.h"
#include "shell/commands/commands.h"
#include "shell/events.h"

namespace qm {

namespace {

// What a marker answer's tree takes per byte of its text, about (objects of a few short fields).
constexpr std::size_t kAnswerTreeBytesPerTextByte = 8;

MarkerRequest marker_request(const BoundArgs& a) {
    return MarkerRequest{a.str("worldDir"), a.str("edition"), a.str("dimension"), a.i32("minCx"),
                         a.i32("minCz"),    a.i32("maxCx"),   a.i32("maxCz")};
}

// The answer written as its text here, so that its tree (many times the text's size for a region
// of full containers) is freed now and its memory handed back to the system, instead of
// staying in the allocator's arenas once the transport has written and dropped it.
Reply as_answer_text(Reply reply) {
    if (!reply.ok || reply.text) return reply;
    std::string text = reply.payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    reply.payload = Json();
    std::string framed = answer_text_buffer(text.size());
    framed += text;
    note_freed_memory(text.size() * kAnswerTreeBytesPerTextByte);
    return Reply::json_text(std::move(framed));
}

// A marker command answers its records, or the error of a request past its budget; a read
// that cannot finish otherwise answers `empty`.
template <class Work>
Reply marker_reply(Json empty, Work&& work) {
    std::optional<std::string> error;
    Reply reply = reply_or_empty(std::move(empty), [&]() -> Json {
        Result<Json> answer = work();
        if (answer) return std::move(answer).value();
        error = answer.error();
        return Json(nullptr);
    });
    if (error) return Reply::error(std::move(*error));
    return as_answer_text(std::move(reply));
}

}  // namespace

namespace {

// What one region's records of one kind take in the answer of an ordinary region (the answer's
// JSON tree and its text), and the most an answer may take: it is cut to kMarkerRequestBudget,
// of which the records, tree and text take a few times the text. The rectangle alone gives
// this floor; the work of building records is counted from the files (markers/marker_cost.h).
constexpr uint64_t kMarkerCostPerRegion = uint64_t{512} << 10;
constexpr uint64_t kMarkerAnswerPerRegion = uint64_t{128} << 10;
constexpr uint64_t kMarkerCostPerAnswer = uint64_t{4} * kMarkerRequestBudget;

// A Java request holds what building its uncached regions takes (many times their files'
// sizes) and what answering its cached ones takes; never less than its rectangle's floor. A
// request that would pass the whole heavy budget holds all of it: it runs alone, never refused.
WorkCost marker_cost(CommandContext& c, const BoundArgs& a, unsigned kinds) {
    const uint64_t count = static_cast<uint64_t>(std::popcount(kinds));
    const uint64_t regions = read_area(a, kMarkerChunks).regions(5);
    WorkCost cost{count * std::min(regions * kMarkerCostPerRegion, kMarkerCostPerAnswer), {},
                  count * std::min<uint64_t>(regions * kMarkerAnswerPerRegion, kMarkerRequestBudget)};
    if (a.str("edition") != "bedrock") {
        const MarkerCostCaches caches{&c.state.block_entity_cache, &c.state.entity_cache, &c.state.poi_cache};
        cost.bytes = std::max(cost.bytes, java_marker_build_bytes(a.str("worldDir"), a.str("dimension"), a.i32("minCx"),
                                                                  a.i32("minCz"), a.i32("maxCx"), a.i32("maxCz"),
                                                                  kinds, caches));
    }
    cost.bytes = std::min(cost.bytes, c.runtime.answer_budget());
    return cost;
}

}  // namespace

WorkCost cost_get_block_entities_cmd(CommandContext& c, const BoundArgs& a) {
    return marker_cost(c, a, kMarkerBlockEntities);
}
WorkCost cost_get_entities_cmd(CommandContext& c, const BoundArgs& a) { return marker_cost(c, a, kMarkerEntities); }
WorkCost cost_get_poi_cmd(CommandContext& c, const BoundArgs& a) { return marker_cost(c, a, kMarkerPoi); }
WorkCost cost_get_region_markers_cmd(CommandContext& c, const BoundArgs& a) {
    return marker_cost(c, a, kMarkerAllKinds);
}

Reply run_get_block_entities_cmd(CommandContext& c, const BoundArgs& a) {
    return marker_reply(Json::array(), [&] {
        return get_block_entities_command(marker_request(a), c.state.db_cache, c.state.block_entity_cache);
    });
}

Reply run_get_entities_cmd(CommandContext& c, const BoundArgs& a) {
    return marker_reply(Json::array(),
                        [&] { return get_entities_command(marker_request(a), c.state.db_cache, c.state.entity_cache); });
}

Reply run_get_poi_cmd(CommandContext& c, const BoundArgs& a) {
    return marker_reply(Json::array(),
                        [&] { return get_poi_command(marker_request(a), c.state.db_cache, c.state.poi_cache); });
}

Reply run_get_region_markers_cmd(CommandContext& c, const BoundArgs& a) {
    Json empty = Json::object();
    empty["blockEntities"] = Json::array();
    empty["entities"] = Json::array();
    empty["poi"] = Json::array();
    return marker_reply(std::move(empty), [&] {
        return get_region_markers_command(marker_request(a), c.state.db_cache, c.state.block_entity_cache,
                                          c.state.entity_cache, c.state.poi_cache);
    });
}

Reply run_invalidate_marker_cache(CommandContext& c, const BoundArgs& a) {
    invalidate_marker_caches(a.str("worldDir"), a.str("dimension"), a.pairs("regions"), c.state.block_entity_cache,
                             c.state.entity_cache, c.state.poi_cache);
    return Reply::value(Json(nullptr));
}

// One search at a time per cancel flag: a new search installs a fresh token, so a cancel stops
// the search running at that moment. Progress goes to every page as "find:progress".
Reply run_find_items_cmd(CommandContext& c, const BoundArgs& a) {
    const FindQuery query = bind_find_query(a.structured("query")).value();  // checked when bound
    if (a.str("edition") == "bedrock") return Reply::error(kFindBedrockText);
    const CancelToken cancel = c.state.find_cancel.install(a.client());
    struct Release {
        FindCancel& slot;
        const std::string& client;
        const CancelToken& token;
        ~Release() { slot.release(client, token); }
    } release{c.state.find_cancel, a.client(), cancel};
    EventHub* events = &c.events;
    try {
        auto answer = search_world_items(a.str("worldDir"), query, *cancel, [events](const FindProgress& p) {
            events->emit("find:progress", find_progress_json(p));
        });
        if (!answer) return Reply::error(answer.error());
        return Reply::value(find_answer_json(answer.value()));
    } catch (const std::exception& e) {
        return Reply::error(std::string("Search stopped unexpectedly: ") + e.what());
    }
}

Reply run_cancel_find_cmd(CommandContext& c, const BoundArgs& a) {
    c.state.find_cancel.cancel(a.client());
    return Reply::value(Json(nullptr));
}

}  // namespace qm
