// Small random-draw tools of the finders: nine bounded draws from a chunk's
// large-feature seed, the random footprint cell of a nether fossil tested
// against the cells its variant leaves out, and the origin of one placement
// of an ore feature (the rule placeOreFeature applies to each placement).
// Ownership: every record is the caller's; nothing here allocates.
// Thread-safety: pure functions, apart from the random state passed in,
// which the caller must not share between threads.
#pragma once

#include <cstdint>

#include "zadidiva/ore_features.h"
#include "zadidiva/pos3_list.h"
#include "zadidiva/rng.h"
#include "zadidiva/structures.h"

// In order: 2..4, 0..1, 0..2, 2..5, 0..2, 1..4, 2..4, 0..1, 0..3.
struct FeatureSeedDraws {
    int32_t values[9];
};

void featureSeedDraws(FeatureSeedDraws* out, uint64_t worldSeed, int32_t chunkX, int32_t chunkZ);

// 1 when the nether fossil's random footprint cell is drawn and is not one of
// the cells listed for its variant, else 0 (also for a variant outside 0-13).
int32_t fossilRandomPoint(int32_t chunkX, int32_t chunkZ, uint64_t worldSeed, const StructureLayout* layout);

// The origin of the next placement of the feature in the chunk, drawn from
// rng in the version's order (seeded as placeOreFeature seeds it).
void oreFeatureOrigin(Pos3* out, int32_t version, const OreFeatureConfig* config, int32_t chunkX, int32_t chunkZ,
                      VersionedRandom* rng);
