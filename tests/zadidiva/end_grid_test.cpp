#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <vector>

#include "../support/case_name.h"
#include "zadidiva/end.h"

namespace end_grid_test {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// The End's relief grids as the renderer asks for them, pinned by a hash of every value: the
// grid must keep giving exactly these heights however it is computed. The cases cover the tile
// steps of zoom 2 down to zoom -3, the main island, the outer islands, the void, negative
// coordinates, the far lands where the column test overflows, and an old version.
struct PinnedGrid {
    const char* name;
    int32_t version;
    uint64_t seed;
    int32_t x, z, width, height, step;
    uint64_t hash;  // FNV-1a of the values in row order
};

uint64_t fnv(const std::vector<int32_t>& values) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int32_t v : values) {
        for (int b = 0; b < 4; b++) {
            h ^= (uint32_t(v) >> (8 * b)) & 0xffu;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

void PrintTo(const PinnedGrid& c, std::ostream* os) { *os << c.name; }

class PinnedEndGrid : public testing::TestWithParam<PinnedGrid> {};

TEST_P(PinnedEndGrid, KeepsEveryHeight) {
    const PinnedGrid& c = GetParam();
    EndIslandNoise en;
    seedEndNoise(&en, c.version, c.seed);
    std::unique_ptr<SurfaceHeightNoise, FreeDeleter> sn(
        static_cast<SurfaceHeightNoise*>(std::malloc(sizeof(SurfaceHeightNoise))));
    initSurfaceHeightNoise(sn.get(), 1, c.seed);
    std::vector<int32_t> grid(size_t(c.width) * size_t(c.height), -1);
    ASSERT_EQ(endSurfaceHeightGrid(grid.data(), &en, sn.get(), c.x, c.z, c.width, c.height, c.step), 0);
    int solid = 0;
    for (int32_t v : grid) solid += v > 0;
    EXPECT_EQ(fnv(grid), c.hash) << "solid points: " << solid;
}

INSTANTIATE_TEST_SUITE_P(
    Tiles, PinnedEndGrid,
    testing::Values(PinnedGrid{"zoom0 main island", 35, 123, -16, -16, 129, 129, 16, 8862581423973160677ull},
                    PinnedGrid{"zoom0 outer islands", 35, 123, 2032, -16, 129, 129, 16, 12140812180948884388ull},
                    PinnedGrid{"zoom0 outer islands other seed", 35, 2024, -4112, 2032, 129, 129, 16, 972690736539037450ull},
                    PinnedGrid{"zoom minus1 negative seed", 35, uint64_t(-987654321), -4112, -4112, 129, 129, 32, 7191534628810850639ull},
                    PinnedGrid{"zoom minus3", 35, 77, -8208, -8208, 129, 129, 128, 5627980240967360976ull},
                    PinnedGrid{"zoom1 shares columns", 35, 123, 1008, 1008, 129, 129, 8, 9732955355184870625ull},
                    PinnedGrid{"zoom2", 35, 5, -1040, 1008, 129, 129, 4, 11009637890869566212ull},
                    PinnedGrid{"odd origin and step", 35, 31337, -3001, 1503, 97, 61, 13, 12541166350510987617ull},
                    PinnedGrid{"version 16 outer islands", 16, 123, 2032, 2032, 65, 65, 16, 13300744187993539542ull},
                    PinnedGrid{"far lands where columns overflow", 35, 123, 370000, -16, 65, 65, 16, 17023603895335040093ull}),
    [](const auto& info) { return qm::test::case_name(info.param.name); });

}  // namespace
