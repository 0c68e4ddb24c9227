// The chunk walk of one Java region file, shared by the marker readers: the file is read whole,
// every chunk with a location entry is inflated and decoded, and each chunk that decodes is
// handed on in file order (z rows, x within a row). Damage never stops the walk: a region file
// that is missing, unreadable or shorter than its 4 KiB location table gives no chunk, and a
// chunk whose record, payload or NBT is damaged is passed over.
// Free functions without shared state; safe to call from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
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

// Above this many regions in a marker request's rectangle, the Java readers list the region
// folders once rather than look for each region's file.
inline constexpr std::int64_t kListRegionFoldersAbove = 1024;

// For a rectangle of more than kListRegionFoldersAbove regions, which regions may have a file of
// one of `kinds` (kind_region_names); empty (every region looked at) for a smaller one or when a
// folder cannot be listed.
inline std::function<bool(std::int32_t, std::int32_t)> listed_region_files(
    const std::filesystem::path& world, const std::string& dimension, std::initializer_list<const char*> kinds,
    std::int32_t min_cx, std::int32_t min_cz, std::int32_t max_cx, std::int32_t max_cz) {
    const std::int64_t regions = (std::int64_t{max_cx >> 5} - (min_cx >> 5) + 1) * (std::int64_t{max_cz >> 5} - (min_cz >> 5) + 1);
    if (max_cx < min_cx || max_cz < min_cz || regions <= kListRegionFoldersAbove) return {};
    auto names = kind_region_names(world, dimension, kinds);
    if (!names) return {};
    return [names = std::move(*names)](std::int32_t rx, std::int32_t rz) { return names.contains({rx, rz}); };
}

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
