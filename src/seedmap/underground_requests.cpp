/*
 * Runs the page's underground area requests on a generator slot and estimates what their answers
 * cost. Each area job hands a lambda to area_request. That helper registers the request id,
 * applies the cap and the slot check, and then runs the lambda with a cancel check bound to the
 * id. area_cap_error serves both as that check and as the refusal text the commands show. The
 * single-column vein summary goes around this machinery: it has no id and no cap.
 */
#include "seedmap/underground_requests.h"

#include <climits>

#include "seedmap/cancel_requests.h"
#include "seedmap/carved_columns.h"
#include "seedmap/ore_features_area.h"
#include "zadidiva/ore_veins.h"

namespace qm {

namespace {

// The shape every area request shares: a request cancelled before it starts
// answers at once; then the area limit, the slot check and the work, which
// asks between chunks whether its id was cancelled meanwhile. Once it ended, a
// cancel that came too late (or comes later) does not stay behind.
template <class Work>
std::vector<int32_t> area_request(int32_t slot, const GeneratorKey& key, int32_t cx0, int32_t cz0, int32_t cx1,
                                  int32_t cz1, uint64_t reqId, Work work) {
    // The scope lives until the function returns, so it covers the work as well as the start
    // check.
    const RequestScope request(reqId);
    if (request.cancelled_before_start()) return {};
    std::vector<int32_t> out;
    // The cap is checked here too, so a direct call over the cap answers [] without touching the
    // slot.
    if (!area_cap_error(cx0, cz0, cx1, cz1)) {
        if (const GeneratorRef g = slot_generator(slot, key)) {
            // The work polls this between chunks. It captures only the id, so it stays usable
            // wherever the work passes it.
            const CancelCheck cancelled = [reqId] { return take_cancelled_request(reqId); };
            // A work that answers nothing, because it failed or was cancelled, leaves the answer
            // empty.
            if (auto answer = work(*g, cancelled)) out = std::move(*answer);
        }
    }
    return out;
}

}  // namespace

std::vector<int32_t> carved_columns_job(int32_t slot, const GeneratorKey& key, int32_t cx0, int32_t cz0,
                                        int32_t cx1, int32_t cz1, uint64_t reqId) {
    // Capturing by reference is valid because area_request calls the lambda before returning.
    return area_request(slot, key, cx0, cz0, cx1, cz1, reqId, [&](const SharedGenerator& g, const CancelCheck& c) {
        return carved_columns(g.generator(), cx0, cz0, cx1, cz1, c);
    });
}

std::vector<int32_t> ore_vein_columns_job(int32_t slot, const GeneratorKey& key, int32_t cx0, int32_t cz0,
                                          int32_t cx1, int32_t cz1, uint64_t reqId) {
    return area_request(slot, key, cx0, cz0, cx1, cz1, reqId, [&](const SharedGenerator& g, const CancelCheck& c) {
        return ore_vein_columns(g.generator(), cx0, cz0, cx1, cz1, c);
    });
}

std::vector<int32_t> ore_features_job(int32_t slot, const GeneratorKey& key, const std::vector<int32_t>& oreTypes,
                                      int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1, uint64_t reqId,
                                      std::string* refused) {
    return area_request(slot, key, cx0, cz0, cx1, cz1, reqId, [&](const SharedGenerator& g, const CancelCheck& c) {
        // refused passes straight through and may be null.
        return ore_feature_positions(g, oreTypes, cx0, cz0, cx1, cz1, c, refused);
    });
}

namespace {

// The estimate is chunks × numbers per chunk × (4 bytes per number plus its text). For carved
// columns, one chunk costs 256 × (4 + 4) = 2,048 bytes; for ore veins, 512 × (4 + 3) = 3,584
// bytes.
uint64_t area_numbers_cost(int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1, uint64_t per_chunk,
                           uint64_t text_bytes) {
    const int64_t w = int64_t(cx1) - cx0 + 1, h = int64_t(cz1) - cz0 + 1;
    // An empty or refused rectangle costs 0, matching the requests that do no work for it.
    if (w <= 0 || h <= 0 || area_cap_error(cx0, cz0, cx1, cz1)) return 0;
    return uint64_t(w * h) * per_chunk * (sizeof(int32_t) + text_bytes);
}

}  // namespace

uint64_t carved_columns_cost_bytes(int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1) {
    return area_numbers_cost(cx0, cz0, cx1, cz1, 256, 4);
}

uint64_t ore_vein_columns_cost_bytes(int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1) {
    return area_numbers_cost(cx0, cz0, cx1, cz1, 512, 3);
}

std::optional<std::string> area_cap_error(int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1) {
    const int64_t w = int64_t(cx1) - cx0 + 1, h = int64_t(cz1) - cz0 + 1;
    // Each side is compared with the cap before the product is formed, so w * h is only computed
    // when both sides are at most the cap, which keeps it from overflowing int64. A reversed
    // rectangle (w or h ≤ 0) is not an error.
    if (w <= 0 || h <= 0 || (w <= kMaxAreaChunks && h <= kMaxAreaChunks && w * h <= kMaxAreaChunks)) return std::nullopt;
    return "the rectangle of " + std::to_string(w) + " x " + std::to_string(h) + " chunks is more than the cap of " +
           std::to_string(kMaxAreaChunks) + " chunks per request";
}

std::vector<int32_t> ore_vein_column_at_job(int32_t slot, const GeneratorKey& key, int32_t bx, int32_t bz) {
    const GeneratorRef g = slot_generator(slot, key);
    if (!g) return {};
    OreVeinParameters params;
    // When the noise cannot be set up, both halves answer a count of 0 and no y.
    if (!initOreVeinNoise(&params, uint64_t(g->generator().seed), g->generator().version))
        return {0, INT32_MIN, INT32_MIN, 0, INT32_MIN, INT32_MIN};
    const OreVeinColumn c = oreVeinColumnAt(bx, bz, &params);
    return {c.upperCount, c.upperMin, c.upperMax, c.lowerCount, c.lowerMin, c.lowerMax};
}

}  // namespace qm
