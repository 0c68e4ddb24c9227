/*
 * Vets, opens and writes into the site export's output folder. check_site_output_folder runs
 * first, on paths alone: the folder must be absolute and outside the world folder, and it must be
 * missing, empty, marked, or holding an earlier site whose manifest names a marked work folder.
 * open_site_output_folder then creates and opens the folder once and checks again where it really
 * lies. mark_site_output_folder and prepare_work_folder lay down the marker files, and the second
 * removes an old work folder only when it carries one. Every later path passes through below_root,
 * which makes it relative to the open folder, so opens and writes stay below that handle.
 */
#include "exports/static_site_files.h"

#include <optional>
#include <system_error>

#include "common/file_io.h"
#include "common/json.h"
#include "exports/output_paths.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// symlink_status does not follow links, so a link to a folder counts as no folder; on an error the
// status is not a directory, so the answer is false.
bool is_real_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(p, ec));
}

bool carries_marker(const fs::path& folder) {
    std::error_code ec;
    // Both the folder and its marker are taken as they stand: a marker that is a link, or a folder
    // that is a link, does not count.
    return is_real_folder(folder) && fs::is_regular_file(fs::symlink_status(folder / kExportMarkerName, ec));
}

// A site that an earlier build wrote before output folders were marked: its manifest.json names
// a seed whose work folder carries the marker.
bool holds_earlier_site(const fs::path& output_dir) {
    // The read is capped at kSmallFileLimit; a missing, unreadable or oversized manifest means no
    // earlier site.
    auto bytes = read_whole_file(output_dir / "manifest.json", kSmallFileLimit);
    if (!bytes) return false;
    // Parsed without throwing, so malformed text fails the object check below instead of ending
    // the export.
    const auto doc = Json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!doc.is_object() || !doc.contains("world") || !doc["world"].is_object()) return false;
    const auto seed = doc["world"].find("seed");
    if (seed == doc["world"].end() || !seed->is_string()) return false;
    const std::string text = seed->get<std::string>();
    // Only a sign and digits are accepted, so the seed is a single plain name directly below
    // output_dir; "-42" checks output_dir/-42, while "../x" is refused.
    if (text.empty() || text.find_first_not_of("-0123456789") != std::string::npos) return false;
    return carries_marker(output_dir / text);
}

// `path` as a path below the open folder `root`: relative paths as they stand, absolute ones
// with the root's own path taken off. None for a path outside it or with "." or ".." parts.
std::optional<fs::path> below_root(const DirHandle& root, const fs::path& path) {
    // Example: root "/out" and path "/out/123/tiles" give "123/tiles"; the root path itself gives
    // an empty path, and "/other/x" gives none.
    fs::path rel;
    if (path.is_absolute()) {
        auto r = root.path().begin(), r_end = root.path().end();
        auto p = path.begin(), p_end = path.end();
        for (; r != r_end; ++r) {
            // A root written as "/out/" ends in an empty element, which the path is not required
            // to match.
            if (r->empty() && std::next(r) == r_end) break;  // a trailing separator
            if (p == p_end || *p != *r) return std::nullopt;
            ++p;
        }
        for (; p != p_end; ++p) rel /= *p;
    } else {
        rel = path;
    }
    for (const fs::path& part : rel) {
        // A ".." could climb above the open folder when the path is opened one name at a time, so
        // any such part is refused.
        if (part == "." || part == "..") return std::nullopt;
    }
    return rel;
}

std::string outside_root_text(const fs::path& path) {
    return path.string() + " does not lie inside the export folder";
}

// A folder that cannot be listed counts as not empty.
bool is_empty_folder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    return !ec && it == fs::directory_iterator();
}

}  // namespace

Status write_site_file(const fs::path& path, std::span<const uint8_t> bytes, const std::string& write_text,
                       const std::string& finalize_text) {
    AtomicWriteFailure why;
    if (write_file_atomically(path, bytes, &why)) return ok_status();
    // A failure at the final rename gets finalize_text, and any earlier failure gets write_text.
    return fail((why.renaming ? finalize_text : write_text) + ": " + explain_file_too_large(why.reason));
}

Status write_site_file(const fs::path& path, std::span<const uint8_t> bytes, const std::string& write_text) {
    return write_site_file(path, bytes, write_text, write_text);
}

Result<DirHandle> open_site_folder(const DirHandle& root, const fs::path& folder, bool create) {
    auto rel = below_root(root, folder);
    // Opening a folder outside the root is refused before anything is created.
    if (!rel) return fail("Couldn't create " + folder.string() + ": " + outside_root_text(folder));
    auto opened = root.subfolder(*rel, create);
    if (!opened) return fail("Couldn't create " + folder.string() + ": " + opened.error());
    return opened;
}

Status create_site_folder(const DirHandle& root, const fs::path& folder) {
    auto opened = open_site_folder(root, folder, true);
    if (!opened) return Error{opened.error()};
    return ok_status();
}

Status write_site_file(const DirHandle& root, const fs::path& path, std::span<const uint8_t> bytes,
                       const std::string& write_text, const std::string& finalize_text) {
    auto rel = below_root(root, path);
    // A path with no file name, such as the root itself, is refused, since there would be nothing
    // to commit.
    if (!rel || rel->filename().empty()) return fail(write_text + ": " + outside_root_text(path));
    // Missing parent folders are created below the root.
    auto folder = root.subfolder(rel->parent_path(), true);
    if (!folder) return fail(write_text + ": " + folder.error());
    // The bytes go to a pending file, which is closed and then committed under its name; only the
    // commit step reports finalize_text.
    auto file = PendingFile::create_in(*folder, rel->filename().string());
    if (!file) return fail(write_text + ": " + explain_file_too_large(file.error()));
    if (auto st = file->write(bytes); !st) return fail(write_text + ": " + explain_file_too_large(st.error()));
    if (auto st = file->close(); !st) return fail(write_text + ": " + explain_file_too_large(st.error()));
    if (auto st = file->commit(); !st) return fail(finalize_text + ": " + st.error());
    return ok_status();
}

Status write_site_file(const DirHandle& root, const fs::path& path, std::span<const uint8_t> bytes,
                       const std::string& write_text) {
    return write_site_file(root, path, bytes, write_text, write_text);
}

Result<DirHandle> open_site_output_folder(const fs::path& output_dir, const fs::path& world_dir) {
    std::error_code ec;
    // This creation goes by the path and follows links in it; it is the only step of the run that
    // does.
    fs::create_directories(output_dir, ec);
    if (ec) return fail("Couldn't create export folder: " + ec.message());
    // A chosen folder that is a link is followed here, once, like the folders above it.
    auto opened = DirHandle::open_following(output_dir);
    if (!opened) return fail("Couldn't create export folder: " + opened.error());
    // The checks ran on the path; this is where the open folder really is (a link swapped in
    // after them shows here).
    const fs::path actual = opened->current_path();
    // The check above was made on the path; this one is made on the folder actually opened.
    if (!actual.empty() && lies_within(actual, world_dir)) {
        return fail("The export folder " + output_dir.string() + " lies inside the world folder " +
                    world_dir.string() + " that the export reads; choose a folder outside it.");
    }
    return opened;
}

Status create_site_folder(const fs::path& folder) {
    std::error_code ec;
    // Only the last part of the path is checked for being a link.
    if (fs::is_symlink(fs::symlink_status(folder, ec))) {
        return fail("Couldn't create " + folder.string() + ": a symbolic link stands in its place");
    }
    fs::create_directories(folder, ec);
    if (ec) return fail("Couldn't create " + folder.string() + ": " + ec.message());
    return ok_status();
}

Status check_site_output_folder(const fs::path& output_dir, const fs::path& world_dir, const std::string& seed_text) {
    // These three checks need no disk access and run before the folder is looked at.
    if (output_dir.empty()) return fail("No export folder chosen.");
    if (!output_dir.is_absolute()) return fail("The export folder must be an absolute path: " + output_dir.string());
    if (lies_within(output_dir, world_dir)) {
        return fail("The export folder " + output_dir.string() + " lies inside the world folder " +
                    world_dir.string() + " that the export reads; choose a folder outside it.");
    }
    std::error_code ec;
    const fs::file_status st = fs::status(output_dir, ec);  // the chosen folder may be a link
    // A missing folder, or a link to nothing, passes, because it is created later.
    if (!fs::exists(st)) return ok_status();
    if (!fs::is_directory(st)) {
        return fail("Couldn't create export folder: " + std::make_error_code(std::errc::not_a_directory).message());
    }
    const fs::path work = output_dir / seed_text;
    // Anything at the work folder's place, be it a file, a link or an unmarked folder, is refused,
    // since prepare_work_folder would otherwise have to remove it.
    if (fs::exists(fs::symlink_status(work, ec)) && !carries_marker(work)) {
        return fail("Couldn't clear previous export at " + work.string() +
                    ": it was not written by a site export; choose another export folder or move it away");
    }
    // A non-empty folder passes when it is marked, or when it holds a site from an earlier build.
    if (!is_empty_folder(output_dir) && !carries_marker(output_dir) && !holds_earlier_site(output_dir)) {
        return fail("The export folder " + output_dir.string() +
                    " already holds files that no site export wrote; choose an empty folder or the folder of an "
                    "earlier export.");
    }
    return ok_status();
}

Status mark_site_output_folder(const DirHandle& output) {
    static constexpr uint8_t kText[] =
        "Written by Quillmere's site export: the next export into this folder replaces its files.\n";
    const fs::path marker = output.path() / kExportMarkerName;
    // sizeof kText - 1 leaves out the literal's terminating NUL.
    return write_site_file(output, kExportMarkerName, std::span(kText, sizeof kText - 1),
                           "Couldn't write " + marker.string());
}

Status prepare_work_folder(const DirHandle& root, const fs::path& work_folder) {
    const std::string refused = "Couldn't clear previous export at " + work_folder.string() + ": ";
    auto rel = below_root(root, work_folder);
    // The work folder must be a single name directly below the root: with root "/out", "/out/123"
    // gives "123", while "/out/a/123" is refused.
    if (!rel || rel->empty() || rel->has_parent_path()) return fail(refused + outside_root_text(work_folder));
    const std::string name = rel->filename().string();
    switch (root.kind_of(name)) {
        case DirHandle::Kind::Missing:
            break;
        case DirHandle::Kind::Folder: {
            auto folder = root.subfolder(name, false);
            // A folder that cannot be opened, or whose marker is not a plain file, is refused
            // rather than removed.
            if (!folder || folder->kind_of(kExportMarkerName) != DirHandle::Kind::File) {
                return fail(refused +
                            "it was not written by a site export; choose another export folder or move it away");
            }
            if (auto removed = root.remove_tree(name); !removed) return fail(refused + removed.error());
            break;
        }
        default:
            // A file, link or anything else that is not a folder is refused.
            return fail(refused + "it was not written by a site export; choose another export folder or move it away");
    }
    // The folder is created again and marked, so the next export of this seed may clear it.
    auto made = open_site_folder(root, *rel, true);
    if (!made) return Error{made.error()};
    static constexpr uint8_t kMarkerText[] = "Written by Quillmere's site export; removed by the next export of this seed.\n";
    return write_site_file(*made, kExportMarkerName, std::span(kMarkerText, sizeof kMarkerText - 1),
                           "Couldn't write " + (work_folder / kExportMarkerName).string());
}

}  // namespace qm
