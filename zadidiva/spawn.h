// The predicted overworld spawn point of a seed: a first estimate (a biome
// search near the origin, or from "1.18" on the best climate), then a local
// search for a column that suits a spawn.
//
// Results are packed block positions (x low, z high). The generator is only
// read; each call builds its own surface noise on the heap and frees it, so
// calls on one shared generator may run on several threads at once.
#pragma once

#include <cstdint>

#include "rng.h"

struct BiomeGenerator;

uint64_t locateWorldSpawn(const BiomeGenerator* g);
// The first estimate; versions "Beta 1.8" to "1.17" also hand back the random
// as the estimate's search left it (random may be null).
uint64_t findSpawnEstimate(const BiomeGenerator* g, LcgRandom* random);
// Spawn fitness of a block position from "1.18" on; lower is better.
uint64_t spawnClimateFitness(const BiomeGenerator* g, int32_t x, int32_t z);
