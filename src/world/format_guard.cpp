/*
 * Keeps one process-wide registry: the set of reported keys and the log path behind one mutex.
 * warn_format_change claims a key under the lock, then writes a timestamped log line and a stderr
 * line outside it. A key counts as reported before either write, so a failed write is never
 * retried.
 */
#include "world/format_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>

namespace qm {

namespace {

struct Registry {
    std::mutex mutex;
    std::set<std::string, std::less<>> keys;
    std::string log_path = kFormatWarningsLogPath;
};

Registry& registry() {
    // Function-local static, so initialisation on first use is thread-safe.
    static Registry r;
    return r;
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write advances past the bytes written and loops for the rest.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool append_log_line(const std::string& path, std::string_view line) {
    // O_NOFOLLOW: another local user must not be able to point the shared
    // /tmp name at one of our files through a symbolic link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = write_all(fd, line);
    ::close(fd);
    return ok;
}

void set_format_warnings_log_path(std::string path) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.log_path = std::move(path);
}

bool format_warning_reported(std::string_view key) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.keys.find(key) != r.keys.end();
}

void warn_format_change(std::string_view key, std::string_view detail) {
    Registry& r = registry();
    std::string path;
    {
        std::lock_guard lock(r.mutex);
        if (r.keys.find(key) != r.keys.end()) return;
        // Claiming the key inside the lock lets exactly one of several concurrent callers write.
        r.keys.emplace(key);
        // The path is copied while locked, since set_format_warnings_log_path may change it.
        path = r.log_path;
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    // A clock before the epoch is logged as 0.
    if (ms < 0) ms = 0;

    std::string line;
    line.push_back('[');
    line.append(std::to_string(ms)).append("] ").append(key).append(": ").append(detail).push_back('\n');
    append_log_line(path, line);

    std::string err = "quillmere: possible NBT format change \xE2\x80\x94 ";
    err.append(key).append(": ").append(detail).push_back('\n');
    write_all(STDERR_FILENO, err);
}

}  // namespace qm
