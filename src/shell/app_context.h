// The application context: configuration, the page's permission table and the decoded
// page assets, built once at start-up before any command can arrive.
// Built once on its own thread and read-only afterwards; safe to read from any thread.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/result.h"
#include "shell/app_config.h"
#include "shell/embedded_assets.h"

namespace qm {

struct PageAsset {
    std::string mime;
    std::string body;
};

struct Permission {
    std::string area;
    std::vector<std::string> granted;
};

struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    WindowConfig window;
    std::vector<Permission> permissions;
    std::map<std::string, PageAsset, std::less<>> assets;  // by path, "index.html"
    std::filesystem::path cache_dir;                       // the asset protocol's scope
};

// Decodes the table's Brotli streams; a damaged stream fails the whole context.
Result<AppContext> build_app_context(EmbeddedAssetTable table);

// The same, run on a thread of its own with an 8 MiB stack (the decoding is recursive
// inside the decoder and the caller's stack may be small). Ends the process on failure:
// "unable to create thread with 8MiB stack" when the thread cannot start, exit code 101
// when building the context fails.
AppContext build_app_context_on_large_stack(EmbeddedAssetTable table);

}  // namespace qm
