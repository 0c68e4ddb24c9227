// The page's own URL scheme inside the desktop window: qm://app/<path> serves the embedded page
// files, the program's version, and files below the application cache folder, with the same
// paths the loopback transport uses:
// Free functions over read-only assets; safe to call from any thread.
//
//   qm://app/  or  qm://app/index.html   the page
//   qm://app/<asset>                     the page's other files
//   qm://app/version                     {"name", "version"}
//   qm://app/asset/<encoded path>        a file below the application cache folder ("?v=..." ignored)
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

struct AppContext;

inline constexpr const char* kPageScheme = "qm";
inline constexpr const char* kPageOrigin = "qm://app";

struct PageResponse {
    int status = 200;
    std::string reason = "OK";
    std::string mime;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The address of a page file, "qm://app/index.html".
std::string page_url(std::string_view page);

// Whether `uri` lies on the page's own origin (navigation inside the window stays there).
bool is_page_url(std::string_view uri);

// Answers one request of the page scheme. Never fails: unknown paths get 404, files outside the
// cache folder 403.
PageResponse answer_page_request(const AppContext& app, std::string_view uri);

// Decodes %XX escapes; a malformed escape is kept as it stands.
std::string percent_decode(std::string_view text);

}  // namespace qm
