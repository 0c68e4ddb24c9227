// End gateways: the 20 gateways around the central island in the order in
// which they open, and the exit column on the outer islands that each one
// links to.
//
// Positions travel packed (x low, z high) or as BlockPos2. The noises are only
// read; exit searches allocate their own scratch heights, so calls may run on
// several threads at once.
#pragma once

#include <cstdint>

#include "structures.h"

struct EndIslandNoise;
struct SurfaceHeightNoise;

// Writes the 20 gateway positions in opening order (the version does not change it).
void endGatewayOrder(int32_t version, uint64_t seed, BlockPos2 out[20]);
// The exit column of the gateway at the packed position.
uint64_t findEndGatewayExit(const EndIslandNoise* end, const SurfaceHeightNoise* endSurface, uint64_t seed,
                            uint64_t gateway);
// The exit chunk (packed chunk x, z); writes the walk's block position when block is not null.
uint64_t findGatewayExitChunk(const EndIslandNoise* end, const SurfaceHeightNoise* endSurface, uint64_t seed,
                              uint64_t gateway, BlockPos2* block);
// 1 when the chunk holds neither terrain nor a small island, and for every
// chunk whose neighbours reach past the working block range (block_range.h).
int32_t isEndChunkEmpty(const EndIslandNoise* end, const SurfaceHeightNoise* endSurface, uint64_t seed,
                        int32_t chunkX, int32_t chunkZ);
