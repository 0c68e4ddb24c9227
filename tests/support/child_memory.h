// Runs work in a forked child whose address space is capped, and answers the child's peak
// resident memory: for tests where memory is the point.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace qm::test {

// The child's peak resident memory in MiB, or -1 when `work` did not answer true (an
// allocation beyond the cap fails there). The cap is what the child holds at the fork plus
// `headroom_mib`.
template <class Work>
long child_peak_mib(Work work, long headroom_mib = 1024) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        std::ifstream statm("/proc/self/statm");
        long pages = 0;
        statm >> pages;
        const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                           (static_cast<rlim_t>(headroom_mib) << 20);
        limit.rlim_cur = cap;
        ::setrlimit(RLIMIT_AS, &limit);
        bool ok = false;
        try {
            ok = work();
        } catch (...) {
            ok = false;
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss / 1024;
}

}  // namespace qm::test
