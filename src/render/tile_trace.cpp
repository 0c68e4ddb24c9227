/*
 * Writes optional tile trace lines to a log file owned by the current user. The on/off switch is
 * read from the environment once, at the first call, and the log is opened lazily at the first
 * traced line, so a run without tracing never touches the file. Each line is stamped with
 * wall-clock milliseconds and written under one mutex.
 */
#include "render/tile_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>

#include "common/utf8.h"

namespace qm {

namespace {

bool compute_switch() {
    const char* value = std::getenv("QUILLMERE_TILE_TRACE");
    if (!value) return false;
    const std::string_view bytes(value);
    return sanitize_utf8(bytes) == bytes;  // a value that is not valid text leaves tracing off
}

bool trace_switch() {
    static const bool on = compute_switch();
    return on;
}

struct TraceFile {
    std::mutex mutex;
    // A -1 from any failed check turns every later line into a no-op.
    int fd = detail::open_trace_file(kTileTracePath);  // never retried, never closed
};

TraceFile& trace_file() {
    static TraceFile file;
    return file;
}

}  // namespace

int detail::open_trace_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    // The type, owner and truncation checks run on the descriptor itself, so they judge the very
    // file that was opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool tile_trace_enabled() { return trace_switch(); }

void tile_trace(std::string_view text) {
    if (!trace_switch()) return;
    TraceFile& file = trace_file();
    if (file.fd < 0) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // A clock reading before the epoch is printed as 0.
    std::string line = std::to_string(ms > 0 ? ms : 0);
    line += ' ';
    line += text;
    line += '\n';
    std::lock_guard lock(file.mutex);
    [[maybe_unused]] const ssize_t written = ::write(file.fd, line.data(), line.size());
}

}  // namespace qm
