// The voronoi zoom from 1:4 cells to blocks: the salted 2-D scheme of versions
// up to "1.14" (mapVoronoiSalted), and the hashed 3-D scheme from "1.15" as a
// layer (mapVoronoiHashed), over a prepared 1:4 area (voronoiZoom3D) and for
// one position (voronoiCellAt); and the 1:4 source range a block range needs.
// Ownership: every buffer belongs to the caller; nothing here allocates.
// Thread-safety: pure functions of their arguments and of the (read-only)
// layer record; safe from several threads with separate buffers.
#pragma once

#include <cstdint>

#include "biome_layer.h"
#include "scaled_range.h"

// Area functions (zoom 4, edge 3). out holds the source area first and the
// working space behind it; with no parent the salted zoom expects the 1:4
// source area already in out. 0, the parent's non-zero code unchanged, or (the
// hashed zoom without a parent) ZD_ERR_CHAIN with an "ERR " line.
int32_t mapVoronoiSalted(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapVoronoiHashed(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);

// Writes width x depth blocks of level y into out (caller-owned, width x depth)
// from the 1:4 source area (row-major, sourceWidth wide, origin sourceX,
// sourceZ). No result; writes nothing when the source is narrower or
// shallower than 2 cells.
void voronoiZoom3D(uint64_t zoomSeedHash, int32_t* out, const int32_t* source, int32_t x, int32_t z,
                   int32_t width, int32_t depth, int32_t y, int32_t sourceX, int32_t sourceZ,
                   int32_t sourceWidth, int32_t sourceDepth);
// The 1:4 cell of block (x, y, z); each out pointer may be null. No result.
void voronoiCellAt(uint64_t zoomSeedHash, int32_t x, int32_t y, int32_t z, int32_t* cellX, int32_t* cellY,
                   int32_t* cellZ);
// Writes the 1:4 source range of a 1:1 range into *out and answers out; null
// (with an "ERR " line, *out untouched) for another scale.
ScaledRange* getVoronoiSrcRange(ScaledRange* out, const ScaledRange* range);
