// The committed search-tree tables are the generator's output for the game's
// parameter lists: running it again must give the same file byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "../support/temp_dir.h"

namespace {

// Reads the whole file in binary mode. A file that cannot be opened gives an empty string, which
// the size floor below then rejects.
std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(BiomeTreeGen, CommittedTablesEqualAFreshRun) {
    qm::test::TempDir tmp;
    const std::string out = (tmp / "trees.cpp").string();
    // Each path is wrapped in single quotes for the shell, and the generator's standard error is
    // discarded, so a failure shows only through its exit status.
    const std::string cmd = std::string("'") + QM_BIOME_TREE_GEN + "' '" + QM_SHARED_DIR +
                            "/data/biome-parameters' '" + out + "' 2>/dev/null";
    int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << cmd;
    const std::string fresh = slurp(out);
    const std::string committed = slurp(std::string(QM_SOURCE_DIR) + "/zadidiva/climate_tree_data.cpp");
    // The size floor keeps an empty or short output from passing merely because the committed file
    // read back just as short.
    ASSERT_GT(fresh.size(), 100000u);
    EXPECT_TRUE(fresh == committed) << "zadidiva/climate_tree_data.cpp differs from the generator's output";
}

TEST(BiomeTreeGen, RefusesAMissingOrBrokenList) {
    qm::test::TempDir tmp;
    std::filesystem::create_directories(tmp / "lists" / "1.18.2");
    // This list names a biome and nothing else, so the folder exists but holds a broken list. The
    // loop tries the absent folder first, then this one.
    std::ofstream(tmp / "lists" / "1.18.2" / "overworld.json") << "[{\"biome\":\"minecraft:nowhere\"}]";
    for (const std::string& dir : {(tmp / "absent").string(), (tmp / "lists").string()}) {
        const std::string cmd = std::string("'") + QM_BIOME_TREE_GEN + "' '" + dir + "' '" +
                                (tmp / "out.cpp").string() + "' 2>/dev/null";
        int raw = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << dir;
        // Neither run may create out.cpp, so this check shows that a refused input leaves no
        // partial output behind.
        EXPECT_FALSE(std::filesystem::exists(tmp / "out.cpp"));
    }
}

}  // namespace
