/*
 * Tests the change watchers at three levels. The first is Debouncer's timing rule on bare time
 * points. The second is InotifyWatcher's raw reports from real files in a temporary folder. The
 * third is DebouncedWatcher, which hands changed paths to a handler in batches once a debounce
 * time has passed. Stepped tests move FakeClock by hand, so delivery depends only on the times
 * they set. The others use the steady clock and the watcher's own thread, and wait on a condition
 * variable capped at 120 s.
 */
#include "shell/file_watcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <thread>
#include <memory>
#include <mutex>

#include "../support/inotify_count.h"
#include "../support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Stands still at one hour past WatchTime's epoch until a test moves `t`, so a stepped watcher
// sees only the times the test picks.
class FakeClock final : public WatchClock {
public:
    WatchTime t{std::chrono::hours(1)};
    WatchTime now() const override { return t; }
};

// Creates or truncates the file and writes `text` in one statement; the temporary stream closes at
// its end, so the write is complete before the next read of events.
void write_file(const fs::path& p, const std::string& text = "x") {
    std::ofstream(p, std::ios::binary) << text;
}

// The length of the kernel's inotify event queue (16384 when it cannot be read).
long inotify_queue_limit() {
    std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
    long limit = 16384;
    limit_file >> limit;
    return limit;
}

// Changes the files "f" and "g" of `dir` until more events wait than the queue holds: two files
// in turn, as the kernel merges only identical events that follow each other.
void overfill_queue(const test::TempDir& dir, long limit) {
    const std::string names[2] = {(dir / "f").string(), (dir / "g").string()};
    for (long i = 0; i <= limit + 10; ++i) ASSERT_EQ(::chmod(names[i % 2].c_str(), 0600), 0);
}

// Also drops duplicates, so a file reported by several events compares as one path.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// With a 500 ms debounce, "a" is due at t0+500, counted from its first touch and not its touch at
// 300, and "b" is due at t0+700, from its touch at 200. Two overflow touches, at 2000 and 2400,
// give one overflow batch at 2500, timed from the first.
TEST(Debouncer, DeliversEachPathOnceADebounceTimeAfterItsFirstUndeliveredChange) {
    Debouncer d(milliseconds(500));
    const WatchTime t0{std::chrono::seconds(100)};
    d.touch("a", t0);
    d.touch("a", t0 + milliseconds(300));
    d.touch("b", t0 + milliseconds(200));
    EXPECT_EQ(d.next_due(), t0 + milliseconds(500));
    EXPECT_TRUE(d.take_due(t0 + milliseconds(499)).paths.empty());
    EXPECT_EQ(d.take_due(t0 + milliseconds(500)).paths, std::vector<std::string>{"a"});
    // A path that keeps changing is delivered again one debounce time after its next change.
    d.touch("a", t0 + milliseconds(600));
    EXPECT_EQ(d.take_due(t0 + milliseconds(700)).paths, std::vector<std::string>{"b"});
    EXPECT_TRUE(d.take_due(t0 + milliseconds(1099)).paths.empty());
    EXPECT_EQ(d.take_due(t0 + milliseconds(1100)).paths, std::vector<std::string>{"a"});
    EXPECT_TRUE(d.empty());
    EXPECT_FALSE(d.next_due());

    d.touch_overflow(t0 + milliseconds(2000));
    d.touch_overflow(t0 + milliseconds(2400));
    auto b = d.take_due(t0 + milliseconds(2500));
    EXPECT_TRUE(b.overflow);
    EXPECT_TRUE(b.paths.empty());
    EXPECT_TRUE(d.empty());
}

// A folder made after the watch began, with a file written into it before the first read, must
// still report that file, and must itself be watched for later writes.
TEST(InotifyWatcher, RecursiveFolderReportsEntriesAtAnyDepthAndFoldersCreatedLater) {
    test::TempDir dir;
    fs::create_directories(dir / "region");
    auto w = InotifyWatcher::create();
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(w.value()->add(dir.path(), true));

    write_file(dir / "region/r.0.0.mca");
    EXPECT_EQ(sorted(w.value()->read(0).paths), std::vector<std::string>{(dir / "region/r.0.0.mca").string()});

    // A folder created after the watch started, with a file already in it when we look.
    fs::create_directories(dir / "DIM-1/region");
    write_file(dir / "DIM-1/region/r.1.2.mca");
    // Only presence is checked, because the new folders may be reported beside the file.
    auto first = sorted(w.value()->read(0).paths);
    EXPECT_NE(std::find(first.begin(), first.end(), (dir / "DIM-1/region/r.1.2.mca").string()), first.end());
    // Later changes inside it are seen as well.
    write_file(dir / "DIM-1/region/r.3.4.mca");
    auto later = sorted(w.value()->read(0).paths);
    EXPECT_NE(std::find(later.begin(), later.end(), (dir / "DIM-1/region/r.3.4.mca").string()), later.end());
}

// A write inside the subfolder is not reported, so the sorted list holds only the log file.
TEST(InotifyWatcher, FolderWithoutRecursionSeesOnlyItsOwnEntries) {
    test::TempDir dir;
    fs::create_directories(dir / "db/sub");
    auto w = InotifyWatcher::create();
    ASSERT_TRUE(w.value()->add(dir / "db", false));
    write_file(dir / "db/sub/deep.ldb");
    write_file(dir / "db/000005.log");
    EXPECT_EQ(sorted(w.value()->read(0).paths), std::vector<std::string>{(dir / "db/000005.log").string()});
}

// Writes to sibling files report nothing, the rename onto level.dat reports it, and a later write
// to the new file is reported too.
TEST(InotifyWatcher, FileIsWatchedThroughItsFolderSoAReplacementByRenameCounts) {
    test::TempDir dir;
    write_file(dir / "level.dat", "old");
    auto w = InotifyWatcher::create();
    ASSERT_TRUE(w.value()->add(dir / "level.dat", false));
    write_file(dir / "level.dat_new", "new");
    write_file(dir / "session.lock");
    EXPECT_TRUE(w.value()->read(0).paths.empty());
    fs::rename(dir / "level.dat_new", dir / "level.dat");
    EXPECT_EQ(sorted(w.value()->read(0).paths), std::vector<std::string>{(dir / "level.dat").string()});
    // The watch outlives the replacement.
    write_file(dir / "level.dat", "newer");
    EXPECT_EQ(sorted(w.value()->read(0).paths), std::vector<std::string>{(dir / "level.dat").string()});
}

// A file under a missing folder and a missing folder both fail in add, with the system's text for
// ENOENT in the error.
TEST(InotifyWatcher, MissingPathFailsWithAText) {
    test::TempDir dir;
    auto w = InotifyWatcher::create();
    for (const fs::path& p : {dir / "nothing/level.dat", dir / "no-folder"}) {
        auto s = w.value()->add(p, false);
        ASSERT_FALSE(s);
        EXPECT_NE(s.error().find("No such file or directory"), std::string::npos) << s.error();
    }
}

// Skipped for a large queue because each event costs one chmod; once the queue is full, one read
// must report overflow.
TEST(InotifyWatcher, LostEventsAreReportedAsOverflow) {
    const long limit = inotify_queue_limit();
    if (limit > 200000) GTEST_SKIP() << "the event queue is too long to fill here";
    test::TempDir dir;
    write_file(dir / "f");
    write_file(dir / "g");
    auto w = InotifyWatcher::create();
    ASSERT_TRUE(w.value()->add(dir.path(), false));
    ASSERT_NO_FATAL_FAILURE(overfill_queue(dir, limit));
    auto ev = w.value()->read(0);
    EXPECT_TRUE(ev.overflow);
}

TEST(DebouncedWatcher, LostEventsArriveAsAnOverflowBatch) {
    const long limit = inotify_queue_limit();
    if (limit > 200000) GTEST_SKIP() << "the event queue is too long to fill here";
    test::TempDir dir;
    write_file(dir / "f");
    write_file(dir / "g");
    auto clock = std::make_shared<FakeClock>();
    std::vector<WatchBatch> got;
    auto w = DebouncedWatcher::create(milliseconds(500), [&](const WatchBatch& b) { got.push_back(b); }, clock, false);
    ASSERT_TRUE(w.value()->watch(dir.path(), false));
    ASSERT_NO_FATAL_FAILURE(overfill_queue(dir, limit));
    // The first step reads the overflow but delivers nothing; only the step 500 ms later delivers,
    // as one batch marked overflow.
    w.value()->step(clock->t);
    EXPECT_TRUE(got.empty());
    clock->t += milliseconds(500);
    w.value()->step(clock->t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].overflow);
}

// Steps come at t, t+499, t+500 and t+5500. Only t+500 delivers: one batch naming "a" once, with
// no error. The last step adds no empty batch.
TEST(DebouncedWatcher, DeliversOnlyWhenDueOnTheInjectedClock) {
    test::TempDir dir;
    auto clock = std::make_shared<FakeClock>();
    std::vector<WatchBatch> got;
    auto w = DebouncedWatcher::create(milliseconds(500), [&](const WatchBatch& b) { got.push_back(b); }, clock, false);
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE(w.value()->watch(dir.path(), true));
    write_file(dir / "a");
    write_file(dir / "a", "again");
    w.value()->step(clock->t);
    clock->t += milliseconds(499);
    w.value()->step(clock->t);
    EXPECT_TRUE(got.empty());
    clock->t += milliseconds(1);
    w.value()->step(clock->t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].paths, std::vector<std::string>{(dir / "a").string()});
    EXPECT_FALSE(got[0].error);
    clock->t += milliseconds(5000);
    w.value()->step(clock->t);
    EXPECT_EQ(got.size(), 1u);  // no empty batches
}

// Nothing calls step here, so the write can only arrive through the watcher's own thread, with a
// 20 ms debounce on the steady clock.
TEST(DebouncedWatcher, ItsThreadDeliversWithoutBeingStepped) {
    test::TempDir dir;
    // Shared with the handler: a released watcher does not wait for a delivery under way.
    struct Seen {
        std::mutex m;
        std::condition_variable cv;
        std::vector<std::string> paths;
    };
    auto seen = std::make_shared<Seen>();
    auto w = DebouncedWatcher::create(
        milliseconds(20),
        [seen](const WatchBatch& b) {
            std::lock_guard lock(seen->m);
            seen->paths.insert(seen->paths.end(), b.paths.begin(), b.paths.end());
            seen->cv.notify_all();
        },
        steady_watch_clock());
    ASSERT_TRUE(w);
    ASSERT_TRUE(w.value()->watch(dir.path(), false));
    write_file(dir / "r.0.0.mca");
    // The handler appends under the same mutex, so the predicate reads `paths` only while the lock
    // is held.
    std::unique_lock lock(seen->m);
    ASSERT_TRUE(seen->cv.wait_for(lock, std::chrono::seconds(120), [&] { return !seen->paths.empty(); }));
    EXPECT_EQ(seen->paths, std::vector<std::string>{(dir / "r.0.0.mca").string()});
}

// A released watcher gives its inotify instance back before the release returns (the number of
// instances a user may hold is small and shared with every program of the user), whatever its
// thread is doing then: waiting for changes, or running a handler, which the release does not
// wait for.
TEST(DebouncedWatcher, ReleaseGivesTheFileWatchesBackAtOnce) {
    struct Case {
        const char* name;
        bool handler_running;
        bool watching;  // a watch was added (its removal may be what wakes the thread)
    };
    const Case cases[] = {
        {"thread waiting for changes", false, true},
        {"thread waiting, nothing watched", false, false},
        {"handler under way", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // The handler sets `entered`, blocks until `open` and then sets `finished`, so the test
        // can release the watcher while a handler is known to be inside.
        struct Gate {
            std::mutex m;
            std::condition_variable cv;
            bool entered = false;
            bool open = false;
            bool finished = false;
        };
        // Shared with the handler, so the gate stays alive for a handler that is still running
        // after the watcher is gone.
        auto gate = std::make_shared<Gate>();
        // Counted before creation: the +1 below shows that creating the watcher takes one
        // instance, whether or not anything is watched.
        const int before = test::held_inotify_instances();
        auto w = DebouncedWatcher::create(
            milliseconds(0),
            [gate](const WatchBatch&) {
                std::unique_lock lock(gate->m);
                gate->entered = true;
                gate->cv.notify_all();
                gate->cv.wait(lock, [&] { return gate->open; });
                gate->finished = true;
                gate->cv.notify_all();
            },
            steady_watch_clock());
        ASSERT_TRUE(w) << w.error();
        if (c.watching) {
            ASSERT_TRUE(w.value()->watch(dir.path(), false));
        }
        EXPECT_EQ(test::held_inotify_instances(), before + 1);
        if (c.handler_running) {
            // With a zero debounce, this write is due at once and starts the handler, which then
            // holds the thread at the gate.
            write_file(dir / "a");
            std::unique_lock lock(gate->m);
            ASSERT_TRUE(gate->cv.wait_for(lock, std::chrono::seconds(120), [&] { return gate->entered; }));
        }
        w.value().reset();
        EXPECT_EQ(test::held_inotify_instances(), before);
        // The handler under way finishes after the release.
        std::unique_lock lock(gate->m);
        // Opened in every case, so any handler call that reaches the gate later can return.
        gate->open = true;
        gate->cv.notify_all();
        if (c.handler_running) {
            ASSERT_TRUE(gate->cv.wait_for(lock, std::chrono::seconds(120), [&] { return gate->finished; }));
        }
    }
}

}  // namespace
}  // namespace qm
