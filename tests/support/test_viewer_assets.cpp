// A small stand-in for the viewer files of exported sites, for tests that link the shell.
#include <string_view>

#include "shell/static_site_viewer_assets.h"

namespace {
const unsigned char kViewerIndex[] = "<!doctype html><title>Quillmere</title>";
const qm::ViewerAssetFile kFiles[] = {{"index.html", {kViewerIndex, sizeof(kViewerIndex) - 1}}};
const std::string_view kOrder[] = {"index.html"};
}  // namespace

qm::ViewerAssets qm::static_site_viewer_assets() { return {kFiles, kOrder}; }
