// The viewer files that an exported site gets: the page's static build, compiled into the
// program with their exact bytes by the generated table that the program links (tests link a
// small stand-in). The shell hands this table to the site export, which writes it with
// `write_viewer_assets`. Read-only data; safe to read from any thread.
#pragma once

#include "exports/static_site_assets.h"

namespace qm {

// Defined by the generated table of the static build.
ViewerAssets static_site_viewer_assets();

}  // namespace qm
