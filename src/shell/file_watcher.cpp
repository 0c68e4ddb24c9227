#include "shell/file_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

namespace qm {

namespace fs = std::filesystem;

namespace {

class SteadyClock final : public WatchClock {
public:
    WatchTime now() const override { return std::chrono::steady_clock::now(); }
};

constexpr uint32_t kDirMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                              IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::string errno_text(int err) { return std::strerror(err); }

}  // namespace

std::shared_ptr<const WatchClock> steady_watch_clock() {
    static const auto clock = std::make_shared<SteadyClock>();
    return clock;
}

// ---- Debouncer ----

void Debouncer::touch(const std::string& path, WatchTime now) { first_.try_emplace(path, now); }

void Debouncer::touch_overflow(WatchTime now) {
    if (!overflow_since_) overflow_since_ = now;
}

WatchBatch Debouncer::take_due(WatchTime now) {
    WatchBatch batch;
    for (auto it = first_.begin(); it != first_.end();) {
        if (it->second + delay_ <= now) {
            batch.paths.push_back(it->first);
            it = first_.erase(it);
        } else {
            ++it;
        }
    }
    if (overflow_since_ && *overflow_since_ + delay_ <= now) {
        batch.overflow = true;
        overflow_since_.reset();
    }
    return batch;
}

std::optional<WatchTime> Debouncer::next_due() const {
    std::optional<WatchTime> due;
    for (const auto& [path, first] : first_) {
        if (!due || first + delay_ < *due) due = first + delay_;
    }
    if (overflow_since_ && (!due || *overflow_since_ + delay_ < *due)) due = *overflow_since_ + delay_;
    return due;
}

// ---- InotifyWatcher ----

Result<std::unique_ptr<InotifyWatcher>> InotifyWatcher::create() {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return fail("cannot start watching files: " + errno_text(errno));
    return std::unique_ptr<InotifyWatcher>(new InotifyWatcher(fd));
}

InotifyWatcher::~InotifyWatcher() {
    if (fd_ >= 0) ::close(fd_);
}

Status InotifyWatcher::add_dir(const fs::path& dir, bool whole, bool recursive, const std::string& file,
                               bool root) {
    int wd = inotify_add_watch(fd_, dir.c_str(), kDirMask);
    if (wd < 0) return fail("cannot watch " + dir.string() + ": " + errno_text(errno));
    Dir& d = dirs_[wd];
    if (d.path.empty()) d.path = dir;
    d.whole = d.whole || whole;
    d.recursive = d.recursive || recursive;
    d.root = d.root || root;
    if (!file.empty()) d.files.insert(file);
    return ok_status();
}

Status InotifyWatcher::add(const fs::path& path, bool recursive) {
    std::error_code ec;
    auto st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return fail("cannot watch " + path.string() + ": No such file or directory");
    if (fs::is_directory(st)) {
        if (auto s = add_dir(path, true, recursive, "", true); !s) return s;
        if (recursive) {
            for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                std::error_code dec;
                if (it->is_directory(dec) && !it->is_symlink(dec)) (void)add_dir(it->path(), true, true, "");
            }
        }
        return ok_status();
    }
    // A file: its parent folder, reporting only this name.
    fs::path parent = path.parent_path();
    if (parent.empty()) parent = ".";
    return add_dir(parent, false, false, path.filename().string(), true);
}

void InotifyWatcher::add_new_tree(const fs::path& dir, std::vector<std::string>& out) {
    if (!add_dir(dir, true, true, "")) return;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        out.push_back(it->path().string());
        std::error_code dec;
        if (it->is_directory(dec) && !it->is_symlink(dec)) add_new_tree(it->path(), out);
    }
}

WatchEvents InotifyWatcher::read(int timeout_ms) {
    WatchEvents out;
    if (timeout_ms != 0) {
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, timeout_ms);
        if (r <= 0) return out;
    }
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) out.error = "reading file changes failed: " + errno_text(errno);
            break;
        }
        if (n == 0) break;
        for (char* p = buf; p < buf + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(p);
            p += sizeof(inotify_event) + ev->len;
            if (ev->mask & IN_Q_OVERFLOW) {
                out.overflow = true;
                continue;
            }
            auto it = dirs_.find(ev->wd);
            if (it == dirs_.end()) continue;
            if (ev->mask & IN_IGNORED) {
                dirs_.erase(it);
                continue;
            }
            const Dir& d = it->second;
            if (ev->len == 0) {
                // The folder itself. Below a watched folder its entries report; a watched folder
                // moved away reports nothing inside it, so it reports itself.
                if (d.root && (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF))) out.paths.push_back(d.path.string());
                continue;
            }
            std::string name(ev->name);
            if (!d.whole && !d.files.count(name)) continue;
            fs::path full = d.path / name;
            out.paths.push_back(full.string());
            if (d.recursive && (ev->mask & IN_ISDIR) && (ev->mask & (IN_CREATE | IN_MOVED_TO))) {
                add_new_tree(full, out.paths);
            }
        }
    }
    return out;
}

// ---- DebouncedWatcher ----

// The watcher's state, shared by its owner and its thread. The owner's release closes the
// inotify instance itself (the thread never touches its number once released, as it may be
// reused by then): it wakes the thread's wait, waits only until the thread is out of it, and
// closes the files under the lock; a handler call under way may still finish afterwards.
struct DebouncedWatcher::Inner {
    std::unique_ptr<InotifyWatcher> watcher;  // null once released
    int wake_fd = -1;                         // threaded: wakes the thread's wait on a release
    Debouncer debouncer;
    Handler handler;
    std::shared_ptr<const WatchClock> clock;
    std::mutex mutex;  // watcher, wake_fd, debouncer, waiting
    std::condition_variable out_of_wait;
    bool waiting = false;  // the thread waits for events on the files
    std::atomic<bool> released{false};

    Inner(std::unique_ptr<InotifyWatcher> w, std::chrono::milliseconds delay, Handler h,
          std::shared_ptr<const WatchClock> c)
        : watcher(std::move(w)), debouncer(delay), handler(std::move(h)), clock(std::move(c)) {}
    ~Inner() {
        if (wake_fd >= 0) ::close(wake_fd);
    }

    // Reads what is pending with the time `now` and delivers what is due then.
    void step(WatchTime now) {
        WatchBatch due;
        std::optional<std::string> error;
        {
            std::lock_guard lock(mutex);
            if (released) return;
            WatchEvents ev = watcher->read(0);
            for (const auto& p : ev.paths) debouncer.touch(p, now);
            if (ev.overflow) debouncer.touch_overflow(now);
            error = std::move(ev.error);
            due = debouncer.take_due(now);
        }
        if (error && !released) handler(WatchBatch{{}, false, std::move(error)});
        if ((!due.paths.empty() || due.overflow) && !released) handler(due);
    }

    // The thread: waits for events (outside the lock, so that adding watches never waits for
    // it) until something is due, then delivers, until released.
    void run() {
        for (;;) {
            pollfd p[2]{};
            int timeout_ms = 0;
            {
                std::lock_guard lock(mutex);
                if (released) return;
                p[0] = pollfd{watcher->fd(), POLLIN, 0};
                p[1] = pollfd{wake_fd, POLLIN, 0};
                timeout_ms = wait_ms();
                waiting = true;
            }
            (void)::poll(p, 2, timeout_ms);
            {
                std::lock_guard lock(mutex);
                waiting = false;
            }
            out_of_wait.notify_all();
            step(clock->now());
        }
    }

    // How long the thread may wait for events before something is due. Needs the lock.
    int wait_ms() const {
        auto due = debouncer.next_due();
        constexpr int kMax = 1000;
        if (!due) return kMax;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - clock->now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, kMax));
    }

    // Ends the watches and closes the files once the thread is out of its wait.
    void release() {
        std::unique_lock lock(mutex);
        released = true;
        if (wake_fd >= 0) {
            const std::uint64_t one = 1;
            (void)!::write(wake_fd, &one, sizeof one);
        }
        out_of_wait.wait(lock, [&] { return !waiting; });
        watcher.reset();
        if (wake_fd >= 0) ::close(wake_fd);
        wake_fd = -1;
    }
};

Result<std::unique_ptr<DebouncedWatcher>> DebouncedWatcher::create(std::chrono::milliseconds delay, Handler handler,
                                                                   std::shared_ptr<const WatchClock> clock,
                                                                   bool threaded) {
    auto w = InotifyWatcher::create();
    if (!w) return fail(w.error());
    auto inner = std::make_shared<Inner>(std::move(w.value()), delay, std::move(handler), std::move(clock));
    if (threaded) {
        inner->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (inner->wake_fd < 0) return fail("cannot start watching files: " + errno_text(errno));
        std::thread([inner] { inner->run(); }).detach();
    }
    return std::unique_ptr<DebouncedWatcher>(new DebouncedWatcher(std::move(inner)));
}

DebouncedWatcher::~DebouncedWatcher() {
    // The thread holds its own reference to the state and ends by itself once woken.
    inner_->release();
}

Status DebouncedWatcher::watch(const fs::path& path, bool recursive) {
    std::lock_guard lock(inner_->mutex);
    return inner_->watcher->add(path, recursive);
}

void DebouncedWatcher::step(WatchTime now) { inner_->step(now); }

}  // namespace qm
