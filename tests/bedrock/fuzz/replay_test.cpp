// The fuzz targets' corpora replayed: every file of each corpus fed once to its target, as the
// fuzzer does when it starts, so that an input it once found (and a fault it once showed) is
// read again by every build of the unit tests, with the sanitizers where they are on. The
// targets' sources are compiled into the unit tests with their entry renamed (CMakeLists.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int qm_fuzz_le_nbt(const std::uint8_t* data, std::size_t size);
extern "C" int qm_fuzz_subchunk(const std::uint8_t* data, std::size_t size);
extern "C" int qm_fuzz_item_stack(const std::uint8_t* data, std::size_t size);
extern "C" int qm_fuzz_entity(const std::uint8_t* data, std::size_t size);

namespace qm::fuzz_replay_test {

namespace fs = std::filesystem;

TEST(FuzzCorpora, EveryInputOfEachCorpusIsReadWithoutAFault) {
    struct {
        const char* corpus;  // below the source folder
        int (*one)(const std::uint8_t*, std::size_t);
    } const targets[] = {
        {"tests/bedrock/fuzz/corpus/le_nbt", qm_fuzz_le_nbt},
        {"tests/bedrock/fuzz/corpus/subchunk", qm_fuzz_subchunk},
        {"tests/markers/fuzz/corpus/item_stack", qm_fuzz_item_stack},
        {"tests/markers/fuzz/corpus/entity", qm_fuzz_entity},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.corpus);
        EXPECT_EQ(t.one(nullptr, 0), 0);
        const fs::path dir = fs::path(QM_SOURCE_DIR) / t.corpus;
        ASSERT_TRUE(fs::is_directory(dir));
        std::vector<fs::path> inputs;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) inputs.push_back(e.path());
        std::sort(inputs.begin(), inputs.end());
        EXPECT_FALSE(inputs.empty());
        for (const fs::path& input : inputs) {
            std::ifstream in(input, std::ios::binary);
            // Exactly the file's bytes on the heap, so that a read past their end is seen.
            const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            EXPECT_EQ(t.one(bytes.data(), bytes.size()), 0) << input.filename().string();
        }
    }
}

}  // namespace qm::fuzz_replay_test
