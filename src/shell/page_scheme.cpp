#include "shell/page_scheme.h"

#include <fstream>
#include <iterator>

#include "common/json.h"
#include "shell/app_config.h"
#include "shell/app_context.h"
#include "shell/cache_files.h"

namespace qm {

namespace {

constexpr std::string_view kPrefix = "qm://app/";

// -1 marks a non-hex digit, which makes percent_decode keep the escape as written.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

PageResponse plain(int status, const char* reason, const char* text) {
    PageResponse r;
    r.status = status;
    r.reason = reason;
    r.mime = "text/plain";
    r.body = text;
    return r;
}

PageResponse cache_file(const AppContext& app, const std::string& requested) {
    const CacheFileLookup found = find_cache_file(app.cache_dir, requested);
    // A path that resolves outside the cache folder is refused rather than reported missing.
    if (found.status == CacheFileLookup::Status::Outside) return plain(403, "Forbidden", "forbidden");
    if (found.status != CacheFileLookup::Status::Found) return plain(404, "Not Found", "not found");
    std::ifstream in(found.real_path, std::ios::binary);
    // A file found but not openable is answered as missing.
    if (!in) return plain(404, "Not Found", "not found");
    PageResponse r;
    r.mime = cache_file_mime(found.real_path);
    // Reads the whole file into the body.
    r.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    r.headers.emplace_back("Cache-Control", "no-cache");
    // Tile images are drawn into canvases whose pixels the page reads back.
    r.headers.emplace_back("Access-Control-Allow-Origin", kPageOrigin);
    return r;
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the '%'; e.g. "a%2" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // E.g. "%2F" gives 2*16+15 = 47, a '/'.
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string page_url(std::string_view page) { return std::string(kPrefix) + std::string(page); }

// substr stops at the end of uri, so a shorter uri compares unequal.
bool is_page_url(std::string_view uri) { return uri.substr(0, kPrefix.size()) == kPrefix; }

PageResponse answer_page_request(const AppContext& app, std::string_view uri) {
    PageResponse r;
    if (!is_page_url(uri)) {
        r = plain(404, "Not Found", "not found");
    } else {
        std::string_view path = uri.substr(kPrefix.size());
        // With no '?' or '#', find_first_of gives npos and the whole path stays.
        path = path.substr(0, path.find_first_of("?#"));
        // The bare prefix serves the window's configured page.
        if (path.empty()) path = app.window.page;
        if (path == "version") {
            Json v = Json::object();
            v["name"] = app.product_name;
            v["version"] = app.version;
            r.mime = "application/json";
            r.body = v.dump();
            r.headers.emplace_back("Cache-Control", "no-store");
        } else if (path.substr(0, 6) == "asset/") {
            // Decoded only after the "asset/" prefix is matched, so an encoded '/' cannot change
            // the route.
            r = cache_file(app, percent_decode(path.substr(6)));
        } else if (auto it = app.assets.find(percent_decode(path)); it != app.assets.end()) {
            r.mime = it->second.mime;
            r.body = it->second.body;
        } else {
            r = plain(404, "Not Found", "not found");
        }
    }
    r.headers.emplace_back("Content-Security-Policy", kPageCsp);
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return r;
}

}  // namespace qm
