/*
 * Writes a site's viewer files below an output folder. Before any write, check_viewer_folders
 * walks the parent folders of every listed path and refuses any that exists as a link or a
 * non-folder. Each path of write_order is then looked up by binary search in the sorted table, and
 * its parent folder is opened from the open output folder. The bytes go through a pending file
 * that is committed only after the whole write succeeded. The path overload checks, creates and
 * opens the output folder, then hands it to the open-folder overload.
 */
#include "exports/static_site_assets.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "common/file_io.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

std::string slashed(std::string_view path) {
    std::string out(path);
    // assets\app.js becomes assets/app.js, which matches the table's forward-slash keys.
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// Every folder between the output folder and `target` that exists must be a folder of its own:
// a link there would carry the files elsewhere. Error: "Couldn't create " + folder + ": " + why.
Status check_parents(const fs::path& output_dir, const fs::path& rel) {
    fs::path folder = output_dir;
    const fs::path parents = rel.parent_path();
    // For assets/img/icon.png the loop checks output/assets, then output/assets/img. A part that
    // does not exist passes.
    for (const fs::path& part : parents) {
        folder /= part;
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(folder, ec);
        if (fs::is_symlink(st)) return fail("Couldn't create " + folder.string() + ": a symbolic link stands in its place");
        if (fs::exists(st) && !fs::is_directory(st)) {
            return fail("Couldn't create " + folder.string() + ": " +
                        std::make_error_code(std::errc::not_a_directory).message());
        }
    }
    return ok_status();
}

}  // namespace

const ViewerAssetFile* find_viewer_asset(std::span<const ViewerAssetFile> files, std::string_view path) {
    const std::string key = slashed(path);
    // lower_bound needs files sorted by path. It finds only the first path not below the key, so
    // an exact match is still checked.
    const auto it = std::lower_bound(files.begin(), files.end(), key,
                                     [](const ViewerAssetFile& f, const std::string& k) { return f.path < k; });
    return it != files.end() && it->path == key ? &*it : nullptr;
}

Status check_viewer_folders(const fs::path& output_dir, const ViewerAssets& assets) {
    for (const std::string_view rel : assets.write_order) {
        if (auto st = check_parents(output_dir, fs::path(slashed(rel))); !st) return st;
    }
    return ok_status();
}

Status write_viewer_assets(const DirHandle& output, const ViewerAssets& assets) {
    const fs::path& output_dir = output.path();
    if (auto st = check_viewer_folders(output_dir, assets); !st) return st;
    for (const std::string_view rel : assets.write_order) {
        const ViewerAssetFile* file = find_viewer_asset(assets.files, rel);
        if (!file) return fail("Embedded static-site asset vanished mid-extract: " + std::string(rel));
        // relative_path drops a leading root, so a listed /x lands at output/x rather than at /x.
        const fs::path rel_path = fs::path(slashed(rel)).relative_path();
        const fs::path target = output_dir / rel_path;
        // Folder by folder from the open output folder, never through a link.
        auto folder = output.subfolder(rel_path.parent_path(), true);
        if (!folder) return fail("Couldn't create " + target.parent_path().string() + ": " + folder.error());
        auto pending = PendingFile::create_in(*folder, rel_path.filename().string());
        Status st = pending ? pending->write(file->bytes) : Status(Error{pending.error()});
        // commit runs only when the write succeeded.
        if (st) st = pending->commit();
        if (!st) return fail("Couldn't write " + target.string() + ": " + explain_file_too_large(st.error()));
    }
    return ok_status();
}

Status write_viewer_assets(const fs::path& output_dir, const ViewerAssets& assets) {
    if (auto st = check_viewer_folders(output_dir, assets); !st) return st;
    std::error_code ec;
    fs::create_directories(output_dir, ec);
    auto output = DirHandle::open(output_dir);
    if (!output) return fail("Couldn't create " + output_dir.string() + ": " + output.error());
    return write_viewer_assets(*output, assets);
}

}  // namespace qm
