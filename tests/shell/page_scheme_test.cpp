#include "shell/page_scheme.h"

#include <gtest/gtest.h>

#include "../support/temp_dir.h"
#include "page_asset_support.h"
#include "shell/app_context.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::encode_uri_component;

// Answers the first header whose name matches exactly, case included, or an empty string when
// there is none, so an empty result stands for a missing header.
std::string header(const PageResponse& r, const std::string& name) {
    for (const auto& [k, v] : r.headers) {
        if (k == name) return v;
    }
    return {};
}

class PageSchemeTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    AppContext app;

    void SetUp() override {
        app.product_name = "Quillmere";
        app.version = "2.5.0+VA26.3";
        app.window = kMainWindow;
        app.assets["index.html"] = {"text/html; charset=utf-8", "<h1>page</h1>"};
        app.assets["assets/index-1a.js"] = {"text/javascript", "run()"};
        app.cache_dir = tmp / "cache";
        // The tile's name holds a space, so its asset URI carries %20 and the route must decode
        // it.
        test::write_asset_cache(app.cache_dir, app.cache_dir / "tile-cache" / "0 0.png", "PNG", tmp / "secret.txt",
                                "secret");
    }

    // The whole path is encoded, slashes too: /t/cache/tile-cache/0 0.png becomes
    // %2Ft%2Fcache%2Ftile-cache%2F0%200.png. The query is appended raw.
    std::string asset(const fs::path& p, const std::string& query = "") {
        return "qm://app/asset/" + encode_uri_component(p.string()) + query;
    }
};

TEST_F(PageSchemeTest, ServesThePageItsFilesAndTheVersion) {
    const struct {
        std::string uri;
        int status;
        std::string mime;
        std::string body;
    } cases[] = {
        {"qm://app/", 200, "text/html; charset=utf-8", "<h1>page</h1>"},
        {"qm://app/index.html", 200, "text/html; charset=utf-8", "<h1>page</h1>"},
        {"qm://app/index.html?x=1#top", 200, "text/html; charset=utf-8", "<h1>page</h1>"},
        {"qm://app/assets/index-1a.js", 200, "text/javascript", "run()"},
        {"qm://app/version", 200, "application/json", R"({"name":"Quillmere","version":"2.5.0+VA26.3"})"},
        {"qm://app/assets/missing.js", 404, "text/plain", "not found"},
        {"qm://other/index.html", 404, "text/plain", "not found"},
        {"https://example.com/index.html", 404, "text/plain", "not found"},
    };
    // Every answer, a 404 included, must carry the CSP and nosniff headers.
    for (const auto& c : cases) {
        PageResponse r = answer_page_request(app, c.uri);
        EXPECT_EQ(r.status, c.status) << c.uri;
        EXPECT_EQ(r.mime, c.mime) << c.uri;
        EXPECT_EQ(r.body, c.body) << c.uri;
        EXPECT_EQ(header(r, "Content-Security-Policy"), kPageCsp) << c.uri;
        EXPECT_EQ(header(r, "X-Content-Type-Options"), "nosniff") << c.uri;
    }
}

TEST_F(PageSchemeTest, AssetPathServesOnlyCacheFilesWithTheCorsHeader) {
    const fs::path tile = app.cache_dir / "tile-cache" / "0 0.png";
    // The same tile with and without a cache-busting query: the query must not change the lookup.
    for (const std::string& query : {std::string(), std::string("?v=1712345678")}) {
        PageResponse ok = answer_page_request(app, asset(tile, query));
        EXPECT_EQ(ok.status, 200) << query;
        EXPECT_EQ(ok.body, "PNG");
        EXPECT_EQ(ok.mime, "image/png");
        EXPECT_EQ(header(ok, "Access-Control-Allow-Origin"), "qm://app");
    }
    const struct {
        std::string uri;
        int status;
    } refused[] = {
        {asset(tmp / "secret.txt"), 403},
        {asset(app.cache_dir / ".." / "secret.txt", "?v=2"), 403},
        {"qm://app/asset/" + encode_uri_component(app.cache_dir.string()) + "/../secret.txt", 403},  // unencoded "../"
        {asset(app.cache_dir / "tile-cache" / "link.png"), 403},
        {asset(app.cache_dir / "tile-cache" / "nope.png"), 404},
        {"qm://app/asset/", 404},
        {"qm://app/asset/%00", 404},
    };
    // A path leading outside the cache, by "..", raw or encoded, or by the link, gets 403. A
    // missing or empty name gets 404. None may leak the secret or carry the CORS header.
    for (const auto& c : refused) {
        PageResponse r = answer_page_request(app, c.uri);
        EXPECT_EQ(r.status, c.status) << c.uri;
        EXPECT_NE(r.body, "secret") << c.uri;
        EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "") << c.uri;
    }
}

TEST(PercentDecode, DecodesEscapesAndKeepsMalformedOnes) {
    EXPECT_EQ(percent_decode("%2Fhome%2Fa%20b.png"), "/home/a b.png");
    EXPECT_EQ(percent_decode("%e2%82%ac"), "\xE2\x82\xAC");
    EXPECT_EQ(percent_decode("100%"), "100%");
    // An escape missing its two hex digits, at the end or with non-hex ones, is kept as written.
    EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
}

}  // namespace
}  // namespace qm
