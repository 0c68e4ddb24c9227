// The inotify instances this process holds, for tests of watches that must give theirs back.
#pragma once

#include <filesystem>
#include <system_error>

namespace qm::test {

// How many of the process's open files are inotify instances (read from /proc/self/fd).
inline int held_inotify_instances() {
    namespace fs = std::filesystem;
    int n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code link_ec;
        if (fs::read_symlink(it->path(), link_ec) == "anon_inode:inotify") ++n;
    }
    return n;
}

}  // namespace qm::test
