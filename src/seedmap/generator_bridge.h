// The bridge to the world-generation library.
//
// Offers: `SharedGenerator`, a biome generator set up and seeded for one
// `GeneratorKey`; the five generator slots (0-3 shared by every caller and
// reused round robin, 4 for the static export alone); `generator_for_key`, a
// generator for a caller's own key that takes no slot from anybody; the flat
// bridge functions of the slots; and the wrappers that check a slot against a
// key before they fetch biomes or heights.
//
// Ownership: a generator is owned by shared references (`GeneratorRef`). A slot
// holds one reference; a caller that takes the reference keeps the generator
// alive for as long as it needs it, even when the slot is set up anew meanwhile.
// Buffers that bridge functions hand out belong to the caller (`bridgeFree`).
//
// Thread-safety: a `SharedGenerator` never changes once built (its surface
// noises are built on first use under a once-only guard), so any number of
// threads fill from one generator at once without a lock. `generator_lock()`
// (GeneratorLock) guards only the slot table: the bridge functions expect it to
// be held by their caller (bridgeSetupGenerator and bridgeSetupExportGenerator
// build the new generator while it is held); `slot_generator`,
// `generator_for_key`, the set-up job and the wrappers take it themselves, for
// the key check and the copy or swap of a reference only, never while a
// generator is built or a fill runs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zadidiva/generator.h"
#include "zadidiva/surface_noise.h"

namespace qm {

// The identity of a world generator, as the commands pass it.
struct GeneratorKey {
    uint32_t seedLow = 0;
    uint32_t seedHigh = 0;
    int32_t dimension = 0;
    uint32_t worldFlags = 0;
    int32_t mcVersion = 0;

    uint64_t seed() const { return (uint64_t(seedHigh) << 32) | uint64_t(seedLow); }
    bool operator==(const GeneratorKey&) const = default;
};

GeneratorKey make_generator_key(int32_t seedLow, int32_t seedHigh, int32_t dimension, int32_t worldFlags,
                                int32_t mcVersion);

constexpr int32_t kGeneratorSlotCount = 5;
constexpr int32_t kExportSlot = 4;
// Largest area (cells) a wrapper or bridge call serves; larger requests are refused.
constexpr int64_t kMaxBridgeCells = int64_t(1) << 24;

// A generator set up and seeded for one key. Immutable once built; every fill
// is const and may run on any number of threads at once.
class SharedGenerator {
public:
    explicit SharedGenerator(const GeneratorKey& key);
    SharedGenerator(const SharedGenerator&) = delete;
    SharedGenerator& operator=(const SharedGenerator&) = delete;

    const GeneratorKey& key() const { return key_; }
    const BiomeGenerator& generator() const { return gen_; }

    // Surface noises of the End and of the overworld before 1.18, built from
    // the generator's seed on first use.
    const SurfaceHeightNoise& end_surface_noise() const;
    const SurfaceHeightNoise& overworld_surface_noise() const;

    // Biome ids of a w x h area at a scale; y in blocks at scale 1, in 1:4 cells
    // otherwise. out holds w * h ids. 0, the library's code or -1.
    int32_t fill_biomes(int32_t x, int32_t z, int32_t w, int32_t h, int32_t scale, int32_t y, int32_t* out) const;
    // Approximate surface heights of w x h 1:4 cells (all 0 in the nether). 0 or nonzero.
    int32_t fill_surface_heights(int32_t x, int32_t z, int32_t w, int32_t h, float* out) const;
    // Integer block heights at (x + i * step, z + j * step); a new array for
    // bridgeFree, or null (no terrain heights before 1.18 outside the End).
    int32_t* height_grid(int32_t x, int32_t z, int32_t w, int32_t h, int32_t step) const;

    // The same as lists; none on any failure.
    std::optional<std::vector<int32_t>> biomes(int32_t x, int32_t z, int32_t w, int32_t h, int32_t scale,
                                               int32_t y) const;
    std::optional<std::vector<float>> surface_heights(int32_t x, int32_t z, int32_t w, int32_t h) const;

private:
    GeneratorKey key_;
    BiomeGenerator gen_;
    mutable std::once_flag endOnce_, overworldOnce_;
    mutable std::unique_ptr<SurfaceHeightNoise> endNoise_, overworldNoise_;
};

using GeneratorRef = std::shared_ptr<const SharedGenerator>;

// GeneratorLock: guards the slot table.
std::mutex& generator_lock();

// The generator of a slot when the slot holds exactly that key, else null. Takes the lock.
GeneratorRef slot_generator(int32_t slot, const GeneratorKey& key);

// A generator for the caller's own key (structure scans, the exports' biome
// underlay): the one a slot already holds for that key, or one from a small
// cache beside the slots, built when missing. Never sets up or replaces a slot.
GeneratorRef generator_for_key(const GeneratorKey& key);

// The refusal of a generator key outside what the library generates: a version index other
// than 0 (unknown) to the newest, a dimension other than 0, -1 and 1. None for any other key.
std::optional<std::string> generator_setup_error(int32_t mcVersion, int32_t dimension);

// The set-up job of the page: answers the slot 0-3 of the key, building a missing generator
// without the lock and taking it only to look the key up and to put the generator in place.
int32_t setup_generator_job(int32_t seedLow, int32_t seedHigh, int32_t mcVersion, int32_t dimension, int32_t flags);

// Bridge functions: the caller holds generator_lock().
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

// For other bridge parts (lock held): the slot's generator, or null for a slot
// outside 0-4 or never set up; and the slot's surface noises. The pointers stay
// valid while the lock is held; take `slot_generator` to keep using them after.
const BiomeGenerator* bridgeSlotGenerator(int32_t slot);
const SurfaceHeightNoise* bridgeEndSurfaceNoise(int32_t slot);
const SurfaceHeightNoise* bridgeOverworldSurfaceNoise(int32_t slot);

// Returns every slot to the never-set-up state and empties the key cache
// (start-up state; used by tests). The caller holds generator_lock().
void bridge_reset_slots();

// Wrappers: check the key under the lock, fetch without it; no list on any failure.
std::optional<std::vector<int32_t>> gen_biomes_2d_in_slot(int32_t slot, const GeneratorKey& key, int32_t x,
                                                          int32_t z, int32_t w, int32_t h, int32_t scale);
std::optional<std::vector<int32_t>> gen_biomes_3d_in_slot(int32_t slot, const GeneratorKey& key, int32_t x,
                                                          int32_t z, int32_t w, int32_t h, int32_t scale,
                                                          int32_t y);
std::optional<std::vector<float>> surface_heights_in_slot(int32_t slot, const GeneratorKey& key, int32_t x,
                                                          int32_t z, int32_t w, int32_t h);

}  // namespace qm
