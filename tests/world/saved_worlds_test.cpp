/*
 * Tests list_saves_worlds, which scans an optional Java saves folder and an optional Bedrock saves
 * folder and returns a JSON array of worlds ordered newest first. It also tests
 * saves_folders_from_environment, which builds those folders from the environment variables HOME,
 * APPDATA and LOCALAPPDATA. Worlds are faked on disk with make_world, whose level.dat modification
 * time sets a world's age.
 */
#include "world/saved_worlds.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <fstream>

#include "../support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Only the file's presence and its modification time matter; utimes sets access and modification
// time to mtime seconds, and db/CURRENT marks a Bedrock world. The ASSERT in this void helper
// returns only from the helper.
void make_world(const fs::path& folder, int64_t mtime, bool bedrock = false, bool level_dat = true) {
    fs::create_directories(folder);
    if (level_dat) {
        std::ofstream(folder / "level.dat") << "x";
        struct timeval times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
        ASSERT_EQ(::utimes((folder / "level.dat").c_str(), times), 0);
    }
    if (bedrock) {
        fs::create_directories(folder / "db");
        std::ofstream(folder / "db" / "CURRENT") << "MANIFEST-000001\n";
    }
}

TEST(SavedWorlds, ListsWorldsNewestFirstWithEditions) {
    test::TempDir tmp;
    const fs::path java = tmp / "java", bedrock = tmp / "bedrock";
    make_world(java / "Alpha", 1000);
    make_world(java / "Same", 5000);
    make_world(java / "JavaFolderBedrockWorld", 3000, /*bedrock=*/true);
    make_world(java / "NoLevelDat", 9000, false, /*level_dat=*/false);
    make_world(java / "Old", -100);
    std::ofstream(java / "stray-file.txt") << "not a world";
    make_world(bedrock / "BedrockOne", 5000, /*bedrock=*/true);
    make_world(bedrock / "Newest", 9000, /*bedrock=*/true);

    // NoLevelDat and the stray file are left out, leaving six worlds; the two worlds at 5000 tie
    // and the Java one comes first.
    Json list = list_saves_worlds({java, bedrock});
    std::vector<std::string> names;
    for (const auto& w : list) names.push_back(w["name"]);
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[0], "Newest");
    // equal times: the Java world first
    EXPECT_EQ(names[1], "Same");
    EXPECT_EQ(names[2], "BedrockOne");
    EXPECT_EQ(names[3], "JavaFolderBedrockWorld");
    EXPECT_EQ(names[4], "Alpha");
    EXPECT_EQ(names[5], "Old");
    EXPECT_EQ(list[3]["edition"], "bedrock");  // decided by the folder, not by where it was found
    EXPECT_EQ(list[4]["edition"], "java");
    // A time before 1970 (-100 here) is reported as 0.
    EXPECT_EQ(list[5]["modifiedSecs"], 0u);  // before 1970
    EXPECT_EQ(list[4]["levelDatPath"], (java / "Alpha" / "level.dat").string());
    // The object dump starts with "{", so "name" at index 1 means it is the first key.
    EXPECT_EQ(list[4].dump().find("\"name\""), 1u);  // keys in their fixed order
    std::vector<std::string> keys;
    for (auto it = list[0].begin(); it != list[0].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "levelDatPath", "modifiedSecs", "edition"}));
}

TEST(SavedWorlds, MissingFoldersAnswerEmpty) {
    test::TempDir tmp;
    EXPECT_EQ(list_saves_worlds({tmp / "none", std::nullopt}).dump(), "[]");
    EXPECT_EQ(list_saves_worlds({std::nullopt, std::nullopt}).dump(), "[]");
}

TEST(SavedWorlds, InvalidNamesBecomeReplacementCharacters) {
    test::TempDir tmp;
    // The folder name holds a byte that is not valid UTF-8; the name comes back with a
    // replacement, and the dump must not throw.
    make_world(tmp / "saves" / "bad\xff name", 10);
    Json list = list_saves_worlds({tmp / "saves", std::nullopt});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["name"], "bad\xEF\xBF\xBD name");
    EXPECT_NO_THROW((void)list.dump());
}

TEST(SavedWorlds, FoldersFromEnvironment) {
    // The caller's APPDATA and LOCALAPPDATA are saved here and restored at the end of the test.
    const char* saved_appdata = std::getenv("APPDATA");
    const char* saved_local = std::getenv("LOCALAPPDATA");
    ::unsetenv("APPDATA");
    ::unsetenv("LOCALAPPDATA");
    ::setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/root", 1);
    auto f = saves_folders_from_environment();
    // Without APPDATA the Java folder lies under HOME and no Bedrock folder is given.
    EXPECT_EQ(f.java, fs::path(std::getenv("HOME")) / ".minecraft" / "saves");
    EXPECT_FALSE(f.bedrock.has_value());
    ::setenv("APPDATA", "/appdata", 1);
    ::setenv("LOCALAPPDATA", "/local", 1);
    // With both variables set, the Java folder comes from APPDATA and the Bedrock folder from
    // LOCALAPPDATA.
    f = saves_folders_from_environment();
    EXPECT_EQ(f.java, fs::path("/appdata/.minecraft/saves"));
    EXPECT_EQ(f.bedrock,
              fs::path("/local/Packages/Microsoft.MinecraftUWP_8wekyb3d8bbwe/LocalState/games/com.mojang/minecraftWorlds"));
    saved_appdata ? ::setenv("APPDATA", saved_appdata, 1) : ::unsetenv("APPDATA");
    saved_local ? ::setenv("LOCALAPPDATA", saved_local, 1) : ::unsetenv("LOCALAPPDATA");
}

}  // namespace
}  // namespace qm
