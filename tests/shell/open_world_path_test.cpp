// read_level_dat as the page calls it with the level.dat of a path the user typed: each kind of
// path that is no world says what it is, naming the path, and a world opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "../support/command_test.h"
#include "../support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

const fs::path kJavaWorld = fs::path(QM_SHARED_DIR) / "fixtures" / "java" / "1.18.1-default";

struct TypedPathCase {
    const char* name;
    // Makes what the user typed inside `dir`; the level.dat path the page asks for.
    std::function<std::string(const fs::path& dir)> make;
    // The error text for the level.dat path, or empty: the world opens.
    std::function<std::string(const fs::path& dir)> error;
};

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

class TypedPath : public test::CommandTest, public ::testing::WithParamInterface<TypedPathCase> {
protected:
    test::TempDir dir;
};

TEST_P(TypedPath, ReadLevelDatSaysWhatThePathIs) {
    const std::string level_dat = GetParam().make(dir.path());
    const std::string error = GetParam().error(dir.path());
    const Reply r = call("read_level_dat", {{"path", level_dat}});
    if (error.empty()) {
        ASSERT_TRUE(r.ok) << r.value_text();
        EXPECT_TRUE(r.value_json().at("levelName").is_string()) << r.value_text();
    } else {
        ASSERT_FALSE(r.ok) << r.value_text();
        EXPECT_EQ(r.payload, error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TypedPath,
    ::testing::Values(
        // A typo never existed; the same words as for a deleted world, which the page turns
        // into "does not exist" for a typed path.
        TypedPathCase{"MissingPath", [](const fs::path& d) { return (d / "savs" / "World" / "level.dat").string(); },
                      [](const fs::path& d) {
                          return "The world folder " + (d / "savs" / "World").string() + " no longer exists";
                      }},
        // A file typed as the world folder: the system's words, which the page names as such.
        TypedPathCase{"FileNotAWorld",
                      [](const fs::path& d) {
                          touch(d / "notes.txt");
                          return (d / "notes.txt" / "level.dat").string();
                      },
                      [](const fs::path& d) {
                          return "Cannot open " + (d / "notes.txt" / "level.dat").string() + ": Not a directory";
                      }},
        TypedPathCase{"EmptyFolder",
                      [](const fs::path& d) {
                          fs::create_directories(d / "empty");
                          return (d / "empty" / "level.dat").string();
                      },
                      [](const fs::path& d) {
                          return "The folder " + (d / "empty").string() + " is not a Java world: it holds no level.dat";
                      }},
        // A folder of files and folders none of which is a world.
        TypedPathCase{"FolderWithoutWorlds",
                      [](const fs::path& d) {
                          touch(d / "misc" / "readme.txt");
                          touch(d / "misc" / "region" / "r.0.0.mca");
                          return (d / "misc" / "level.dat").string();
                      },
                      [](const fs::path& d) {
                          return "The folder " + (d / "misc").string() + " is not a Java world: it holds no level.dat";
                      }},
        TypedPathCase{"SavesFolderWithWorlds",
                      [](const fs::path& d) {
                          touch(d / "saves" / "notes.txt");
                          fs::create_directories(d / "saves" / "Not a world");
                          touch(d / "saves" / "New World" / "level.dat");
                          return (d / "saves" / "level.dat").string();
                      },
                      [](const fs::path& d) {
                          return "The folder " + (d / "saves").string() +
                                 " holds worlds, not a world: open one of the folders inside it";
                      }},
        // Bedrock's worlds folder: its worlds hold a level.dat too.
        TypedPathCase{"BedrockWorldsFolder",
                      [](const fs::path& d) {
                          touch(d / "minecraftWorlds" / "AbCdEf=" / "level.dat");
                          touch(d / "minecraftWorlds" / "AbCdEf=" / "db" / "CURRENT");
                          return (d / "minecraftWorlds" / "level.dat").string();
                      },
                      [](const fs::path& d) {
                          return "The folder " + (d / "minecraftWorlds").string() +
                                 " holds worlds, not a world: open one of the folders inside it";
                      }},
        // A world the game is saving has only level.dat_old for a moment: the reader's words.
        TypedPathCase{"WorldBeingSaved",
                      [](const fs::path& d) {
                          touch(d / "saving" / "level.dat_old");
                          touch(d / "saving" / "other" / "level.dat");
                          return (d / "saving" / "level.dat").string();
                      },
                      [](const fs::path& d) {
                          return "Cannot open " + (d / "saving" / "level.dat").string() + ": No such file or directory";
                      }},
        TypedPathCase{"AWorld",
                      [](const fs::path& d) {
                          fs::copy(kJavaWorld, d / "World", fs::copy_options::recursive);
                          for (const auto& e : fs::recursive_directory_iterator(d / "World")) {
                              fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
                          }
                          return (d / "World" / "level.dat").string();
                      },
                      [](const fs::path&) { return std::string(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm
