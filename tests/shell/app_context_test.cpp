/*
 * Checks the shell's start-up path. build_app_context decodes the embedded asset table into one
 * context holding the version, the window title and the decoded pages, and a single undecodable
 * asset fails the whole context. parse_launch_options and command_line_answer divide a command
 * line between starting a run and giving a one-off answer. The last test requires that a line
 * which gets no answer is also refused as a run, so no input falls between the two.
 */
#include "shell/app_context.h"

#include <gtest/gtest.h>

#include "shell/command_line.h"

namespace qm {
namespace {

TEST(AppContext, DecodesTheEmbeddedPage) {
    auto ctx = build_app_context(embedded_assets());
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    EXPECT_EQ(ctx->version, "2.5.0+VA26.3");
    EXPECT_EQ(ctx->window.title, std::string("Quillmere"));
    EXPECT_EQ(ctx->assets.at("index.html").body, "<h1>Quillmere</h1>");
}

TEST(AppContext, DamagedAssetFailsTheContext) {
    const unsigned char junk[] = {0xff, 0x00, 0x13};
    // A single asset whose bytes do not decode; the error names it by its path, not by its
    // position in the table.
    const EmbeddedAsset bad[] = {{"index.html", "text/html", junk, sizeof(junk), 10}};
    auto ctx = build_app_context({bad, 1});
    ASSERT_FALSE(ctx.ok());
    EXPECT_EQ(ctx.error(), "embedded asset index.html is damaged");
}

TEST(LaunchOptions, ReadsServePortAndLevelDat) {
    auto o = parse_launch_options({"--serve", "--port=8123", "--level-dat=/w/level.dat"});
    ASSERT_TRUE(o.ok());
    EXPECT_TRUE(o->serve);
    EXPECT_EQ(o->port, 8123);
    EXPECT_EQ(o->level_dat, "/w/level.dat");
    auto none = parse_launch_options({});
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->serve);
    EXPECT_FALSE(none->level_dat.has_value());
    // Each of these is refused: 70000 is above the largest TCP port, 65535; also a non-number, a
    // negative value, an empty value, --port with no '=', an unknown flag and a bare word.
    for (const char* bad : {"--port=70000", "--port=abc", "--port=-1", "--port=", "--other", "--port", "world"}) {
        EXPECT_FALSE(parse_launch_options({bad}).ok()) << bad;
    }
}

TEST(LaunchOptions, VersionAndHelpStandAlone) {
    struct Case {
        std::vector<std::string> args;
        bool answered;
    };
    const Case cases[] = {
        {{"--version"}, true},
        {{"--help"}, true},
        {{"--version", "extra"}, false},
        {{"--help", "--serve"}, false},
        {{"--serve", "--version"}, false},
    };
    for (const Case& c : cases) {
        // Joins the first two arguments for the failure message, since every case has one or two.
        const std::string line = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(command_line_answer(c.args).has_value(), c.answered) << line;
        // What is not answered must not start a run either.
        if (!c.answered) {
            // Such a line would start nothing: --version or --help is only answered when it is the
            // sole argument, and parse_launch_options refuses it among other arguments.
            EXPECT_FALSE(parse_launch_options(c.args).ok()) << line;
        }
    }
    EXPECT_NE(command_line_answer({"--version"})->find("2.5.0+VA26.3"), std::string::npos);
}

}  // namespace
}  // namespace qm
