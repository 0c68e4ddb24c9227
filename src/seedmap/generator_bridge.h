// The bridge to the world-generation library: five generator slots in static
// storage (0-3 shared round robin, 4 for the static export), the one process-wide
// GeneratorLock, flat bridge functions, and the wrappers that check a slot
// against a generator key before they fetch biomes or heights.
//
// Every bridge function expects GeneratorLock to be held by its caller; the
// wrappers take it themselves.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

struct BiomeGenerator;
struct SurfaceHeightNoise;

namespace qm {

// The identity of a world generator, as the commands pass it.
struct GeneratorKey {
    uint32_t seedLow = 0;
    uint32_t seedHigh = 0;
    int32_t dimension = 0;
    uint32_t worldFlags = 0;
    int32_t mcVersion = 0;
};

GeneratorKey make_generator_key(int32_t seedLow, int32_t seedHigh, int32_t dimension, int32_t worldFlags,
                                int32_t mcVersion);

constexpr int32_t kGeneratorSlotCount = 5;
constexpr int32_t kExportSlot = 4;
// Largest area (cells) a wrapper or bridge call serves; larger requests are refused.
constexpr int64_t kMaxBridgeCells = int64_t(1) << 24;

// GeneratorLock: guards every read or write of the slots.
std::mutex& generator_lock();

int32_t bridgeSetupGenerator(uint32_t seedLow, uint32_t seedHigh, int32_t mcVersion, int32_t dimension,
                             uint32_t flags);
int32_t bridgeSetupExportGenerator(uint32_t seedLow, uint32_t seedHigh, int32_t mcVersion, int32_t dimension,
                                   uint32_t flags);
// 1 when the slot was set up and holds exactly that key (a never set-up slot matches nothing).
int32_t bridgeSlotMatches(int32_t slot, uint32_t seedLow, uint32_t seedHigh, int32_t dimension, uint32_t flags,
                          int32_t mcVersion);
// out must hold w * h entries. 0 on success, else the library's code or -1.
int32_t bridgeGenBiomes2D(int32_t slot, int32_t x, int32_t z, int32_t w, int32_t h, int32_t scale, int32_t* out);
int32_t bridgeGenBiomes3D(int32_t slot, int32_t x, int32_t z, int32_t w, int32_t h, int32_t scale, int32_t y,
                          int32_t* out);
// x, z, w, h in 1:4 cells; out must hold w * h heights.
int32_t bridgeSurfaceHeights(int32_t slot, int32_t x, int32_t z, int32_t w, int32_t h, float* out);
// A new w * h array of block heights (release with bridgeFree), or null.
int32_t* bridgeHeightGrid(int32_t slot, int32_t x, int32_t z, int32_t w, int32_t h, int32_t step);
void bridgeFree(void* buffer);
void bridgeFreeText(char* text);

// Returns every slot to the never-set-up state (start-up state; used by tests).
void bridge_reset_slots();

// For other bridge parts (lock held): the slot's generator, or null for a slot
// outside 0-4 or never set up; and the slot's surface noises, set up on first use.
BiomeGenerator* bridgeSlotGenerator(int32_t slot);
const SurfaceHeightNoise* bridgeEndSurfaceNoise(int32_t slot);
const SurfaceHeightNoise* bridgeOverworldSurfaceNoise(int32_t slot);

// Wrappers: take the lock, check the key, fetch; no list on any failure.
std::optional<std::vector<int32_t>> gen_biomes_2d_in_slot(int32_t slot, const GeneratorKey& key, int32_t x,
                                                          int32_t z, int32_t w, int32_t h, int32_t scale);
std::optional<std::vector<int32_t>> gen_biomes_3d_in_slot(int32_t slot, const GeneratorKey& key, int32_t x,
                                                          int32_t z, int32_t w, int32_t h, int32_t scale,
                                                          int32_t y);
std::optional<std::vector<float>> surface_heights_in_slot(int32_t slot, const GeneratorKey& key, int32_t x,
                                                          int32_t z, int32_t w, int32_t h);

}  // namespace qm
