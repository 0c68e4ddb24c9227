/*
 * Covers the tile cache on disk. World folders are named by a 12-character key of the world path,
 * canonicalised first when the folder exists. Layer folders are named from dimension, water and
 * cave settings, with one folder per zoom and x_y.png per tile, and seeds get 16-hex-digit
 * folders. It also checks the private cache root, atomic writes through PendingFile, failures on a
 * full file system (run in a forked child so mounts and limits stay there), removal of tiles by
 * world, seed or region, and how the trace file is opened.
 */
#include "render/tile_cache.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "../support/temp_dir.h"
#include "render/tile_trace.h"
#include "world/inflate.h"
#include "common/file_io.h"

namespace qm {
namespace tile_cache_test {

namespace fs = std::filesystem;

TEST(WorldCacheKey, FnvOfThePathBytes) {
    // These fixed values keep existing cache folders reachable. The key hashes the raw bytes, so a
    // trailing slash or a change of case gives another folder.
    EXPECT_EQ(world_cache_key(""), "9ce484222325");
    EXPECT_EQ(world_cache_key("abc"), "a2190541574b");
    EXPECT_NE(world_cache_key("/worlds/a"), world_cache_key("/worlds/a/"));
    EXPECT_NE(world_cache_key("/worlds/a"), world_cache_key("/Worlds/a"));
    EXPECT_EQ(world_cache_key("/some/long/path").size(), 12u);
}

TEST(WorldCacheKey, TheFolderIsKeyedByItsCanonicalForm) {
    test::TempDir dir;
    fs::create_directories(dir / "w");
    fs::create_symlink(dir / "w", dir / "link");
    const std::string w = fs::canonical(dir / "w").string();
    // A canonical path keeps the key its tiles were stored under.
    EXPECT_EQ(world_folder_key(w), world_cache_key(w));
    // Trailing "/", "/." and a symlink to the folder all resolve to the canonical key.
    for (const std::string& spelling : {w + "/", w + "/.", w + "/./.", (dir / "link").string()})
        EXPECT_EQ(world_folder_key(spelling), world_cache_key(w)) << spelling;
    // The fields in order are world, dimension, hide-water flag, tile x, tile y and zoom. Spelled
    // with "/.", the path still lands under the canonical key, so tile_cache_path canonicalises
    // too.
    SurfaceTileKey key{w + "/.", "overworld", false, 1, 2, 0};
    EXPECT_EQ(tile_cache_path(dir.path(), key), dir.path() / world_cache_key(w) / "overworld_hw0" / "0" / "1_2.png");
    // A path that names no folder is keyed as spelled.
    EXPECT_EQ(world_folder_key("/no/such/world/"), world_cache_key("/no/such/world/"));
}

TEST(SeedFolder, SixteenHexDigits) {
    // The seed is printed as its 64-bit two's complement in lower-case hex, zero-padded to 16
    // digits.
    EXPECT_EQ(seed_folder_name(-1), "ffffffffffffffff");
    EXPECT_EQ(seed_folder_name(0), "0000000000000000");
    EXPECT_EQ(seed_folder_name(static_cast<int64_t>(0xffffffff00000005ull)), "ffffffff00000005");
}

TEST(TileCachePath, LayersZoomsAndNames) {
    const fs::path root = "/root";
    // The last three fields are the cave y, which is optional, and the low and high scan bounds.
    // They enter the layer name only when a cave y is set.
    SurfaceTileKey key{"abc", "overworld", false, -3, 7, -2, std::nullopt, -16, 16};
    EXPECT_EQ(tile_cache_path(root, key), root / "a2190541574b" / "overworld_hw0" / "-2" / "-3_7.png");
    key.cave_y = 40;
    EXPECT_EQ(tile_layer_name(key), "overworld_hw0_c40_l-16_h16");
    key.dimension = "nether";
    key.hide_water = true;
    EXPECT_EQ(tile_layer_name(key), "nether_hw1_c40_l-16_h16");
    key.cave_y.reset();
    EXPECT_EQ(tile_layer_name(key), "nether_hw1");
    // Each of these spellings, including ones with ".." or "/", gives no path at all.
    for (const char* bad : {"the_nether", "Overworld", "", "../end", "end/x", "minecraft:overworld"}) {
        key.dimension = bad;
        EXPECT_FALSE(tile_cache_path(root, key)) << bad;
    }
}

// Restores the variable, or unsets it if it was unset, when the scope ends. Only the name pointer
// is kept, so the name must outlive the guard.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~EnvGuard() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(TileCacheRoot, BelowTheUserCacheFolder) {
    EnvGuard xdg("XDG_CACHE_HOME");
    ::setenv("XDG_CACHE_HOME", "/x/cache", 1);
    const auto root = tile_cache_root();
    ASSERT_TRUE(root);
    // The root is three levels below XDG_CACHE_HOME, ending in tile-cache/v13.
    EXPECT_EQ(root->parent_path().parent_path().parent_path(), fs::path("/x/cache"));
    EXPECT_EQ(root->filename(), "v13");
    EXPECT_EQ(root->parent_path().filename(), "tile-cache");
}

TEST(PrivateRoot, CreatedPrivateAndRefusedWhenNotOurs) {
    test::TempDir dir;
    const fs::path root = dir / "zvk";
    ASSERT_TRUE(prepare_private_root(root).ok());
    struct stat st {};
    ASSERT_EQ(::lstat(root.c_str(), &st), 0);
    // A new root is created with mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ::chmod(root.c_str(), 0777);  // ours but opened up: made private again
    ASSERT_TRUE(prepare_private_root(root).ok());
    ::lstat(root.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const fs::path link = dir / "link";
    fs::create_directory_symlink(root, link);
    // A symlink to a valid root is refused rather than followed, and so is a plain file.
    EXPECT_FALSE(prepare_private_root(link).ok());
    std::ofstream(dir / "file") << "x";
    EXPECT_FALSE(prepare_private_root(dir / "file").ok());
    // A folder of another user: root-owned folders exist on every system.
    if (::geteuid() != 0) {
        EXPECT_FALSE(prepare_private_root("/").ok());
    }
}

TEST(AtomicWrite, ReplacesWholeFilesAndLeavesNoTemporaries) {
    test::TempDir dir;
    const fs::path file = dir / "a" / "b" / "1_2.png";
    const std::vector<uint8_t> first(5000, 1), second(10, 2);
    ASSERT_TRUE(write_file_atomically(file, first).ok());
    // The missing parent folders a/b are created by the write.
    EXPECT_EQ(read_whole_file(file), first);
    ASSERT_TRUE(write_file_atomically(file, second).ok());
    EXPECT_EQ(read_whole_file(file), second);
    int entries = 0;
    for (auto& e : fs::directory_iterator(file.parent_path())) entries += (void(e), 1);
    // After two writes only the target is in the folder, so no temporary file is left behind.
    EXPECT_EQ(entries, 1);
}

TEST(AtomicWrite, FailureIsReported) {
    test::TempDir dir;
    std::ofstream(dir / "plain") << "x";
    // The parent "folder" is a file: nothing can be written below it.
    EXPECT_FALSE(write_file_atomically(dir / "plain" / "t.png", std::vector<uint8_t>(4, 0)).ok());
}

TEST(AtomicWrite, EachWriteHasItsOwnFreshTemporaryFile) {
    test::TempDir dir;
    const fs::path target = dir / "manifest.json";
    // Links planted where a fixed temporary name would be are neither followed nor needed.
    std::ofstream(dir / "outside.txt") << "mine";
    fs::create_symlink(dir / "outside.txt", dir / "manifest.json.tmp");
    fs::create_symlink(dir / "outside.txt", dir / ".manifest.json.tmp");
    auto a = PendingFile::create(target);
    auto b = PendingFile::create(target);
    ASSERT_TRUE(a.ok()) << a.error();
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_NE(a->temporary_path(), b->temporary_path());
    EXPECT_EQ(a->temporary_path().parent_path(), dir.path());
    // umask can only be read by setting it, so the old mask is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::lstat(a->temporary_path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The temporary file is a regular file with mode 0644 minus the umask, not a link.
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
    const fs::path dropped = b->temporary_path();
    b->discard();
    // discard removes only its own temporary file.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dropped)));
    ASSERT_TRUE(a->write(std::vector<uint8_t>{'{', '}'}).ok());
    ASSERT_TRUE(a->commit().ok());
    EXPECT_EQ(read_whole_file(target), (std::vector<uint8_t>{'{', '}'}));
    EXPECT_EQ(read_whole_file(dir / "outside.txt"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    // The planted links are left where they were, and outside.txt keeps its text, so no write went
    // through them.
    EXPECT_EQ(names, (std::set<std::string>{".manifest.json.tmp", "manifest.json", "manifest.json.tmp", "outside.txt"}));
}

TEST(AtomicWrite, ExclusiveCommitKeepsAnExistingFile) {
    test::TempDir dir;
    const fs::path target = dir / "map.tif";
    std::ofstream(target) << "level";
    auto file = PendingFile::create(target);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file->write(std::vector<uint8_t>(100, 7)).ok());
    // With false, commit refuses to replace an existing target, reports "File exists", keeps the
    // old content and removes its temporary file, leaving one entry.
    const Status st = file->commit(false);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), "File exists");
    EXPECT_EQ(read_whole_file(target), (std::vector<uint8_t>{'l', 'e', 'v', 'e', 'l'}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // With nothing in the way it goes into place.
    auto fresh = PendingFile::create(dir / "new.tif");
    ASSERT_TRUE(fresh.ok());
    // Commit works without any write, putting an empty regular file in place.
    ASSERT_TRUE(fresh->commit(false).ok());
    EXPECT_TRUE(fs::is_regular_file(dir / "new.tif"));
}

// Runs `body` in a child process and answers what it returned.
std::string in_child(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string out = body();
        const ssize_t n = ::write(fds[1], out.data(), out.size());
        ::_exit(n == ssize_t(out.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

// A file system that fills up: a 64 KiB tmpfs in a mount namespace of the child's own (needs
// the right to mount), or a file size limit of 16 KiB on the process.
enum class Full { Device, SizeLimit };

struct FullCase {
    const char* name;
    Full how;
    const char* reason;
};

class AtomicWriteFull : public ::testing::TestWithParam<FullCase> {};

TEST_P(AtomicWriteFull, FailureNamesTheReasonAndLeavesNoTemporaryFile) {
    const FullCase& c = GetParam();
    test::TempDir dir;
    const fs::path folder = dir / "site";
    fs::create_directories(folder);
    const std::string out = in_child([&]() -> std::string {
        if (c.how == Full::Device) {
            // The mount namespace first makes all mounts private, so the 64 KiB tmpfs over the
            // folder stays in the child. Any failure there skips the case.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
                return "skip";
            }
        } else {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 16 << 10;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "skip";
        }
        const std::vector<uint8_t> earlier(1000, 1);
        if (!write_file_atomically(folder / "tile.png", earlier).ok()) return "the small file failed";
        AtomicWriteFailure why;
        // A 256 KiB write cannot fit under either case.
        const Status st = write_file_atomically(folder / "tile.png", std::vector<uint8_t>(256 << 10, 2), &why);
        std::string text = st.ok() ? "written" : st.error() + "|" + why.reason + "|" + (why.renaming ? "rename" : "write");
        for (auto& e : fs::directory_iterator(folder)) text += "|" + e.path().filename().string();
        text += read_whole_file(folder / "tile.png") == earlier ? "|kept" : "|changed";
        return text;
    });
    if (out == "skip") GTEST_SKIP() << "cannot make a full file system here";
    const std::string path = (folder / "tile.png").string();
    // The error names the path and reason, the failure is in the write step rather than the
    // rename, tile.png is the only file left, and it still holds the 1000 earlier bytes.
    EXPECT_EQ(out, "cannot write " + path + ": " + c.reason + "|" + c.reason + "|write|tile.png|kept");
}

INSTANTIATE_TEST_SUITE_P(Cases, AtomicWriteFull,
                         ::testing::Values(FullCase{"device_full", Full::Device, "No space left on device"},
                                           FullCase{"file_size_limit", Full::SizeLimit, "File too large"}),
                         [](const auto& info) { return std::string(info.param.name); });

void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "png";
}

// Returns paths relative to root for regular files only, and an empty set when root does not
// exist.
std::set<std::string> files_below(const fs::path& root) {
    std::set<std::string> out;
    if (!fs::exists(root)) return out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).string());
    }
    return out;
}

TEST(CacheRemovals, WorldAndBiomeFolders) {
    test::TempDir dir;
    const fs::path root = dir.path();
    touch(root / world_cache_key("w1") / "overworld_hw0" / "4" / "0_0.png");
    touch(root / world_cache_key("w2") / "overworld_hw0" / "4" / "0_0.png");
    touch(root / "biome" / "ffffffff00000005" / "2" / "0_0.png");
    touch(root / "underground" / "ffffffff00000005" / "2" / "0_0.png");
    touch(root / "biome" / "0000000000000005" / "2" / "0_0.png");

    delete_world_tiles(root, "w1");
    delete_world_tiles(root, "never-cached");
    // Removes the seed's folder under both biome and underground, but not the folder of a seed
    // that differs only in its high bits.
    delete_biome_tiles(root, static_cast<int64_t>(0xffffffff00000005ull));
    EXPECT_EQ(files_below(root), (std::set<std::string>{world_cache_key("w2") + "/overworld_hw0/4/0_0.png",
                                                        "biome/0000000000000005/2/0_0.png"}));
}

TEST(InvalidateRegions, RemovesTheTilesOverEachRegionInEveryLayer) {
    test::TempDir dir;
    const fs::path root = dir.path();
    const fs::path world = root / world_cache_key("W");
    // At zoom 4 a tile spans 128 blocks, so region 1 (blocks 512 to 1023) covers tiles 4 to 7 on x
    // and 0 to 3 on z. Here 8_0 and 3_0 stay, "x3" is no zoom, and at zoom 12 tile 4096 lies
    // beyond region 1.
    const char* kept[] = {
        "overworld_hw0/4/8_0.png", "overworld_hw0/4/3_0.png", "overworld_hw0/12/4096_0.png",
        "overworld_hw0/x3/1_0.png", "overworld_hw0/0/1_0.png", "nether_hw1/3/4_0.png",
    };
    // Removed files follow from tile spans that double per lower zoom. Zoom "03" reads as 3,
    // covering region 1 with tile 2 on x. At zoom 0 a tile spans 2048 blocks, so tile 0 holds
    // region 1 and tile -1 holds region -1. Tiles go from every layer, including cave layers.
    const char* removed[] = {
        "overworld_hw0/4/4_0.png",  "overworld_hw0/4/7_3.png", "nether_hw1/4/5_2.png", "overworld_hw0/03/2_1.png",
        "overworld_hw0/0/0_0.png",  "overworld_hw0/-3/0_0.png", "end_hw0_c40_l-16_h16/2/1_0.png",
        "overworld_hw0/0/-1_0.png",
    };
    for (auto* f : kept) touch(world / f);
    for (auto* f : removed) touch(world / f);
    invalidate_region_tiles(root, "W", {{1, 0}, {-1, 0}});
    std::set<std::string> expect(std::begin(kept), std::end(kept));
    EXPECT_EQ(files_below(world), expect);

    // An empty list of regions removes nothing.
    invalidate_region_tiles(root, "W", {});
    EXPECT_EQ(files_below(world), expect);
}

TEST(InvalidateRegions, NeverCachedWorldCreatesNothing) {
    test::TempDir dir;
    // The world has no folder, and none is created while invalidating.
    invalidate_region_tiles(dir.path(), "nothing", {{0, 0}});
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(TraceFile, OpensPrivateEmptiedAndRefusesLinks) {
    test::TempDir dir;
    const fs::path log = dir / "trace.log";
    std::ofstream(log) << "old run\n";
    const int fd = qm::detail::open_trace_file(log);
    ASSERT_GE(fd, 0);
    // An existing log is emptied on open.
    EXPECT_EQ(fs::file_size(log), 0u);
    ::close(fd);

    const fs::path fresh = dir / "fresh.log";
    const int fd2 = qm::detail::open_trace_file(fresh);
    ASSERT_GE(fd2, 0);
    ::close(fd2);
    struct stat st {};
    ::stat(fresh.c_str(), &st);
    // A new log is created with mode 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const fs::path target = dir / "target";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, dir / "link.log");
    EXPECT_LT(qm::detail::open_trace_file(dir / "link.log"), 0);
    // A symlinked log is refused and its target keeps its four bytes. A directory is refused too.
    EXPECT_EQ(fs::file_size(target), 4u);
    EXPECT_LT(qm::detail::open_trace_file(dir.path()), 0);
}

}  // namespace
}  // namespace qm
