/*
 * Writes enchanting tables as C array text on stdout, built through the enchanting builders from
 * the newest enchantment list. The max-level and extra-skip printers read the candidates of an
 * every-enchantment function. The max-enchant printer builds one option table per modified level
 * for leggings and counts rounds of conflict removal on it.
 */
#include "enchant_table_printers.h"

#include <cstdio>
#include <vector>

#include "zadidiva/loot/effect_registry.h"
#include "zadidiva/loot/enchanting.h"
#include "zadidiva/loot/item_registry.h"

namespace {

constexpr int32_t kNewestListVersion = 32;
constexpr int32_t kModifiedLevels = 78;

// Rounds needed to empty the options when each round takes the first option
// left and drops every option that conflicts with it (itself included).
int32_t roundsToEmpty(std::vector<EnchantOption> options) {
    // Each round removes at least the first option, because an id conflicts with itself, so the
    // loop runs at most as many rounds as there are options. For example, protection,
    // fire_protection and thorns take two rounds: the first drops both protections, the second
    // drops thorns.
    int32_t rounds = 0;
    while (!options.empty()) {
        const int32_t first = options.front().id;
        std::vector<EnchantOption> left;
        for (const EnchantOption& o : options) {
            if (!enchantments_conflict(first, o.id)) left.push_back(o);
        }
        options = std::move(left);
        ++rounds;
    }
    return rounds;
}

}  // namespace

void print_enchantment_max_levels() {
    LootFunction every;
    init_enchant_randomly_every(&every);
    for (const EnchantChoice& c : every.candidates) {
        std::printf("%s (max level %d)\n", enchantment_id2name(c.id), c.maxLevel);
    }
}

void print_extra_skip_table() {
    LootFunction every;
    init_enchant_randomly_every(&every);
    std::printf("const bool extra_skip[%d] = { ", static_cast<int>(every.candidates.size()));
    // A 1 marks a candidate whose maxLevel is above 1, the case in which apply_enchant_randomly
    // draws a level.
    for (const EnchantChoice& c : every.candidates) std::printf(c.maxLevel > 1 ? "1, " : "0, ");
    std::printf("};\n");
}

void print_max_enchants_table() {
    std::vector<int32_t> leggings;
    for (int32_t id : enchantment_version_list(kNewestListVersion)) {
        // Flag 0 filters by primary kinds, the same kinds init_enchant_with_levels keeps.
        if (enchant_applies_to_kind(id, IK_LEGGINGS, 0)) leggings.push_back(id);
    }
    std::printf("const int max_enchants[%d] = { ", kModifiedLevels);
    for (int32_t level = 0; level < kModifiedLevels; ++level) {
        // The count takes the first option left in each round, not the heaviest one, over the
        // options build_enchant_level_table offers at this level.
        const int32_t count = roundsToEmpty(build_enchant_level_table(level, leggings).options);
        // The last entry gets no trailing comma.
        std::printf(level + 1 < kModifiedLevels ? "%d, " : "%d ", count);
    }
    std::printf("};\n");
}
