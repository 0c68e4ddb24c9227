#include "exports/output_paths.h"

#include <algorithm>
#include <system_error>

namespace qm {

namespace fs = std::filesystem;

fs::path resolved_path(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    if (ec) resolved = absolute;
    return resolved.lexically_normal();
}

bool lies_within(const fs::path& path, const fs::path& folder) {
    if (folder.empty()) return false;
    const fs::path inner = resolved_path(path);
    const fs::path outer = resolved_path(folder);
    // Component by component: "/worlds/a2" does not lie within "/worlds/a". A trailing
    // separator leaves an empty last component, which matches anything.
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == outer.end()) return true;
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

}  // namespace qm
