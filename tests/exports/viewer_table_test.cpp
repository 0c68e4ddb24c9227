// The viewer files compiled into the program: the table holds exactly the static build's files
// with their exact bytes, sorted for lookup, and what it writes is a site whose entry document
// finds its script, style sheet and icon by relative paths.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "common/file_io.h"
#include "shell/static_site_viewer_assets.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> files_below(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string text_of(const fs::path& p) {
    auto bytes = read_whole_file(p);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST(ViewerTable, HoldsTheStaticBuildSortedAndWritesItByteForByte) {
    const fs::path build = QM_STATIC_SITE_DIR;
    const ViewerAssets assets = static_site_viewer_assets();
    std::vector<std::string> paths;
    for (const auto& f : assets.files) paths.emplace_back(f.path);
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    EXPECT_EQ(paths, files_below(build));
    ASSERT_FALSE(assets.write_order.empty());
    EXPECT_EQ(assets.write_order.back(), "index.html");

    test::TempDir out;
    ASSERT_TRUE(write_viewer_assets(out.path(), assets).ok());
    EXPECT_EQ(files_below(out.path()), paths);
    for (const auto& p : paths) EXPECT_EQ(text_of(out / p), text_of(build / p)) << p;

    // The entry document refers to its files relative to itself, and they are in the site.
    const std::string index = text_of(out / "index.html");
    const std::regex ref(R"re((?:src|href)="\./([^"]+)")re");
    std::vector<std::string> refs;
    for (auto it = std::sregex_iterator(index.begin(), index.end(), ref); it != std::sregex_iterator(); ++it) {
        refs.push_back((*it)[1]);
    }
    EXPECT_NE(std::find(refs.begin(), refs.end(), "favicon.png"), refs.end());
    EXPECT_GE(refs.size(), 3u) << index;
    for (const auto& r : refs) EXPECT_TRUE(fs::is_regular_file(out / r)) << r;
}

}  // namespace
}  // namespace qm
