/*
 * Checks that canonical_world_path turns each spelling of one existing folder (a trailing
 * separator, dot folders, doubled separators, a step through a parent, a symbolic link) into the
 * filesystem's canonical path. A path that does not resolve, the empty path and a path holding a
 * NUL byte come back exactly as spelled.
 */
#include "common/world_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST(WorldPath, EverySpellingOfAFolderHasOneForm) {
    test::TempDir dir;
    fs::create_directories(dir / "w" / "sub");
    // The link lets the table check that a path through a symbolic link keys to the folder it
    // points at.
    fs::create_symlink(dir / "w", dir / "link");
    const std::string canonical = fs::canonical(dir / "w").string();
    const std::string w = (dir / "w").string();
    struct Case {
        const char* what;
        std::string spelled;
        std::string keyed;
    } const cases[] = {
        {"a canonical path stays as it is", canonical, canonical},
        {"a trailing separator", w + "/", canonical},
        {"dot folders", w + "/./.", canonical},
        {"doubled separators", w + "//", canonical},
        {"a way through a parent", w + "/sub/..", canonical},
        {"a link", (dir / "link").string(), canonical},
        {"a folder that is not there stays as spelled", w + "/missing/.", w + "/missing/."},
        {"the empty path stays", "", ""},
        {"a NUL byte stays", std::string("w\0x", 3), std::string("w\0x", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(canonical_world_path(c.spelled), c.keyed) << c.what;
}

}  // namespace
}  // namespace qm
