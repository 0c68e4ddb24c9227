// What marker records really take in memory: the heap blocks of their texts (those too long
// for the text's inline buffer), of their lists (by capacity, not size) and of the item stacks
// nested in them, each as the C library's allocator hands it out (its header and rounding
// included), besides the records' own size. The marker caches count their entries by it.
// Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "markers/marker_budget.h"
#include "markers/records.h"

namespace qm {

// The bytes the allocator takes for a request of `n` bytes (0 for none).
std::size_t heap_block_bytes(std::size_t n);

// The heap bytes a value owns beyond its own size.
template <class T>
std::size_t heap_bytes(const std::optional<T>& value);
template <class T>
std::size_t heap_bytes(const std::vector<T>& list);
std::size_t heap_bytes(const std::string& text);
std::size_t heap_bytes(const EnchantmentLevel& e);
std::size_t heap_bytes(const ItemStack& item);
std::size_t heap_bytes(const BannerPattern& pattern);
std::size_t heap_bytes(const EntityItem& item);
std::size_t heap_bytes(const EntityTrade& trade);
std::size_t heap_bytes(const BlockEntity& record);
std::size_t heap_bytes(const GameEntity& record);
std::size_t heap_bytes(const PoiRecord& record);

template <class T>
std::size_t heap_bytes(const std::optional<T>& value) {
    return value ? heap_bytes(*value) : 0;
}

template <class T>
std::size_t heap_bytes(const std::vector<T>& list) {
    std::size_t bytes = heap_block_bytes(list.capacity() * sizeof(T));
    for (const T& v : list) bytes += heap_bytes(v);
    return bytes;
}

// A shared list as a cache holds it: the list object with its shared owner's count (one
// block) and everything the records own.
template <class T>
std::size_t marker_list_memory(const MarkerList<T>& list) {
    return heap_block_bytes(sizeof(MarkerList<T>) + 2 * sizeof(void*)) + heap_bytes(list.records) +
           heap_bytes(list.read_error);
}

}  // namespace qm
