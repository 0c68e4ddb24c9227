// Climate finder tools of "1.18" and later: the smallest and largest value a
// single climate noise takes over a rectangle of 1:4 cells, found without
// sampling most cells, and the climate limits of each overworld biome (one
// interval per climate value outside of which the biome does not occur),
// with the list of biomes whose limits meet given limits.
// Ownership: the noise and every output belong to the caller; the range
// search allocates one skip table of its own and frees it before returning.
// The limit tables answered are static constants the caller must not change.
// Thread-safety: the noise is only read, so searches over one noise may run
// on several threads at once, each with its own outputs; a visitor is called
// on the searching thread. The limit functions are pure.
#pragma once

#include <cstdint>

#include "zadidiva/noise.h"
#include "zadidiva/report.h"

// Sees a cell the search settles on, with absolute 1:4 coordinates and the
// value x 10000; 0 lets the search go on, anything else stops it.
typedef int32_t (*ClimateVisitFn)(void* data, int32_t x, int32_t z, double value);

// Smallest and largest value x 10000 of the noise at y 0 over the w x h cells
// from (x, z); either output may be null (that bound is then not searched).
// Unset bounds hold the largest finite double and its negative. Answers 0,
// the first non-zero answer of visit at a point the search samples itself
// (a refusal inside a descent only ends that descent), or ZD_ERR_NOMEM (with
// an "ERR " line, before any sample) when the skip table of a large
// rectangle cannot be had.
int32_t climateParamRange(const DualOctaveNoise* noise, double* min, double* max, int32_t x, int32_t z, int32_t w,
                          int32_t h, void* data, ClimateVisitFn visit);

// Walks from offset (i0, j0) of the w x h rectangle to a local minimum of
// factor x noise and answers that product, or NaN when visit refuses a point.
// visit receives the value x |factor| with the noise's own sign.
double climateDescent(const DualOctaveNoise* noise, double factor, int32_t x, int32_t z, int32_t w, int32_t h,
                      int32_t i0, int32_t j0, int32_t maxRadius, int32_t maxSteps, double jumpFactor, void* data,
                      ClimateVisitFn visit);

// The twelve inclusive bounds (lower, upper) of temperature, humidity,
// continentalness, erosion, depth and weirdness, x 10000, of a biome in a
// version; an open side holds INT32_MIN or INT32_MAX. Null for versions
// before "1.18" and for ids without limits in the version.
const int32_t* biomeClimateLimits(int32_t version, int32_t id);

// flags[id] = 1 for every overworld biome of the version whose limits overlap
// the given ones in all six values; every other flag 0.
void biomesForClimateLimits(char flags[256], int32_t version, const int32_t limits[12]);
