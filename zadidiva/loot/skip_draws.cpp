/*
 * Advances a VersionedRandom by count steps in place: the Java kind through the masked LCG jump,
 * any other kind through the xoroshiro jump.
 */
#include "zadidiva/loot/skip_draws.h"

void apply_skip_draws(VersionedRandom* random, int32_t count) {
    if (count <= 0) return;
    if (random->kind == VR_JAVA) {
        LcgRandom state = LcgRandom(random->word0 & zd_detail::kLcgMask);
        lcgSkip(&state, uint64_t(count));
        random->word0 = uint64_t(state);
        return;
    }
    XoroshiroRandom x{random->word0, random->word1};
    xSkip(&x, uint64_t(count));
    random->word0 = x.lo;
    random->word1 = x.hi;
}
