/*
 * Limits what marker records may cost. Shown texts are cut to at most kShownTextMaxBytes at a
 * character boundary, and the dropped stacks of a block entity's listed contents are counted. It
 * also measures a record as if every cut stage had run and builds the budget error messages.
 * MarkerList calls cut_listed_contents and fully_cut_json_bytes to keep a key's records within its
 * limit.
 */
#include "markers/marker_budget.h"

#include <algorithm>
#include <climits>


namespace qm {

namespace {

// Three bytes in UTF-8, so cut_shown_text cuts three bytes earlier to keep the result within
// kShownTextMaxBytes.
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…"

// An absent list is left as it is.
void cut_all(std::optional<std::vector<std::string>>& list) {
    if (list)
        for (std::string& s : *list) cut_shown_text(s);
}

void cut_item(EntityItem& item) {
    cut_shown_text(item.id);
    cut_shown_text(item.enchantment);
}

void cut_items(std::optional<std::vector<EntityItem>>& items) {
    if (items)
        for (EntityItem& i : *items) cut_item(i);
}

// Stacks of the list and of every list nested in it.
std::int64_t stack_count(const std::vector<ItemStack>& items) {
    std::int64_t n = 0;
    // Each stack counts itself plus every stack nested under it at any depth: a shulker box
    // holding 3 stacks, one of which holds 2, counts 1 + 3 + 2 = 6.
    for (const ItemStack& i : items) n += 1 + (i.contents ? stack_count(*i.contents) : 0);
    return n;
}

void add_omitted(BlockEntity& r, std::int64_t n) {
    // Summed in 64 bits and clamped, so the int32 count never wraps: a count already at INT32_MAX
    // plus 5 stays INT32_MAX.
    const std::int64_t total = std::int64_t{r.items_omitted.value_or(0)} + n;
    r.items_omitted = static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
}

void cut_stacks(std::optional<std::vector<ItemStack>>& items) {
    if (items)
        for (ItemStack& i : *items) cut_shown_texts(i);
}

}  // namespace

bool cut_listed_contents(BlockEntity& r, int stage) {
    if (!r.items) return false;
    // Stage 1 empties each item's contents but keeps the items. It returns false when no item had
    // contents, so the caller moves on to the next record or stage.
    if (stage == 1) {
        std::int64_t nested = 0;
        for (ItemStack& i : *r.items) {
            if (!i.contents) continue;
            nested += stack_count(*i.contents);
            i.contents.reset();
        }
        if (nested == 0) return false;
        add_omitted(r, nested);
        return true;
    }
    // Stage 2 drops all items. stack_count still counts any contents that stage 1 left, so each
    // dropped stack is counted once.
    add_omitted(r, stack_count(*r.items));
    r.items.reset();
    return true;
}

// Works on a non-const record because it changes it for the moment. Without items nothing can be
// cut, so `bytes` is already the least size.
std::size_t fully_cut_json_bytes(BlockEntity& r, std::size_t bytes) {
    if (!r.items) return bytes;
    // Measured on the record itself, its items set aside for the moment.
    std::optional<std::vector<ItemStack>> items = std::move(r.items);
    const std::optional<std::int32_t> omitted = r.items_omitted;
    r.items.reset();
    // The count of stacks left out is part of the JSON, so it is set as stage 2 would set it
    // before measuring.
    add_omitted(r, stack_count(*items));
    const std::size_t cut = marker_json_bytes(r);
    // Both the items and the old count are put back, so the record leaves as it came.
    r.items = std::move(items);
    r.items_omitted = omitted;
    return cut;
}

void cut_shown_text(std::string& text) {
    if (text.size() <= kShownTextMaxBytes) return;
    // For a 300-byte text, end starts at 253 and the result is at most 253 + 3 = 256 bytes.
    std::size_t end = kShownTextMaxBytes - kEllipsis.size();
    // Back to the first byte of the character the cut would split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    text += kEllipsis;
    // Asks the string to give up the capacity that held the longer text.
    text.shrink_to_fit();
}

void cut_shown_text(std::optional<std::string>& text) {
    if (text) cut_shown_text(*text);
}

// Through cut_stacks this recurses into nested contents at any depth.
void cut_shown_texts(ItemStack& item) {
    cut_shown_text(item.id);
    cut_shown_text(item.potion);
    cut_shown_text(item.custom_name);
    if (item.enchantments)
        for (EnchantmentLevel& e : *item.enchantments) cut_shown_text(e.id);
    cut_stacks(item.contents);
}

void cut_shown_texts(BlockEntity& r) {
    cut_shown_text(r.type);
    cut_stacks(r.items);
    cut_shown_text(r.spawn_type);
    cut_all(r.front_text);
    cut_all(r.back_text);
    cut_shown_text(r.primary_effect);
    cut_shown_text(r.secondary_effect);
    cut_shown_text(r.disc_id);
    cut_shown_text(r.book_title);
    cut_shown_text(r.book_author);
    cut_stacks(r.ingredients);
    cut_all(r.sherds);
    cut_shown_text(r.cooking_item);
    cut_all(r.cooking_items);
    cut_shown_text(r.loot_table);
    cut_shown_text(r.loot_tier);
    cut_shown_text(r.suspicious_item);
    cut_shown_text(r.banner_color);
    if (r.banner_patterns) {
        for (BannerPattern& p : *r.banner_patterns) {
            cut_shown_text(p.pattern);
            cut_shown_text(p.color);
        }
    }
    cut_shown_text(r.skull_owner);
}

void cut_shown_texts(GameEntity& r) {
    cut_shown_text(r.type);
    cut_shown_text(r.custom_name);
    cut_shown_text(r.villager_profession);
    cut_shown_text(r.villager_type);
    if (r.trades) {
        for (EntityTrade& t : *r.trades) {
            cut_item(t.buy);
            if (t.buy_b) cut_item(*t.buy_b);
            cut_item(t.sell);
        }
    }
    cut_shown_text(r.horse_armor);
    cut_shown_text(r.horse_variant);
    cut_items(r.chest_items);
    cut_shown_text(r.loot_table);
    cut_shown_text(r.llama_decor);
    cut_shown_text(r.llama_variant);
    cut_shown_text(r.painting_variant);
    cut_shown_text(r.frame_item);
    cut_shown_text(r.frame_item_enchantment);
    cut_items(r.armor_items);
    cut_items(r.hand_items);
    cut_shown_text(r.collar_color);
    cut_shown_text(r.pet_variant);
}

void cut_shown_texts(PoiRecord& r) { cut_shown_text(r.kind); }

// Compact text with no indentation, and non-ASCII left as raw bytes. Invalid UTF-8 is replaced
// instead of throwing, so any record can be measured.
std::size_t json_value_bytes(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace).size();
}

std::string marker_key_budget_text(const char* kind, const char* unit, std::int32_t x, std::int32_t z) {
    // The shift turns the byte budget into MiB: 24 << 20 gives "24".
    return std::string("The ") + kind + " of " + unit + " " + std::to_string(x) + ", " + std::to_string(z) +
           " hold more than the " + std::to_string(kMarkerRegionBudget >> 20) + " MiB one " + unit +
           " may show; they are left out (a damaged or unusual world?)";
}

std::string marker_key_read_text(const char* kind, const char* unit, std::int32_t x, std::int32_t z,
                                 const std::string& why) {
    return std::string("The ") + kind + " of " + unit + " " + std::to_string(x) + ", " + std::to_string(z) +
           " are left out: " + why;
}

std::string marker_request_budget_text(const char* kind) {
    // The request budget in MiB, as for the key budget.
    return std::string("The ") + kind + " of this area hold more than the " +
           std::to_string(kMarkerRequestBudget >> 20) + " MiB one request may answer; zoom in to load fewer at once";
}

}  // namespace qm
