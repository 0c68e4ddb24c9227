// The stop signals in a child process each (they are installed once per process): a stop
// removes the temporary files still on their way, and a write past the file-size limit fails
// with its error instead of ending the program.
#include "shell/stop_signals.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/temp_dir.h"
#include "common/file_io.h"

namespace qm {
namespace stop_signals_test {

namespace fs = std::filesystem;

// Runs `body` in a child process; answers its wait status.
int in_child(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = -1;
    if (child > 0) ::waitpid(child, &status, 0);
    return status;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    return out;
}

TEST(StopSignals, AStopSignalRemovesTheTemporaryFilesOfUnfinishedWrites) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        test::TempDir dir;
        const int status = in_child([&] {
            install_stop_signals(std::chrono::milliseconds(100));
            auto file = PendingFile::create(dir / "map.tiff");
            if (!file || !file->write(std::vector<uint8_t>(1 << 16, 1))) return 3;
            // Left open as a running export leaves it; the stop ends the process.
            std::raise(signal);
            std::this_thread::sleep_for(std::chrono::seconds(30));
            return 4;
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << signal << ", wait status " << status;
        EXPECT_TRUE(names_in(dir.path()).empty()) << "signal " << signal << ": " << names_in(dir.path()).front();
    }
}

TEST(StopSignals, AWritePastTheFileSizeLimitReportsItsErrorInsteadOfEndingTheProgram) {
    test::TempDir dir;
    const int status = in_child([&] {
        install_stop_signals();
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 8192;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto file = PendingFile::create(dir / "big.bin");
        if (!file) return 3;
        const Status st = file->write(std::vector<uint8_t>(1 << 16, 1));
        return !st && st.error().rfind("File too large", 0) == 0 ? 0 : 5;
    });
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(names_in(dir.path()).empty());  // the failed write removed its file
}

}  // namespace stop_signals_test
}  // namespace qm
