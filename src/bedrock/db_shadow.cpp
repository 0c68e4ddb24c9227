/*
 * Builds and removes shadow folders of a Bedrock database. make_bedrock_shadow creates a uniquely
 * named folder under the root and registers it with the temp-folder registry. It then links the
 * table files and copies CURRENT, the manifests and the logs into it, dropping everything on the
 * first error. drop_bedrock_shadow undoes both steps. remove_stale_bedrock_shadows deletes folders
 * whose leading process id no longer names a live process.
 */
#include "bedrock/db_shadow.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "common/app_paths.h"
#include "common/temp_file_registry.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

bool ends_with(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Which files of a database folder a shadow takes, and how.
enum class ShadowKind { Skip, Link, Copy };
ShadowKind shadow_kind(const std::string& name) {
    if (ends_with(name, ".ldb") || ends_with(name, ".sst")) return ShadowKind::Link;  // never rewritten
    if (name == "CURRENT" || name.rfind("MANIFEST-", 0) == 0 || ends_with(name, ".log")) return ShadowKind::Copy;
    return ShadowKind::Skip;  // LOCK, LOG, LOG.old and anything else
}

// The process id a shadow folder name begins with ("<pid>-XXXXXX"), or 0.
pid_t shadow_owner(const std::string& name) {
    const auto dash = name.find('-');
    // Names that begin with a dash, have no dash, or have more than nine characters before it give
    // 0, so at most nine digits are summed; e.g. "12345-abcdef" gives 12345.
    if (dash == 0 || dash == std::string::npos || dash > 9) return 0;
    pid_t pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

// Signal 0 only checks whether the process exists; success or EPERM (it exists but belongs to
// another user) both count as alive.
bool process_alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

void drop_bedrock_shadow(const fs::path& shadow, int slot) {
    std::error_code ignore;
    fs::remove_all(shadow, ignore);  // links are removed, never followed
    unlist_temp_folder(slot);
}

Result<fs::path> make_bedrock_shadow(const fs::path& root, const fs::path& db_dir, int& slot) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return fail("cannot create " + root.string() + ": " + ec.message());
    ::chmod(root.c_str(), 0700);
    std::string tmpl = (root / (std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) return fail("cannot create a folder in " + root.string() + ": " + std::strerror(errno));
    const fs::path shadow = tmpl;
    // The folder is registered before anything is put inside, so a stop during the copy still
    // removes the partial folder.
    slot = list_temp_folder(shadow.c_str());
    // give_up removes and unlists the folder and sets slot to -1, so after a failure no listed
    // shadow is left behind.
    auto give_up = [&](std::string text) -> Result<fs::path> {
        drop_bedrock_shadow(shadow, slot);
        slot = -1;
        return fail(std::move(text));
    };
    const fs::path source = fs::absolute(db_dir, ec);
    if (ec) return give_up(db_dir.string() + ": " + ec.message());
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const ShadowKind kind = shadow_kind(name);
        if (kind == ShadowKind::Skip) continue;
        std::error_code fe;
        if (!it->is_regular_file(fe)) continue;
        if (kind == ShadowKind::Link) {
            fs::create_symlink(it->path(), shadow / name, fe);
        } else {
            fs::copy_file(it->path(), shadow / name, fe);
            // copy_file keeps the source permissions, so owner read and write are set to let
            // LevelDB write the copies even when the world's files are read-only.
            if (!fe) fs::permissions(shadow / name, fs::perms::owner_read | fs::perms::owner_write, fe);
        }
        if (fe) return give_up(it->path().string() + ": " + fe.message());
    }
    if (ec) return give_up(source.string() + ": " + ec.message());
    return shadow;
}

fs::path default_bedrock_shadow_root() { return app_cache_dir() / "bedrock-db-shadows"; }

void remove_stale_bedrock_shadows(const fs::path& root) {
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fe;
        // Symbolic links are skipped so remove_all is only run on real folders below the root;
        // entries with owner 0, this process's id or a live owner are kept.
        if (!it->is_directory(fe) || it->is_symlink(fe)) continue;
        const pid_t owner = shadow_owner(it->path().filename().string());
        if (owner <= 0 || owner == ::getpid() || process_alive(owner)) continue;
        fs::remove_all(it->path(), fe);
    }
}

}  // namespace qm
