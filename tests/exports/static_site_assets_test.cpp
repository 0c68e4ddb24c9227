// Writing the viewer files of an exported site from a small table of made-up files: order,
// replacement on a second export, files of other builds left alone, and the failures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "common/file_io.h"
#include "exports/static_site_assets.h"

namespace qm {
namespace static_site_assets_test {

namespace fs = std::filesystem;

// Views a string's bytes without copying, so the table keeps pointers into its arguments; the
// favicon's view is built with an explicit length of 10 so its embedded NUL bytes are kept.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A table shaped like the page's build: sorted by path, the write order as the build lists it.
const ViewerAssetFile kFiles[] = {
    {"assets/index-AAAA.css", bytes_of("body{}")},
    {"assets/index-BBBB.js", bytes_of("console.log(1)")},
    {"assets/overlayTileWorker-CCCC.js", bytes_of("onmessage=()=>{}")},
    {"favicon.png", bytes_of(std::string_view("\x89PNG\r\n\x1a\n\0\0", 10))},
    {"index.html", bytes_of("<!doctype html><script src=\"./assets/index-BBBB.js\"></script>")},
};
// The write order matches the sorted paths, so files_below of a complete export returns exactly
// this list.
const std::string_view kOrder[] = {"assets/index-AAAA.css", "assets/index-BBBB.js",
                                   "assets/overlayTileWorker-CCCC.js", "favicon.png", "index.html"};
const ViewerAssets kAssets{kFiles, kOrder};

// Returns a marker instead of failing, so a missing file shows as a mismatched value in the
// assertion.
std::string read_text(const fs::path& p) {
    auto bytes = read_whole_file(p);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<unreadable>");
}

// Lists regular files below root, relative and with forward slashes, sorted so the result does not
// depend on directory iteration order; folders are left out.
std::vector<std::string> files_below(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ViewerAssets, WritesEveryFileWithItsExactBytes) {
    test::TempDir dir;
    const fs::path out = dir / "site";  // the output folder does not exist yet
    ASSERT_TRUE(write_viewer_assets(out, kAssets).ok());
    for (const auto& f : kFiles) {
        EXPECT_EQ(read_text(out / std::string(f.path)),
                  std::string(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size()))
            << f.path;
    }
    EXPECT_EQ(files_below(out), std::vector<std::string>(std::begin(kOrder), std::end(kOrder)));
}

TEST(ViewerAssets, SecondExportReplacesItsFilesAndLeavesOthersAlone) {
    test::TempDir dir;
    // A second export over a folder holding a changed index.html, a file of another build and an
    // unknown file: only the listed files may be rewritten.
    ASSERT_TRUE(write_viewer_assets(dir.path(), kAssets).ok());
    test::write_file(dir / "index.html", {'o', 'l', 'd'});
    test::write_file(dir / "assets/index-OLDBUILD.js", {'x'});
    test::write_file(dir / "manifest.json", {'{', '}'});
    ASSERT_TRUE(write_viewer_assets(dir.path(), kAssets).ok());

    EXPECT_EQ(read_text(dir / "index.html"), "<!doctype html><script src=\"./assets/index-BBBB.js\"></script>");
    EXPECT_EQ(read_text(dir / "assets/index-OLDBUILD.js"), "x");
    EXPECT_EQ(read_text(dir / "manifest.json"), "{}");
    std::vector<std::string> expected(std::begin(kOrder), std::end(kOrder));
    expected.push_back("assets/index-OLDBUILD.js");
    expected.push_back("manifest.json");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files_below(dir.path()), expected);  // one copy each, no temporary left behind
}

TEST(ViewerAssets, ReadOnlyEntryDocumentIsReplacedWhole) {
    // Files go in by rename, so an earlier site's read-only page does not block a new export.
    test::TempDir dir;
    test::write_file(dir / "index.html", {'o', 'l', 'd'});
    // Removes write permission for everyone, the owner included.
    fs::permissions(dir / "index.html", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(write_viewer_assets(dir.path(), kAssets).ok());
    EXPECT_EQ(read_text(dir / "index.html"), "<!doctype html><script src=\"./assets/index-BBBB.js\"></script>");
}

// A backslash matches as a slash, only whole paths match, and an empty table finds nothing.
TEST(ViewerAssets, LookupReadsBackslashesAsSlashes) {
    ASSERT_NE(find_viewer_asset(kFiles, "assets\\index-BBBB.js"), nullptr);
    EXPECT_EQ(find_viewer_asset(kFiles, "assets\\index-BBBB.js")->path, "assets/index-BBBB.js");
    EXPECT_EQ(find_viewer_asset(kFiles, "assets/index.js"), nullptr);
    EXPECT_EQ(find_viewer_asset({}, "index.html"), nullptr);
}

// ---- failures: the message, and which files were written before it ----

struct FailureCase {
    const char* name;
    // Puts an obstacle into the output folder before the export runs.
    void (*prepare)(const fs::path& out);
    // The write order handed to write_viewer_assets; it may list a path the table lacks.
    std::vector<std::string_view> order;
    std::string expected;  // the whole message, or its start when it ends in ": " (the reason follows)
    // Sorted relative paths; compared with files_below, so it also says that no other file was
    // written.
    std::vector<std::string> written_before;
};

// Makes gtest print a case by its name instead of dumping its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

void nothing(const fs::path&) {}
void assets_is_a_file(const fs::path& out) { test::write_file(out / "assets", {'x'}); }
void index_is_a_folder(const fs::path& out) { fs::create_directories(out / "index.html/inside"); }
// The link's target does not exist, so the link dangles.
void assets_is_a_link(const fs::path& out) { fs::create_directory_symlink(out / "../elsewhere", out / "assets"); }

class ViewerAssetFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(ViewerAssetFailures, StopsAtTheFirstFailureKeepingEarlierFiles) {
    const FailureCase& c = GetParam();
    test::TempDir dir;
    c.prepare(dir.path());
    const auto status = write_viewer_assets(dir.path(), ViewerAssets{kFiles, c.order});
    ASSERT_FALSE(status.ok());
    std::string expected = c.expected;  // "@" stands for the output folder
    // Only the first '@' is replaced; each expected message here has at most one.
    if (auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, dir.path().string());
    // The system's reason after the colon varies, so only the prefix is compared and something
    // must follow it.
    if (expected.ends_with(": ")) {
        EXPECT_EQ(status.error().substr(0, expected.size()), expected) << status.error();
        EXPECT_GT(status.error().size(), expected.size()) << "the reason follows the path";
    } else {
        EXPECT_EQ(status.error(), expected);
    }
    for (const auto& rel : c.written_before) EXPECT_TRUE(fs::is_regular_file(dir / rel)) << rel;
    std::vector<std::string> files = files_below(dir.path());
    // Only AssetsIsAnOrdinaryFile leaves a regular file named assets; erasing it leaves just what
    // the export wrote.
    std::erase(files, "assets");  // the prepared obstacle
    EXPECT_EQ(files, c.written_before);
}

// Each written_before list follows its order: the entry document fails after the four files listed
// before it, and the table lookup stops at assets/gone.js after favicon.png, before index.html is
// reached.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerAssetFailures,
    testing::Values(
        FailureCase{"AssetsIsAnOrdinaryFile", assets_is_a_file, {std::begin(kOrder), std::end(kOrder)},
                    "Couldn't create @/assets: ", {}},
        FailureCase{"AssetsIsALink", assets_is_a_link, {std::begin(kOrder), std::end(kOrder)},
                    "Couldn't create @/assets: a symbolic link stands in its place", {}},
        FailureCase{"EntryDocumentCannotBeWritten", index_is_a_folder, {std::begin(kOrder), std::end(kOrder)},
                    "Couldn't write @/index.html: ",
                    {"assets/index-AAAA.css", "assets/index-BBBB.js", "assets/overlayTileWorker-CCCC.js",
                     "favicon.png"}},
        FailureCase{"ListedFileMissingFromTable", nothing, {"favicon.png", "assets/gone.js", "index.html"},
                    "Embedded static-site asset vanished mid-extract: assets/gone.js", {"favicon.png"}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm
