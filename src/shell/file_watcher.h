// Watching files and folders for changes (inotify), with a debouncer that
// collects changes per path and delivers them in batches.
// Thread-safety: a watcher is owned by one thread; its handler runs on the watcher's own thread
// (or in step() when unthreaded).
//
// A folder is watched for changes of the entries inside it (recursively: at
// any depth, folders created later included). A file is watched through its
// parent folder, because programs replace files by renaming a new one over
// them. When the kernel's event queue overflows, changes were lost: the next
// batch says so (`overflow`) and its receiver refreshes everything. A folder
// given to add() (or the folder of a file given to it) that is deleted or
// moved away reports itself as a changed path: nothing inside it may report.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/result.h"

namespace qm {

using WatchTime = std::chrono::steady_clock::time_point;

// The time source of the debouncers and of the world watch's hold times.
class WatchClock {
public:
    virtual ~WatchClock() = default;
    virtual WatchTime now() const = 0;
};

// The monotonic clock of the system.
std::shared_ptr<const WatchClock> steady_watch_clock();

// One delivery: the changed paths (each once), whether events were lost, or an error.
struct WatchBatch {
    std::vector<std::string> paths;
    bool overflow = false;
    std::optional<std::string> error;
};

// Collects changes per path. A path is due once the debounce time has passed since its
// first undelivered change (a path that changed once is due that long after the change; a
// path that keeps changing is delivered once per debounce time).
class Debouncer {
public:
    explicit Debouncer(std::chrono::milliseconds delay) : delay_(delay) {}

    void touch(const std::string& path, WatchTime now);
    void touch_overflow(WatchTime now);
    // Removes and returns what is due at `now`; an empty batch when nothing is.
    WatchBatch take_due(WatchTime now);
    std::optional<WatchTime> next_due() const;
    bool empty() const { return first_.empty() && !overflow_since_; }

private:
    std::chrono::milliseconds delay_;
    std::map<std::string, WatchTime> first_;  // first undelivered change per path
    std::optional<WatchTime> overflow_since_;
};

// What the kernel reported since the last read.
struct WatchEvents {
    std::vector<std::string> paths;
    bool overflow = false;
    std::optional<std::string> error;
};

// The inotify side, without threads or timing.
class InotifyWatcher {
public:
    static Result<std::unique_ptr<InotifyWatcher>> create();
    ~InotifyWatcher();
    InotifyWatcher(const InotifyWatcher&) = delete;
    InotifyWatcher& operator=(const InotifyWatcher&) = delete;

    // Watches a file (through its parent folder) or a folder; fails with a text when the path
    // does not exist or cannot be watched.
    Status add(const std::filesystem::path& path, bool recursive);
    // Reads what is pending, waiting up to `timeout_ms` (0: not at all, -1: until something comes).
    WatchEvents read(int timeout_ms);
    int fd() const { return fd_; }

private:
    explicit InotifyWatcher(int fd) : fd_(fd) {}
    struct Dir {
        std::filesystem::path path;
        bool whole = false;             // every entry counts
        bool recursive = false;         // folders inside are watched too
        std::set<std::string> files;    // otherwise only these names
        bool root = false;              // given to add(), or the folder of a file given to it
    };
    Status add_dir(const std::filesystem::path& dir, bool whole, bool recursive, const std::string& file,
                   bool root = false);
    // Watches a folder created inside a recursive watch, and reports what it already holds.
    void add_new_tree(const std::filesystem::path& dir, std::vector<std::string>& out);

    int fd_;
    std::map<int, Dir> dirs_;
};

// A watcher with its debouncer, delivering batches to a handler on a thread of its own.
// Releasing it ends the watches and drops undelivered changes at once: its inotify instance
// (of which a user may hold only a few, shared with every program of the user) is closed
// before the release returns. It does not wait for a handler call under way, which may finish
// afterwards; it waits only for the thread to leave its wait for events, which it wakes.
class DebouncedWatcher {
public:
    using Handler = std::function<void(const WatchBatch&)>;

    // `threaded` false: no thread runs; the owner calls step() (tests drive time this way).
    static Result<std::unique_ptr<DebouncedWatcher>> create(std::chrono::milliseconds delay, Handler handler,
                                                            std::shared_ptr<const WatchClock> clock,
                                                            bool threaded = true);
    ~DebouncedWatcher();
    DebouncedWatcher(const DebouncedWatcher&) = delete;
    DebouncedWatcher& operator=(const DebouncedWatcher&) = delete;

    Status watch(const std::filesystem::path& path, bool recursive);
    // Reads pending changes with the time `now` and delivers what is due then.
    void step(WatchTime now);

    struct Inner;

private:
    explicit DebouncedWatcher(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}
    std::shared_ptr<Inner> inner_;
};

}  // namespace qm
