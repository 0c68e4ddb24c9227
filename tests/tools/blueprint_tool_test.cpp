/*
 * Runs the blueprint tool with an arbitrary argument and checks that it exits with status 1 and
 * writes nothing to standard output, printing only its fixed notice to standard error, even when
 * standard error is closed.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "../support/temp_dir.h"

namespace {

struct ToolRun {
    int status;
    std::string out, err;
};

ToolRun run_tool(const std::string& redirections) {
    qm::test::TempDir tmp;
    const std::string out = (tmp / "out").string(), err = (tmp / "err").string();
    // With no redirections given, standard error goes to the err file. Otherwise the caller's
    // redirection replaces it, the err file is never created, and err reads as empty.
    const std::string cmd = std::string("'") + QM_BLUEPRINT_TOOL + "' --anything 42 >'" + out + "' " + redirections +
                            (redirections.empty() ? "2>'" + err + "'" : "");
    int raw = std::system(cmd.c_str());
    auto slurp = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // A tool that did not exit normally, for example one killed by a signal, reports status -1.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

TEST(BlueprintTool, PrintsItsNoticeOnceAndExitsWithOne) {
    ToolRun r = run_tool("");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "blueprint_tool: not available in release builds (structure_copy is dev-only)\n");
    EXPECT_EQ(r.out, "");
}

TEST(BlueprintTool, ClosedStandardErrorStillExitsWithOne) {
    // 2>&- closes descriptor 2, so the notice has nowhere to go, yet the exit status must still be
    // 1.
    ToolRun r = run_tool("2>&-");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

}  // namespace
