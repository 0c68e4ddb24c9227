/*
 * Tests for the window channel helpers: parsing incoming command messages, writing replies as
 * ok/value or ok/error records, building event scripts that call a page hook, deciding which links
 * go to the system, pulling local paths from dropped URI lists, and pairing each drop with its
 * data. Each test compares against exact strings or values, so any change to these helpers' output
 * format must be mirrored here.
 */
#include "shell/window_channel.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using nlohmann::json;

TEST(WindowMessages, CommandAndArgumentsAreReadFromTheMessage) {
    // A missing or null "args" becomes an empty object, while any other JSON value, even an array,
    // is passed through unchanged.
    const struct {
        std::string text;
        std::string command;
        json args;
    } ok[] = {
        {R"({"command":"is_slime_chunk","args":{"seedLow":-1,"cx":2}})", "is_slime_chunk", {{"seedLow", -1}, {"cx", 2}}},
        {R"({"command":"get_auto_load_data"})", "get_auto_load_data", json::object()},
        {R"({"command":"list_regions","args":null})", "list_regions", json::object()},
        {R"({"command":"list_regions","args":[1]})", "list_regions", json::array({1})},
    };
    for (const auto& c : ok) {
        auto call = parse_window_message(c.text);
        ASSERT_TRUE(call) << c.text;
        EXPECT_EQ(call->command, c.command);
        EXPECT_EQ(call->args.json, c.args);
        // Messages parsed from text never carry a byte payload.
        EXPECT_FALSE(call->args.bytes_payload);
    }
    // Rejected inputs are empty text, non-JSON text, top-level values that are not objects, a
    // missing "command" and a non-string "command".
    for (const char* bad : {"", "not json", "[]", "\"is_slime_chunk\"", R"({"args":{}})", R"({"command":7})"}) {
        EXPECT_FALSE(parse_window_message(bad)) << bad;
    }
}

TEST(WindowMessages, ReplyRecordsKeepNullErrorsAndSurviveBadText) {
    EXPECT_EQ(reply_record(Reply::value(Json::array({1, 2}))), R"({"ok":true,"value":[1,2]})");
    EXPECT_EQ(reply_record(Reply::value(Json(nullptr))), R"({"ok":true,"value":null})");
    EXPECT_EQ(reply_record(Reply::error("Command x not found")), R"({"ok":false,"error":"Command x not found"})");
    // An error built from a JSON null keeps the null instead of turning it into a string.
    EXPECT_EQ(reply_record(Reply::error_value(Json(nullptr))), R"({"ok":false,"error":null})");
    // An invalid UTF-8 byte in the error text comes out as the UTF-8 replacement character, so a
    // record is still produced.
    EXPECT_EQ(reply_record(Reply::error("bad \xff byte")), "{\"ok\":false,\"error\":\"bad \xEF\xBF\xBD byte\"}");
}

// Arguments are embedded as serialised JSON, and the call runs only when the hook exists as a
// function.
TEST(WindowMessages, EventScriptsCallTheHookWithJsonArguments) {
    EXPECT_EQ(event_script("region:changed", Json{{"dimension", "overworld"}, {"regions", Json::array()}}),
              R"(typeof window.__quillmereEvent === "function" && )"
              R"(window.__quillmereEvent("region:changed", {"dimension":"overworld","regions":[]});)");
    // Text that could end a string literal stays inside the JSON string.
    EXPECT_EQ(event_script("seed:error", Json("\");alert(1);//")),
              R"(typeof window.__quillmereEvent === "function" && )"
              R"(window.__quillmereEvent("seed:error", "\");alert(1);//");)");
}

// The scheme match ignores case, and a scheme with nothing after the colon is refused. Any target
// other than _blank, including an empty one, keeps the link in the window.
TEST(WindowLinks, OnlyWebMailAndPhoneLinksWithTargetBlankOpenWithTheSystem) {
    const struct {
        const char* uri;
        const char* target;
        bool opens;
    } cases[] = {
        {"https://minecraft.wiki/w/Slime", "_blank", true},
        {"http://example.com/", "_blank", true},
        {"HTTPS://EXAMPLE.COM/", "_blank", true},
        {"mailto:someone@example.com", "_blank", true},
        {"tel:+4912345", "_blank", true},
        {"https://example.com/", "", false},
        {"https://example.com/", "_self", false},
        {"https://example.com/", "other", false},
        {"", "_blank", false},
        {"https:", "_blank", false},
        {"mailto:", "_blank", false},
        {"file:///etc/passwd", "_blank", false},
        {"javascript:alert(1)", "_blank", false},
        {"data:text/html,hi", "_blank", false},
        {"qm://app/index.html", "_blank", false},
        {"ftp://example.com/", "_blank", false},
        {"smb://server/share", "_blank", false},
    };
    for (const auto& c : cases) EXPECT_EQ(link_opens_with_system(c.uri, c.target), c.opens) << c.uri << " " << c.target;
}

TEST(WindowDrop, UriListsGiveLocalPaths) {
    // Comment lines, non-file schemes and hosts other than localhost are dropped. Percent escapes
    // are decoded, a decoded NUL drops the whole entry, and lines may end in CRLF or in LF alone.
    EXPECT_EQ(paths_from_uri_list("file:///home/me/saves/My%20World/level.dat\r\n"
                                  "# a comment\r\n"
                                  "file://localhost/tmp/a.dat\r\n"
                                  "https://example.com/level.dat\r\n"
                                  "file://server/share/level.dat\r\n"
                                  "file:///tmp/caf%C3%A9/x.txt\n"
                                  "file:///tmp/bad%00name\r\n"),
              (std::vector<std::string>{"/home/me/saves/My World/level.dat", "/tmp/a.dat", "/tmp/caf\xC3\xA9/x.txt"}));
    // Empty input yields no paths.
    EXPECT_TRUE(paths_from_uri_list("").empty());
}

TEST(WindowDrop, EachDropReportsItsPathsOnceWhicheverArrivesFirst) {
    int drag1 = 0, drag2 = 0;
    const std::vector<std::string> a{"/w/level.dat"}, b{"/x/level.dat", "/x/y.txt"};

    // data returns the paths only when its drag was already dropped, and dropped returns them only
    // when data for that drag already arrived. After either call reports the paths, later calls
    // for that drag return nothing.
    DropTracker t;
    // Data during the drag's motion, then the drop.
    EXPECT_FALSE(t.data(&drag1, a));
    EXPECT_FALSE(t.data(&drag1, a));
    EXPECT_EQ(t.dropped(&drag1), a);
    // The drop before its data; stale data of another drag is not used.
    EXPECT_FALSE(t.data(&drag1, a));
    EXPECT_FALSE(t.dropped(&drag2));
    // The waiting drop makes this data call report at once, and the repeat below gets nothing.
    EXPECT_EQ(t.data(&drag2, b), b);
    EXPECT_FALSE(t.data(&drag2, b));
}

}  // namespace
}  // namespace qm
