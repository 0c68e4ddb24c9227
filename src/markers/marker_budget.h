// What one marker request may cost: texts that the page shows are cut to a sane length when
// they are read, every region (Java) or chunk (Bedrock) holds at most kMarkerRegionBudget bytes
// of records, and one answer at most kMarkerRequestBudget bytes. Sizes are the bytes of the
// records' JSON text; the records, the answer's JSON tree and its text each take a few times
// that, so the bounds keep a request within a few hundred MiB whatever the world holds.
// Plain functions and a plain record; a MarkerBudget belongs to one request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "markers/records.h"

namespace qm {

// Texts longer than this (an item name, a sign line, a book title, an id ...) are cut.
inline constexpr std::size_t kShownTextMaxBytes = 256;
inline constexpr std::size_t kMarkerRegionBudget = std::size_t{24} << 20;
inline constexpr std::size_t kMarkerRequestBudget = std::size_t{48} << 20;

// Cuts the text to at most kShownTextMaxBytes bytes, at a character boundary, ending in "…".
void cut_shown_text(std::string& text);
void cut_shown_text(std::optional<std::string>& text);
// Every text of the record, nested items included.
void cut_shown_texts(ItemStack& item);
void cut_shown_texts(BlockEntity& record);
void cut_shown_texts(GameEntity& record);
void cut_shown_texts(PoiRecord& record);

// The bytes of a JSON value's text.
std::size_t json_value_bytes(const Json& j);
// The bytes of the record's JSON text (each defined beside the record's JSON writer).
std::size_t marker_json_bytes(const BlockEntity& record);
std::size_t marker_json_bytes(const GameEntity& record);
std::size_t marker_json_bytes(const PoiRecord& record);

// The records of one cache key (a Java region or a Bedrock chunk) as read from the world.
template <class T>
struct MarkerList {
    std::vector<T> records;
    std::size_t json_bytes = 0;
    // The source held more than kMarkerRegionBudget bytes of records: reading stopped there,
    // and no record is kept.
    bool over_budget = false;

    // Appends the records of one chunk; past the region budget the list is emptied and marked.
    void add(std::vector<T>&& more) {
        if (over_budget) return;
        for (T& r : more) {
            json_bytes += marker_json_bytes(r);
            if (json_bytes > kMarkerRegionBudget) {
                over_budget = true;
                records = {};
                return;
            }
            records.push_back(std::move(r));
        }
    }
};

template <class T>
MarkerList<T> marker_list(std::vector<T>&& records) {
    MarkerList<T> out;
    out.add(std::move(records));
    return out;
}

// The bytes one request has taken so far, and why it stopped, if it did.
struct MarkerBudget {
    std::size_t limit = kMarkerRequestBudget;
    std::size_t used = 0;
    std::optional<std::string> error;
};

// "The block entities of region 3, -2 hold more than 24 MiB ..." (`kind`: "block entities",
// "entities", "points of interest"; `unit`: "region" or "chunk").
std::string marker_key_budget_text(const char* kind, const char* unit, std::int32_t x, std::int32_t z);
std::string marker_request_budget_text(const char* kind);

}  // namespace qm
