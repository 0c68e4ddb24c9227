// Jump-ahead of a random source: advances a VersionedRandom by a number of
// generator steps without drawing them one by one. One step is one LCG update
// for kind 0 and one xoroshiro128++ state transition for kinds 1 and 2 (the
// two xoroshiro kinds share the generator, so they move alike). The cost grows
// with the number of bits of the count: the LCG composes powers of its affine
// step, xoroshiro applies constant 2^k-step transition matrices.
//
// Interface (kept small on purpose; the loot functions and the stronghold
// chest replay call it):
//   apply_skip_draws(random, count)  count <= 0 leaves the source unchanged.
// The result always equals `count` calls of versionedStep on the same source.
//
// Ownership: the random source belongs to the caller; nothing is allocated per
// call. Thread-safety: the source must not be shared without a lock; the
// xoroshiro matrices are built once on first use and only read afterwards.
#pragma once

#include <cstdint>

#include "zadidiva/rng.h"

void apply_skip_draws(VersionedRandom* random, int32_t count);
