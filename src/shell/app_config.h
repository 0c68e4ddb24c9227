// The application's fixed configuration: names, version, window settings.
// Compile-time constants only.
#pragma once

#include "common/app_paths.h"  // kAppIdentifier

namespace qm {

inline constexpr const char* kProductName = "Quillmere";
inline constexpr const char* kAppVersion = "2.5.0+VA26.3";

// The page's Content-Security-Policy, sent with every page file on either channel: the page's
// own files only, nothing inline, no plugins, no frames.
inline constexpr const char* kPageCsp =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

struct WindowConfig {
    const char* label = "main";
    const char* page = "index.html";
    const char* title = "Quillmere";
    int width = 1400;
    int height = 900;
    int min_width = 900;
    int min_height = 600;
};
inline constexpr WindowConfig kMainWindow{};

}  // namespace qm
