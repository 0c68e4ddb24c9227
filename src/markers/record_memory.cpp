/*
 * Estimates how many heap bytes marker records hold by modelling the allocator's block rounding
 * and the string's inline buffer, then summing over every owned string and nested list of a
 * record. The per-type overloads add up their fields through the shared heap_bytes overloads, so a
 * new owning field counts only once it is added to its type's sum.
 */
#include "markers/record_memory.h"

namespace qm {

namespace {

// The allocator's blocks: an 8-byte header, 16-byte steps, 32 bytes at the least; blocks of a
// megabyte or more are mapped pages of their own.
constexpr std::size_t kHeader = sizeof(std::size_t);
constexpr std::size_t kStep = 16;
constexpr std::size_t kSmallest = 32;
// Requests from this size upward are rounded to whole pages, with room for two headers, and not to
// 16-byte steps.
constexpr std::size_t kMappedFrom = std::size_t{1} << 20;
constexpr std::size_t kPage = 4096;

// What a text holds without a heap block (the inline buffer's capacity).
const std::size_t kInlineText = std::string().capacity();

}  // namespace

// For example, n = 20 gives (20 + 8 + 15) / 16 * 16 = 32; n = 40 gives 48; n = 1 << 20 gives
// (1048576 + 16 + 4095) / 4096 * 4096 = 1052672. Zero bytes need no block.
std::size_t heap_block_bytes(std::size_t n) {
    if (n == 0) return 0;
    if (n >= kMappedFrom) return (n + 2 * kHeader + kPage - 1) / kPage * kPage;
    const std::size_t block = (n + kHeader + kStep - 1) / kStep * kStep;
    return block < kSmallest ? kSmallest : block;
}

std::size_t heap_bytes(const std::string& text) {
    // Counts capacity plus one for the terminator, and only when the text has outgrown the inline
    // buffer. For example, a capacity of 40 gives heap_block_bytes(41), which is 64.
    return text.capacity() > kInlineText ? heap_block_bytes(text.capacity() + 1) : 0;
}

std::size_t heap_bytes(const EnchantmentLevel& e) { return heap_bytes(e.id); }

std::size_t heap_bytes(const ItemStack& item) {
    return heap_bytes(item.id) + heap_bytes(item.potion) + heap_bytes(item.enchantments) +
           heap_bytes(item.custom_name) + heap_bytes(item.contents);
}

std::size_t heap_bytes(const BannerPattern& pattern) { return heap_bytes(pattern.pattern) + heap_bytes(pattern.color); }

std::size_t heap_bytes(const EntityItem& item) { return heap_bytes(item.id) + heap_bytes(item.enchantment); }

std::size_t heap_bytes(const EntityTrade& trade) {
    return heap_bytes(trade.buy) + heap_bytes(trade.buy_b) + heap_bytes(trade.sell);
}

std::size_t heap_bytes(const BlockEntity& r) {
    return heap_bytes(r.type) + heap_bytes(r.items) + heap_bytes(r.spawn_type) + heap_bytes(r.front_text) +
           heap_bytes(r.back_text) + heap_bytes(r.primary_effect) + heap_bytes(r.secondary_effect) +
           heap_bytes(r.disc_id) + heap_bytes(r.book_title) + heap_bytes(r.book_author) + heap_bytes(r.ingredients) +
           heap_bytes(r.sherds) + heap_bytes(r.cooking_item) + heap_bytes(r.cooking_items) + heap_bytes(r.loot_table) +
           heap_bytes(r.loot_tier) + heap_bytes(r.suspicious_item) + heap_bytes(r.banner_color) +
           heap_bytes(r.banner_patterns) + heap_bytes(r.skull_owner);
}

std::size_t heap_bytes(const GameEntity& r) {
    return heap_bytes(r.type) + heap_bytes(r.custom_name) + heap_bytes(r.villager_profession) +
           heap_bytes(r.villager_type) + heap_bytes(r.trades) + heap_bytes(r.horse_armor) +
           heap_bytes(r.horse_variant) + heap_bytes(r.chest_items) + heap_bytes(r.loot_table) +
           heap_bytes(r.llama_decor) + heap_bytes(r.llama_variant) + heap_bytes(r.painting_variant) +
           heap_bytes(r.frame_item) + heap_bytes(r.frame_item_enchantment) + heap_bytes(r.armor_items) +
           heap_bytes(r.hand_items) + heap_bytes(r.collar_color) + heap_bytes(r.pet_variant);
}

// Only the kind string owns heap memory; the coordinates and tickets live inside the record
// itself.
std::size_t heap_bytes(const PoiRecord& r) { return heap_bytes(r.kind); }

}  // namespace qm
