// Temporary files of atomic writes: written relative to their folder opened once, and listed
// for removal when the program is asked to stop.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/temp_dir.h"
#include "common/dir_handle.h"
#include "common/file_io.h"
#include "common/temp_file_registry.h"

namespace qm {
namespace temp_files_test {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

const std::vector<uint8_t> kBytes = {'a', 'b', 'c'};

TEST(TempFileRegistry, AStopRemovesPendingFilesButNoFileInPlace) {
    test::TempDir dir;
    auto placed = PendingFile::create(dir / "placed.bin");
    ASSERT_TRUE(placed.ok()) << placed.error();
    ASSERT_TRUE(placed->write(kBytes).ok());
    ASSERT_TRUE(placed->commit().ok());
    auto pending = PendingFile::create(dir / "pending.bin");
    ASSERT_TRUE(pending.ok());
    ASSERT_TRUE(pending->write(kBytes).ok());
    ASSERT_TRUE(fs::exists(pending->temporary_path()));

    remove_listed_temp_files();
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"placed.bin"});
    // The writer learns of it when it puts the file in place; nothing appears then either.
    EXPECT_FALSE(pending->commit().ok());
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"placed.bin"});
    // The slot is free again for later files.
    auto later = PendingFile::create(dir / "later.bin");
    ASSERT_TRUE(later.ok());
    EXPECT_TRUE(later->commit().ok());
    EXPECT_TRUE(fs::exists(dir / "later.bin"));
}

TEST(TempFileRegistry, AFullListStillWritesFiles) {
    test::TempDir dir;
    std::vector<PendingFile> files;
    for (size_t i = 0; i < kTempFileSlots + 4; ++i) {
        auto f = PendingFile::create(dir / (std::to_string(i) + ".bin"));
        ASSERT_TRUE(f.ok()) << i << ": " << f.error();
        files.push_back(std::move(f).value());
    }
    for (auto& f : files) ASSERT_TRUE(f.commit().ok());
    EXPECT_EQ(names_in(dir.path()).size(), kTempFileSlots + 4);
}

// A write past the process's file-size limit with SIGXFSZ ignored, in a child process so the
// limit binds nobody else: the child exits 0 when the error names the limit plainly.
TEST(TempFileRegistry, AWritePastTheFileSizeLimitFailsWithAPlainText) {
    test::TempDir dir;
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto file = PendingFile::create(dir / "big.bin");
        if (!file) ::_exit(2);
        const std::vector<uint8_t> chunk(3000, 7);
        Status st = file->write(chunk);
        if (st) st = file->write(chunk);
        const bool plain = !st && st.error().rfind("File too large", 0) == 0;
        file->discard();
        ::_exit(plain ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(DirHandle, RemovingATreeRemovesItsLinksButNotWhatTheyLeadTo) {
    test::TempDir dir;
    test::write_file(dir / "root/tree/inner/tile.png", {1});
    test::write_file(dir / "elsewhere/keep.txt", {'k'});
    fs::create_directory_symlink(dir / "elsewhere", dir / "root/tree/inner/folder-link");
    fs::create_symlink(dir / "elsewhere/keep.txt", dir / "root/tree/file-link");
    auto root = DirHandle::open(dir / "root");
    ASSERT_TRUE(root.ok());
    ASSERT_TRUE(root->remove_tree("tree").ok());
    EXPECT_TRUE(names_in(dir / "root").empty());
    EXPECT_EQ(names_in(dir / "elsewhere"), std::vector<std::string>{"keep.txt"});
    EXPECT_TRUE(root->remove_tree("tree").ok());  // nothing there
}

// Folders below an open folder are opened one name at a time without following a link.
TEST(DirHandle, LinksOnTheWayAreRefusedAndMovesAreFollowed) {
    test::TempDir dir;
    fs::create_directories(dir / "root/a/b");
    fs::create_directories(dir / "elsewhere/b");
    auto root = DirHandle::open(dir / "root");
    ASSERT_TRUE(root.ok());
    fs::remove_all(dir / "root/a");
    fs::create_directory_symlink(dir / "elsewhere", dir / "root/a");
    const struct {
        const char* what;
        fs::path rel;
        bool create;
    } cases[] = {
        {"a link as the first folder", "a", false},
        {"a link above the folder", "a/b", false},
        {"a link above a folder to create", "a/new", true},
    };
    for (const auto& c : cases) {
        auto sub = root->subfolder(c.rel, c.create);
        ASSERT_FALSE(sub.ok()) << c.what;
        EXPECT_EQ(sub.error(), kLinkInPlace) << c.what;
    }
    EXPECT_EQ(names_in(dir / "elsewhere"), std::vector<std::string>{"b"});
    EXPECT_FALSE(root->subfolder("../elsewhere", false).ok());
    EXPECT_EQ(DirHandle::open(dir / "root/a").error(), kLinkInPlace);

    // The open folder moved: files still go into it, not to what now stands at its old path.
    fs::rename(dir / "root", dir / "moved");
    fs::create_directory_symlink(dir / "elsewhere", dir / "root");
    auto file = PendingFile::create_in(*root, "f.txt");
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file->commit().ok());
    EXPECT_TRUE(fs::exists(dir / "moved/f.txt"));
    EXPECT_FALSE(fs::exists(dir / "elsewhere/f.txt"));
    EXPECT_EQ(root->current_path(), fs::canonical(dir / "moved"));
}

}  // namespace temp_files_test
}  // namespace qm
