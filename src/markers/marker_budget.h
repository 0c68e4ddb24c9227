// What one marker request may cost: texts that the page shows are cut to a sane length when
// they are read, every region (Java) or chunk (Bedrock) holds at most kMarkerRegionBudget bytes
// of records, and one answer at most kMarkerRequestBudget bytes. Past either budget the
// records' listed contents are cut (the records stay, saying how many stacks they lost); only
// records that would not fit even without contents make an error. Sizes are the bytes of the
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

// What a budget may cut of a record: its listed contents, never the record. Stage 1 drops the
// stacks nested in a container's items (the contents of its shulker boxes), stage 2 the items
// themselves; each adds the stacks it drops to the record's count of stacks left out. False
// when the stage finds nothing to drop. Only block entities have contents to cut.
inline constexpr int kContentCutStages = 2;
bool cut_listed_contents(BlockEntity& record, int stage);
inline bool cut_listed_contents(GameEntity&, int) { return false; }
inline bool cut_listed_contents(PoiRecord&, int) { return false; }
// The bytes of the record's JSON text once every stage has cut it, given `bytes`, those of its
// text as it stands (the record is left as it was).
std::size_t fully_cut_json_bytes(BlockEntity& record, std::size_t bytes);
inline std::size_t fully_cut_json_bytes(GameEntity&, std::size_t bytes) { return bytes; }
inline std::size_t fully_cut_json_bytes(PoiRecord&, std::size_t bytes) { return bytes; }

// The records of one cache key (a Java region or a Bedrock chunk) as read from the world, held
// to `limit` bytes. Past the limit, listed contents are cut: the last records first, stage 1
// before stage 2, and every record added later as far as those before it; each cut record
// counts the stacks it lost. Only when the records without any contents would pass the limit
// is the key over its budget.
template <class T>
struct MarkerList {
    std::vector<T> records;
    std::size_t json_bytes = 0;
    // The bytes of the records with all their contents cut: what the list takes at the least.
    std::size_t min_bytes = 0;
    // The source held more than `limit` bytes of records even without their contents: reading
    // stopped there, and no record is kept.
    bool over_budget = false;
    std::size_t limit = kMarkerRegionBudget;
    // Why the source's reading stopped short of its end (a region file whose chunks inflate past
    // what one request may inflate); the records read before it are kept but not answered.
    std::optional<std::string> read_error;
    // The key has no source to read (no region file): the list is empty and not worth keeping.
    bool no_source = false;

    // Appends the records of one chunk.
    void add(std::vector<T>&& more) {
        for (T& r : more) {
            if (over_budget) return;
            add_one(std::move(r));
        }
    }

    void add_one(T&& r) {
        if (over_budget) return;
        for (int s = 0; s < kContentCutStages; ++s)
            if (cut_begun_[s]) cut_listed_contents(r, s + 1);
        const std::size_t bytes = marker_json_bytes(r);
        json_bytes += bytes;
        min_bytes += fully_cut_json_bytes(r, bytes);
        records.push_back(std::move(r));
        if (min_bytes > limit) {
            over_budget = true;
            records = {};
            return;
        }
        while (json_bytes > limit && cut_one_more()) {
        }
    }

private:
    // Cuts the next record (from the back) of the earliest stage that has one left.
    bool cut_one_more() {
        for (int s = 0; s < kContentCutStages; ++s) {
            if (!cut_begun_[s]) {
                cut_begun_[s] = true;
                uncut_[s] = records.size();
            }
            while (uncut_[s] > 0) {
                T& r = records[--uncut_[s]];
                const std::size_t before = marker_json_bytes(r);
                if (!cut_listed_contents(r, s + 1)) continue;
                json_bytes = json_bytes - before + marker_json_bytes(r);
                return true;
            }
        }
        return false;
    }
    // Records from uncut_[s] on are cut by stage s + 1, once that stage has begun.
    bool cut_begun_[kContentCutStages] = {};
    std::size_t uncut_[kContentCutStages] = {};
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
// The error of a key whose source could not be read to its end (MarkerList::read_error).
std::string marker_key_read_text(const char* kind, const char* unit, std::int32_t x, std::int32_t z,
                                 const std::string& why);
std::string marker_request_budget_text(const char* kind);

}  // namespace qm
