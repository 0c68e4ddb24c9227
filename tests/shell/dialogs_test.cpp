/*
 * Tests the dialog commands through a fake dialog hook. Each test installs a lambda into
 * ctx.dialogs that records every DialogRequest and returns the preset choice. It then calls a
 * command by name and checks both the reply payload and the request the command built. A set
 * choice stands for a picked path, an empty one for a cancelled dialog, and leaving the hook
 * uninstalled for running without a window. The last two tests call world_dir_answer directly on
 * real files.
 */
#include "shell/dialogs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "../support/command_test.h"
#include "../support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Kind = DialogRequest::Kind;

// Builds on CommandTest, whose ctx and call() the tests use; tmp is the scratch directory for the
// world and export folders the cases need.
class DialogsTest : public test::CommandTest {
protected:
    test::TempDir tmp;

    // Serialises the hook's pushes into shown; the tests read shown only after call() has
    // returned.
    std::mutex mutex;
    std::vector<DialogRequest> shown;
    // What the fake dialog returns: a path for a pick, std::nullopt for a cancel.
    std::optional<fs::path> choice;

    // Must run before call(). The lambda captures this, so the fixture must outlive any use of
    // ctx.dialogs; without it the hook stays unset, which the no-window test relies on.
    void install_fake_dialogs() {
        ctx.dialogs = [this](const DialogRequest& r) {
            std::lock_guard lock(mutex);
            shown.push_back(r);
            return choice;
        };
    }
};

// One call per dialog command with the fewest arguments that bind; select_export_path needs
// defaultName. The four entries match the count the cancel test checks.
std::vector<std::pair<std::string, json>> dialog_calls() {
    return {
        {"select_level_dat", json::object()},
        {"select_world_dir", json::object()},
        {"select_export_path", {{"defaultName", "a.tiff"}}},
        {"select_export_dir", json::object()},
    };
}

TEST_F(DialogsTest, EachCommandAsksForItsDialogAndAnswersTheChosenPath) {
    install_fake_dialogs();
    // world holds a level.dat, out is a folder without one, and plain.txt is a file to pass as a
    // defaultPath that is not a directory.
    fs::create_directories(tmp / "world");
    std::ofstream(tmp / "world" / "level.dat") << "x";
    fs::create_directories(tmp / "out");
    std::ofstream(tmp / "plain.txt") << "x";

    // Each row fixes the request a command must build and the payload for the preset pick. The
    // world rows answer with the level.dat inside the chosen folder, or null if it has none. In
    // the export-dir rows, defaultPath becomes start_dir only when it names an existing directory;
    // a file, a missing path, an empty string or null give no start dir.
    const struct {
        std::string command;
        json args;
        Kind kind;
        std::string title;
        std::vector<std::pair<std::string, std::vector<std::string>>> filters;
        std::string proposed;
        std::optional<fs::path> start;
        fs::path chosen;
        json answer;
    } cases[] = {
        {"select_level_dat", json::object(), Kind::OpenFile, "", {{"Minecraft Level", {"dat"}}}, "", std::nullopt,
         tmp / "world" / "level.dat", (tmp / "world" / "level.dat").string()},
        {"select_world_dir", json::object(), Kind::PickFolder, "Select Minecraft World Folder", {}, "", std::nullopt,
         tmp / "world", (tmp / "world" / "level.dat").string()},
        {"select_world_dir", json::object(), Kind::PickFolder, "Select Minecraft World Folder", {}, "", std::nullopt,
         tmp / "out", nullptr},  // a folder without level.dat
        {"select_export_path", {{"defaultName", "world_2026-01-02_10-11.tiff"}}, Kind::SaveFile, "",
         {{"TIFF Image", {"tif", "tiff"}}}, "world_2026-01-02_10-11.tiff", std::nullopt, tmp / "map.tif",
         (tmp / "map.tif").string()},
        {"select_export_dir", {{"defaultPath", (tmp / "out").string()}}, Kind::PickFolder, "Choose Export Folder", {},
         "", tmp / "out", tmp / "site", (tmp / "site").string()},
        {"select_export_dir", {{"defaultPath", (tmp / "plain.txt").string()}}, Kind::PickFolder,
         "Choose Export Folder", {}, "", std::nullopt, tmp / "out", (tmp / "out").string()},
        {"select_export_dir", {{"defaultPath", (tmp / "missing").string()}}, Kind::PickFolder,
         "Choose Export Folder", {}, "", std::nullopt, tmp / "out", (tmp / "out").string()},
        {"select_export_dir", {{"defaultPath", ""}}, Kind::PickFolder, "Choose Export Folder", {}, "", std::nullopt,
         tmp / "out", (tmp / "out").string()},
        {"select_export_dir", {{"defaultPath", nullptr}}, Kind::PickFolder, "Choose Export Folder", {}, "",
         std::nullopt, tmp / "out", (tmp / "out").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args.dump());
        shown.clear();
        // Reset per row so shown holds only this command's request and the fake returns this row's
        // pick.
        choice = c.chosen;
        Reply r = call(c.command, c.args);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.payload, c.answer);
        // ASSERT so a missing or repeated dialog stops the row before shown[0] is read.
        ASSERT_EQ(shown.size(), 1u);
        const DialogRequest& d = shown[0];
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.title, c.title);
        ASSERT_EQ(d.filters.size(), c.filters.size());
        for (size_t i = 0; i < c.filters.size(); ++i) {
            EXPECT_EQ(d.filters[i].name, c.filters[i].first);
            EXPECT_EQ(d.filters[i].extensions, c.filters[i].second);
        }
        EXPECT_EQ(d.proposed_name, c.proposed);
        EXPECT_EQ(d.start_dir, c.start);
    }
}

// With choice reset, the hook answers std::nullopt. Each command still succeeds with a null
// payload, and shown reaching 4 shows that every command did open its dialog.
TEST_F(DialogsTest, CancelledEveryDialogAnswersNull) {
    install_fake_dialogs();
    choice.reset();
    for (const auto& [name, args] : dialog_calls()) {
        Reply r = call(name, args);
        EXPECT_TRUE(r.ok) << name;
        EXPECT_EQ(r.payload, nullptr) << name;
    }
    EXPECT_EQ(shown.size(), 4u);
}

// Served to a browser there is no window: the page must be able to tell this from a
// cancelled dialog, so that it can offer to type the path instead.
TEST_F(DialogsTest, WithoutAWindowEveryDialogAnswersUnavailableWithAReason) {
    // No hook is installed here. The reply is still ok, but it is an object whose unavailable text
    // tells the page to type or paste the path, and shown stays empty.
    for (const auto& [name, args] : dialog_calls()) {
        Reply r = call(name, args);
        EXPECT_TRUE(r.ok) << name;
        ASSERT_TRUE(r.payload.is_object()) << name << ": " << r.payload.dump();
        ASSERT_TRUE(r.payload.contains("unavailable")) << name;
        EXPECT_NE(r.payload["unavailable"].get<std::string>().find("type or paste the path"), std::string::npos);
    }
    EXPECT_TRUE(shown.empty());
}

// A missing defaultName gives the binder's error text, and a number for defaultPath fails too; in
// both cases shown stays empty, so no dialog opened.
TEST_F(DialogsTest, ArgumentErrorsComeBeforeAnyDialog) {
    install_fake_dialogs();
    Reply r = call("select_export_path", json::object());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.payload,
              "invalid args `defaultName` for command `select_export_path`: command select_export_path missing "
              "required key defaultName");
    Reply dir = call("select_export_dir", {{"defaultPath", 3}});
    EXPECT_FALSE(dir.ok);
    EXPECT_TRUE(shown.empty());
}

// Any entry named level.dat counts, even a directory. A symlink to a missing target counts as
// absent, and so does a folder that does not exist.
TEST(DialogAnswers, WorldFolderAcceptsAnyEntryNamedLevelDat) {
    test::TempDir tmp;
    fs::create_directories(tmp / "dir-entry" / "level.dat");
    fs::create_directories(tmp / "dangling");
    fs::create_symlink(tmp / "nowhere", tmp / "dangling" / "level.dat");
    EXPECT_EQ(world_dir_answer(tmp / "dir-entry"), (tmp / "dir-entry" / "level.dat").string());
    EXPECT_EQ(world_dir_answer(tmp / "dangling"), nullptr);
    EXPECT_EQ(world_dir_answer(tmp / "absent"), nullptr);
}

// The name holds a byte that the test name says is not UTF-8. The expected answer has the
// replacement character's UTF-8 bytes in its place and is joined with '/'.
TEST(DialogAnswers, NamesThatAreNotUtf8GetReplacementCharacters) {
    test::TempDir tmp;
    const fs::path odd = tmp / std::string("caf\xe9");
    fs::create_directories(odd);
    std::ofstream(odd / "level.dat") << "x";
    EXPECT_EQ(world_dir_answer(odd), tmp.path().string() + "/caf\xEF\xBF\xBD/level.dat");
}

}  // namespace
}  // namespace qm
