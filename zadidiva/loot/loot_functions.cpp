/*
 * Builds each non-enchanting LootFunction by resetting it to defaults and filling only its kind's
 * fields. It also applies any LootFunction to a stack being rolled, drawing from the roll's
 * VersionedRandom in a fixed order; the enchanting kinds go to enchanting.h. Every draw made here
 * shifts all later draws of the roll, so the number and order of draws per kind must stay as they
 * are.
 */
#include "loot_functions.h"

#include "zadidiva/loot/enchanting.h"

namespace {

void reset(LootFunction* f, LootFunctionKind kind) {
    *f = LootFunction{};
    f->kind = kind;
}

void skipSteps(VersionedRandom* random, int32_t n) {
    if (n <= 0) return;
    if (n == 1) {
        versionedStep(random);
        return;
    }
    // An n of 1 takes the ordinary one-step path, and larger n jump ahead directly. A VR_JAVA
    // source is advanced through word0 alone. Any other kind is copied from word0 and word1 into a
    // XoroshiroRandom, skipped, and written back.
    if (random->kind == VR_JAVA) {
        lcgSkip(reinterpret_cast<LcgRandom*>(&random->word0), uint64_t(n));
        return;
    }
    XoroshiroRandom x{random->word0, random->word1};
    xSkip(&x, uint64_t(n));
    random->word0 = x.lo;
    random->word1 = x.hi;
}

}  // namespace

void init_set_count_function(LootFunction* f, int32_t min, int32_t max) {
    reset(f, LF_SET_COUNT);
    f->min = min;
    f->max = max;
}

void init_set_potion(LootFunction* f, const PotionRow* potion) {
    reset(f, LF_SET_POTION);
    if (potion != nullptr) f->potion = *potion;
}

void init_set_stew_effect(LootFunction* f, int32_t count, const StewEffectChoice* choices) {
    reset(f, LF_SET_STEW_EFFECT);
    if (count > 0 && choices != nullptr) f->stew.assign(choices, choices + count);
}

void init_set_enchantments(LootFunction* f, const int32_t* ids, const int32_t* levels, int32_t count) {
    reset(f, LF_SET_ENCHANTMENTS);
    for (int32_t i = 0; i < count; ++i) f->enchantments.push_back(StackEnchantment{ids[i], levels[i]});
}

void init_skip_one_function(LootFunction* f) {
    reset(f, LF_SKIP_DRAWS);
    f->min = 1;
}

void init_skip_draws_function(LootFunction* f, int32_t n) {
    reset(f, LF_SKIP_DRAWS);
    f->min = n;
}

void init_noop_function(LootFunction* f) { reset(f, LF_NOOP); }

StewEffectChoice stew_choice(const MobEffectRow* effect, int32_t minSeconds, int32_t maxSeconds) {
    return StewEffectChoice{effect ? effect->id : -1, effect ? effect->instantaneous : 0, minSeconds, maxSeconds};
}

void apply_loot_function(const LootFunction& f, VersionedRandom* random, LootStack* stack) {
    switch (f.kind) {
    case LF_NOOP:
        return;
    case LF_SET_COUNT:
        // There is no draw when min >= max, and one draw otherwise. For example, min 2 and max 5
        // draw nextInt(4), which is 0..3, giving a count of 2..5.
        stack->count = f.min >= f.max ? f.min : f.min + versionedNextInt(random, f.max - f.min + 1);
        return;
    case LF_SET_POTION:
        if (f.potion.effectCount == 1) {
            stack->effectId = f.potion.effect1;
            stack->effectDuration = f.potion.duration1;
        }
        return;
    case LF_SET_STEW_EFFECT: {
        if (f.stew.empty()) return;
        // This kind makes two draws: first the choice, then its duration. A span of 0 or less is
        // drawn as nextInt(1) and still consumes a draw. For example, 7..10 seconds gives 7..10,
        // stored as 140..200 ticks unless the effect is instantaneous.
        const StewEffectChoice& c = f.stew[size_t(versionedNextInt(random, int32_t(f.stew.size())))];
        const int32_t span = c.maxSeconds - c.minSeconds + 1;
        const int32_t d = c.minSeconds + versionedNextInt(random, span > 0 ? span : 1);
        stack->effectId = c.effectId;
        stack->effectDuration = c.instantaneous ? d : d * 20;
        return;
    }
    case LF_SET_ENCHANTMENTS:
        for (const StackEnchantment& e : f.enchantments) {
            // Enchantments are appended after any already on the stack, and those past
            // kMaxStackEnchantments are dropped without a draw.
            if (stack->enchantmentCount >= kMaxStackEnchantments) break;
            stack->enchantments[stack->enchantmentCount++] = e;
        }
        return;
    case LF_SKIP_DRAWS:
        skipSteps(random, f.min);
        return;
    case LF_ENCHANT_RANDOMLY:
        apply_enchant_randomly(f, random, stack);
        return;
    case LF_ENCHANT_SINGLE:
        apply_enchant_single(f, random, stack);
        return;
    case LF_ENCHANT_WITH_LEVELS:
        apply_enchant_with_levels(f, random, stack);
        return;
    }
}
