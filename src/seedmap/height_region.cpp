/*
 * Runs the slot's surface-height lookup for a rectangle of cells, and sizes a request against
 * kMaxHeightRegionCells, as a refusal text or a byte cost.
 */
#include "seedmap/height_region.h"

namespace qm {

std::optional<std::vector<float>> height_region_job(int32_t slot, const GeneratorKey& key, int32_t x, int32_t z,
                                                    int32_t w, int32_t h) {
    return surface_heights_in_slot(slot, key, x, z, w, h);
}

std::optional<std::string> height_region_cap_error(int32_t w, int32_t h) {
    // The product is taken in 64 bits, so even 2^31 x 2^31 is compared without overflow.
    if (w <= 0 || h <= 0 || int64_t(w) * h <= kMaxHeightRegionCells) return std::nullopt;
    return "the region of " + std::to_string(w) + " x " + std::to_string(h) + " cells is more than the cap of " +
           std::to_string(kMaxHeightRegionCells) + " cells per request";
}

uint64_t height_region_cost_bytes(int32_t w, int32_t h) {
    if (w <= 0 || h <= 0 || int64_t(w) * h > kMaxHeightRegionCells) return 0;
    // Each cell holds a float and 12 bytes of text: 1000 x 1000 cells cost 16,000,000 bytes.
    return uint64_t(int64_t(w) * h) * (sizeof(float) + kHeightTextBytesPerCell);
}

}  // namespace qm
