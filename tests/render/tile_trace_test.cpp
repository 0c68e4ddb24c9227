#include "render/tile_trace.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace qm {
namespace {

// The trace switch is computed once per process, so each case runs this test program again
// in a new process whose only test is TileTraceChild.Writes, with the variable set or not.
int run_child(const char* trace_value, const char* mode) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (trace_value) {
            ::setenv("QUILLMERE_TILE_TRACE", trace_value, 1);
        } else {
            ::unsetenv("QUILLMERE_TILE_TRACE");
        }
        ::setenv("QM_TRACE_CHILD", mode, 1);
        // a sharded run's shard variables would filter the child's one test away
        ::unsetenv("GTEST_TOTAL_SHARDS");
        ::unsetenv("GTEST_SHARD_INDEX");
        ::execl("/proc/self/exe", "unit_tests", "--gtest_filter=TileTraceChild.Writes", "--gtest_brief=1",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TileTraceChild, Writes) {
    const char* mode = std::getenv("QM_TRACE_CHILD");
    if (!mode) GTEST_SKIP() << "runs only as a child of TileTrace";
    if (std::string(mode) == "two-threads") {
        std::thread a([] { tile_trace("render z=4 tile=0,0 torn=0/64 data_mtime=5"); });
        std::thread b([] { tile_trace("two\nlines"); });
        a.join();
        b.join();
    } else {
        tile_trace(mode);
    }
}

std::string read_all(const char* path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(TileTrace, OffWithoutTheVariableOnWithAnyValueEmptiedPerRun) {
    struct stat st {};
    if (::lstat(kTileTracePath, &st) == 0 && st.st_uid != ::geteuid()) {
        GTEST_SKIP() << kTileTracePath << " belongs to another user";
    }
    {
        std::ofstream(kTileTracePath) << "an earlier run\n";
    }
    ASSERT_EQ(run_child(nullptr, "never"), 0);
    EXPECT_EQ(read_all(kTileTracePath), "an earlier run\n");

    ASSERT_EQ(run_child("0", "two-threads"), 0);
    const std::string log = read_all(kTileTracePath);
    EXPECT_EQ(log.find("an earlier run"), std::string::npos);
    std::istringstream lines(log);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        if (line == "lines") continue;  // the second half of "two\nlines"
        const auto space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        EXPECT_GT(std::stoll(line.substr(0, space)), 1600000000000LL) << line;
        const std::string text = line.substr(space + 1);
        EXPECT_TRUE(text == "render z=4 tile=0,0 torn=0/64 data_mtime=5" || text == "two") << text;
    }
    EXPECT_EQ(count, 3);
    // a file the trace creates is private
    ::unlink(kTileTracePath);
    ASSERT_EQ(run_child("x", "one"), 0);
    ASSERT_EQ(::lstat(kTileTracePath, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::unlink(kTileTracePath);
}

}  // namespace
}  // namespace qm
