// The game's own 1.18.1 world decides: every 4x4x4 biome cell its fully
// generated chunks store must come out of the climate prediction at scale 4.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include "section_chunks.h"
#include "zadidiva/biomes.h"
#include "zadidiva/generator.h"

namespace climate_fixture_test {

// The fixture world is read from its region folder under the shared fixture directory, which the
// build supplies through QM_SHARED_DIR.
const std::string kWorld = std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default";
// The prediction is seeded with this value, so every stored cell is compared against the climate
// of this seed.
constexpr int64_t kSeed = 8611159317257361621LL;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// The generator is raw malloc memory that FreeDeleter releases with free. It holds nothing until
// setupBiomeGenerator has run, so setup must come before seedGenerator. Flags are 0 and the
// dimension is always the overworld.
std::unique_ptr<BiomeGenerator, FreeDeleter> seeded(int32_t version, int64_t seed) {
    std::unique_ptr<BiomeGenerator, FreeDeleter> g(static_cast<BiomeGenerator*>(std::malloc(sizeof(BiomeGenerator))));
    setupBiomeGenerator(g.get(), version, 0);
    seedGenerator(g.get(), ZD_DIM_OVERWORLD, uint64_t(seed));
    return g;
}

// Scans ids 0..255 for the version 22 name equal to the saved name and returns -1 when none
// matches. The test caches each result in its ids map, so each distinct name is scanned only once.
int32_t idOf(const std::string& name) {
    for (int id = 0; id < 256; id++) {
        const char* n = biomeNameForVersion(22, id);
        if (n && name == n) return id;
    }
    return -1;
}

// Ids without a version 22 name print as "#" and the number, for example 300 gives "#300", so
// mismatch messages stay readable.
std::string nameOf(int32_t id) {
    const char* n = biomeNameForVersion(22, id);
    if (n) return n;
    std::string unknown = "#";
    unknown += std::to_string(id);
    return unknown;
}

enum class Path { FillRange, ChunkSection };
void PrintTo(Path p, std::ostream* os) { *os << (p == Path::FillRange ? "FillRange" : "ChunkSection"); }

class ClimateFixture : public ::testing::TestWithParam<Path> {
protected:
    // The world's chunks are read once for both paths; each path only reads them.
    static std::vector<SectionChunk>& saved() {
        // A function-local static holds the chunks, so both parameterised instances share one read
        // and no global constructor touches the disk.
        static std::vector<SectionChunk> all;
        return all;
    }
    static void SetUpTestSuite() { saved() = readSectionChunks(kWorld + "/region"); }
    // Assigning an empty vector releases the chunk data once both paths have run.
    static void TearDownTestSuite() { saved() = {}; }
};

TEST_P(ClimateFixture, EverySavedBiomeCellIsPredicted) {
    const std::vector<SectionChunk>& chunks = saved();
    auto g = seeded(22, kSeed);
    std::map<std::string, int32_t> ids;
    size_t full = 0, cells = 0, mismatched = 0;
    std::ostringstream list;
    for (const SectionChunk& c : chunks) {
        if (c.status != "full") continue;
        full++;
        // The lookup cache starts at 0 for each chunk and then carries from section to section
        // within it.
        uint64_t cache = 0;
        for (const SectionBiomes& s : c.sections) {
            int32_t out[64];
            if (GetParam() == Path::FillRange) {
                // Scale 4 cells at chunk x and z times 4, 4 by 4 wide, starting at section y times
                // 4 and 4 levels tall, give exactly the 64 cells of one section.
                ScaledRange r{4, c.x * 4, c.z * 4, 4, 4, s.y * 4, 4};
                ASSERT_EQ(fillBiomeRange(g.get(), out, &r), 0);
            } else {
                int32_t sec[4][4][4];
                sampleChunkSectionBiomes(&g->climate, sec, c.x, s.y, c.z, &cache);
                // The saved order varies the first index fastest, then the third, then the second.
                // For example, i = 22 reads sec[2][1][1].
                for (int i = 0; i < 64; i++) out[i] = sec[i & 3][i >> 4][(i >> 2) & 3];
            }
            for (int i = 0; i < 64; i++) {
                const std::string& saved = s.names[size_t(i)];
                auto it = ids.find(saved);
                // An unknown saved name maps to -1 and is counted as a mismatch against any real
                // biome id.
                if (it == ids.end()) it = ids.emplace(saved, idOf(saved)).first;
                cells++;
                if (out[i] == it->second) continue;
                // Only the first 20 mismatches go into the message, so it stays short, but every
                // mismatch is still counted.
                if (mismatched < 20)
                    list << " chunk(" << c.x << "," << c.z << ") section " << s.y << " cell " << i << ": saved "
                         << saved << " predicted " << nameOf(out[i]) << ";";
                mismatched++;
            }
        }
    }
    // The world holds 593 full chunks, and each contributes 24 sections of 64 cells.
    EXPECT_EQ(full, 593u);
    EXPECT_EQ(cells, 593u * 24 * 64);
    EXPECT_EQ(mismatched, 0u) << mismatched << " of " << cells << " cells differ:" << list.str();
}

INSTANTIATE_TEST_SUITE_P(Paths, ClimateFixture, ::testing::Values(Path::FillRange, Path::ChunkSection),
                         [](const auto& info) { return info.param == Path::FillRange ? "FillRange" : "ChunkSection"; });

}  // namespace
