#include "shell/stop_signals.h"

#include "common/temp_file_registry.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace qm {

namespace {

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_signalled = 0;

std::mutex& request_mutex() {
    static std::mutex m;
    return m;
}
std::function<void()>& stop_request() {
    static std::function<void()> request;
    return request;
}

// Only async-signal-safe calls here: the first signal wakes the stop thread, a second one
// ends the process at once, without its temporary files.
extern "C" void on_stop_signal(int) {
    if (g_signalled) {
        remove_listed_temp_files();
        _exit(0);
    }
    g_signalled = 1;
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

extern "C" void on_file_size_signal(int) {}

void remove_listed_temp_files_at_exit() { remove_listed_temp_files(); }

void serve_stop(std::chrono::milliseconds grace) {
    char byte = 0;
    while (::read(g_pipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    // A half-written export or cache file is of no use to anyone: away with it first, in case
    // what follows hangs.
    remove_listed_temp_files();
    std::function<void()> request;
    {
        std::lock_guard lock(request_mutex());
        request = stop_request();
    }
    // The request may itself wait on something that hangs; the deadline below does not.
    if (request) std::thread([request] { request(); }).detach();
    std::this_thread::sleep_for(grace);
    remove_listed_temp_files();  // begun during the grace period
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

}  // namespace

void install_stop_signals(std::chrono::milliseconds grace) {
    static std::once_flag once;
    std::call_once(once, [grace] {
        if (::pipe2(g_pipe, O_CLOEXEC) != 0) return;
        std::thread([grace] { serve_stop(grace); }).detach();
        struct sigaction sa {};
        sa.sa_handler = on_stop_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, nullptr);
        ::sigaction(SIGINT, &sa, nullptr);
        ::sigaction(SIGHUP, &sa, nullptr);
        // A write past the file-size limit then fails with EFBIG, which the writer reports,
        // instead of ending the process. A handler rather than SIG_IGN: children started later
        // get the default back.
        struct sigaction size_sa {};
        size_sa.sa_handler = on_file_size_signal;
        sigemptyset(&size_sa.sa_mask);
        size_sa.sa_flags = SA_RESTART;
        ::sigaction(SIGXFSZ, &size_sa, nullptr);
        // A program that leaves the normal way after a stop leaves no temporary file either.
        std::atexit(remove_listed_temp_files_at_exit);
    });
}

void set_stop_request(std::function<void()> request) {
    std::lock_guard lock(request_mutex());
    stop_request() = std::move(request);
}

}  // namespace qm
