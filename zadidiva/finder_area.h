// Biome checks over areas of a generator: whether the biomes of a range
// satisfy a biome filter (by the cheapest route for the version and
// dimension), the centres of the connected regions of one biome, and the
// largest rectangle of one biome in a filled grid.
//
// Ownership: the generator, ranges, filters, caches and result arrays belong
// to the caller; working buffers allocated here are freed before returning.
// areaBiomeCheck and biomeCentres may reseed the generator they are given (for
// the dimension and seed asked for, or back to the overworld with its own
// seed), so that generator must be the caller's alone for the call; the
// layered route never changes its layer stack. largestBiomeRectangle is pure.
// Thread-safety: calls on different generators may run at once.
// Errors: ZD_AREA_ERROR with one "ERR " line for a scale without an entry
// layer, a range or tile that cannot be served, an unsupported biome id, or
// working memory that cannot be had.
#pragma once

#include <cstdint>

#include "finder_filter.h"
#include "scaled_range.h"
#include "structures.h"

struct BiomeGenerator;

enum { ZD_AREA_ERROR = -1 };

// What the sampling routes share with their visitor.
struct AreaSampleState {
    const BiomeGenerator* g;
    int32_t* ids;  // one entry per position, -1 = not evaluated
    ScaledRange range;
    uint64_t foundBase, foundModified;
    uint64_t requiredBase, requiredModified;
    uint64_t excludedBase, excludedModified;
    uint64_t anyOfBase, anyOfModified;
    const volatile char* stop;  // may be null
};

// 1 when the biomes of the range satisfy the filter, 0 when not or when the
// stop flag (may be null) is set; 2 when a layer of the layered route stopped
// with 2. cache may be null; a given one must be as large as newBiomeBuffer
// sizes it for the range and receives the ids evaluated. A size y of 0 counts
// as 1 and is written back as 1 by the Beta and sampling routes.
int32_t areaBiomeCheck(BiomeGenerator* g, int32_t* cache, ScaledRange* range, int32_t dimension, uint64_t seed,
                       const BiomeFilter* filter, const volatile char* stop);

// The climate search visitor of the sampling route; data is an
// AreaSampleState. Non-zero ends the search: stopped, an excluded id found,
// or (for a filter without exclusions) everything asked for found.
int32_t areaSampleVisit(void* data, int32_t x, int32_t z, double value);

// Writes the centres (block coordinates) and, when sizes is given, the cell
// counts of the connected regions of biome id in the overworld range that
// hold at least minSize cells, at most maxCount of them; answers how many were
// written, or ZD_AREA_ERROR. tolerance: how many other cells in a row a region
// may grow through. The generator is left seeded for the overworld with its
// own seed.
int32_t biomeCentres(BlockPos2* centres, int32_t* sizes, int32_t maxCount, BiomeGenerator* g,
                     const ScaledRange* range, int32_t id, int32_t minSize, int32_t tolerance,
                     const volatile char* stop);

// The area of the largest axis-aligned rectangle of cells equal to id in the
// grid ids[j * sizeX + i]; first and last receive its inclusive corners (as
// cell i, j) when one is found. Among equal areas the first found wins: left
// columns from the last to the first, then the rectangle ending at the
// smaller row.
int32_t largestBiomeRectangle(int32_t id, const int32_t* ids, int32_t sizeX, int32_t sizeZ, BlockPos2* first,
                              BlockPos2* last);
