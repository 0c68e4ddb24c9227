// The chunk walk of one Java region file, shared by the marker readers: the file is read whole,
// every chunk with a location entry is inflated and decoded, and each chunk that decodes is
// handed on in file order (z rows, x within a row). Damage never stops the walk: a region file
// that is missing, unreadable or shorter than its 4 KiB location table gives no chunk, and a
// chunk whose record, payload or NBT is damaged is passed over.
// Free functions without shared state; safe to call from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "markers/marker_budget.h"
#include "world/nbt.h"
#include "world/region_reader.h"

namespace qm {

// Calls `visit` with the decoded root of every readable chunk of the region file `file` (none
// for no file).
void for_each_region_chunk(const std::optional<std::filesystem::path>& file,
                           const std::function<void(const NbtValue& chunk)>& visit);
// The same while `visit` answers true. The walk inflates at most `inflate_budget` bytes of the
// file (see RegionDamage); past it the further chunks are left out and the answer says why.
std::optional<std::string> for_each_region_chunk_while(const std::optional<std::filesystem::path>& file,
                                                       const std::function<bool(const NbtValue& chunk)>& visit,
                                                       std::size_t inflate_budget = kRegionInflateBudget);

// Moves the records of `more` to the end of `out`.
template <class T>
void append_records(std::vector<T>& out, std::vector<T>&& more) {
    out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The records `parse_chunk` finds in each readable chunk of the region file, chunk after chunk.
template <class ParseChunk>
auto collect_region_records(const std::optional<std::filesystem::path>& file, ParseChunk&& parse_chunk) {
    std::invoke_result_t<ParseChunk&, const NbtValue&> out;
    for_each_region_chunk(file, [&](const NbtValue& chunk) { append_records(out, parse_chunk(chunk)); });
    return out;
}

// The same for marker records, with the texts the page shows cut to length. The walk stops
// once the records pass the region budget, and the list comes back marked (marker_budget.h).
template <class ParseChunk>
auto collect_region_list(const std::optional<std::filesystem::path>& file, ParseChunk&& parse_chunk) {
    using Records = std::invoke_result_t<ParseChunk&, const NbtValue&>;
    MarkerList<typename Records::value_type> out;
    out.no_source = !file;
    out.read_error = for_each_region_chunk_while(file, [&](const NbtValue& chunk) {
        Records more = parse_chunk(chunk);
        for (auto& r : more) cut_shown_texts(r);
        out.add(std::move(more));
        return !out.over_budget;
    });
    return out;
}

}  // namespace qm
