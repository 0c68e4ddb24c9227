#include "seedmap/height_region.h"

namespace qm {

std::optional<std::vector<float>> height_region_job(int32_t slot, const GeneratorKey& key, int32_t x, int32_t z,
                                                    int32_t w, int32_t h) {
    return surface_heights_in_slot(slot, key, x, z, w, h);
}

}  // namespace qm
