/*
 * Checks find_cache_file, which takes a cache folder and a requested path string and answers a
 * CacheFileLookup with a status and, when Found, the file's real path. The table test builds a
 * cache folder holding a real tile, a secret file beside the folder, a sibling folder whose name
 * starts with the cache folder's name, links pointing in and out, and a link to the cache folder
 * itself. It then expects Found only for regular files whose canonical path lies below the cache
 * folder's canonical path. A second test expects Missing when the cache folder does not exist at
 * all.
 */
#include "shell/cache_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using LookupStatus = CacheFileLookup::Status;

TEST(CacheFiles, OnlyRegularFilesWhoseRealPathLiesBelowTheCacheFolder) {
    test::TempDir tmp;
    const fs::path cache = tmp / "io.quillmere.desktop";
    fs::create_directories(cache / "tile-cache" / "v13");
    fs::create_directories(tmp / "io.quillmere.desktop2");
    std::ofstream(cache / "tile-cache" / "v13" / "0_0.png") << "png";
    std::ofstream(tmp / "secret.txt") << "secret";
    std::ofstream(tmp / "io.quillmere.desktop2" / "t.png") << "sibling";
    // out.png lies inside the cache but resolves to secret.txt outside it, while in.png lies at
    // the cache root and resolves to the real tile, so the lookup must judge by where a link
    // leads.
    fs::create_symlink(tmp / "secret.txt", cache / "tile-cache" / "out.png");
    fs::create_symlink(cache / "tile-cache" / "v13" / "0_0.png", cache / "in.png");
    // A cache folder reached through a link still counts by its real path.
    fs::create_directory_symlink(cache, tmp / "cache-link");

    const struct {
        fs::path requested;
        LookupStatus status;
        fs::path real;
    } cases[] = {
        {cache / "tile-cache" / "v13" / "0_0.png", LookupStatus::Found, cache / "tile-cache" / "v13" / "0_0.png"},
        {cache / "tile-cache" / ".." / "tile-cache" / "v13" / "0_0.png", LookupStatus::Found,
         cache / "tile-cache" / "v13" / "0_0.png"},
        {cache / "in.png", LookupStatus::Found, cache / "tile-cache" / "v13" / "0_0.png"},
        {tmp / "cache-link" / "tile-cache" / "v13" / "0_0.png", LookupStatus::Found, cache / "tile-cache" / "v13" / "0_0.png"},
        {tmp / "secret.txt", LookupStatus::Outside, {}},
        {cache / ".." / "secret.txt", LookupStatus::Outside, {}},
        {cache / "tile-cache" / "v13" / ".." / ".." / ".." / "secret.txt", LookupStatus::Outside, {}},
        {cache / "tile-cache" / "out.png", LookupStatus::Outside, {}},
        {tmp / "io.quillmere.desktop2" / "t.png", LookupStatus::Outside, {}},  // shares the folder's name as a prefix
        {cache, LookupStatus::Outside, {}},                                    // the folder itself
        {cache / "tile-cache", LookupStatus::Missing, {}},                     // a folder, not a file
        {cache / "nope.png", LookupStatus::Missing, {}},
        {"", LookupStatus::Missing, {}},
        {"relative/x.png", LookupStatus::Missing, {}},
    };
    for (const auto& c : cases) {
        const CacheFileLookup got = find_cache_file(cache, c.requested.string());
        EXPECT_EQ(got.status, c.status) << c.requested;
        if (c.status == LookupStatus::Found) {
            // Both sides are canonical, so any link in the temporary folder's own path resolves
            // the same way in the expected path and in real_path.
            EXPECT_EQ(got.real_path, fs::canonical(c.real)) << c.requested;
        }
    }
}

TEST(CacheFiles, NothingIsServedWhenTheCacheFolderIsMissing) {
    test::TempDir tmp;
    // The file exists, but the folder given as the cache does not, so the expected answer is
    // Missing rather than Outside.
    std::ofstream(tmp / "t.png") << "png";
    EXPECT_EQ(find_cache_file(tmp / "absent", (tmp / "t.png").string()).status, LookupStatus::Missing);
}

}  // namespace
}  // namespace qm
