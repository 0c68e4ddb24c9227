#include "exports/static_site_files.h"

#include <system_error>

#include "common/file_io.h"
#include "common/json.h"
#include "exports/output_paths.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

bool is_real_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(p, ec));
}

bool carries_marker(const fs::path& folder) {
    std::error_code ec;
    return is_real_folder(folder) && fs::is_regular_file(fs::symlink_status(folder / kExportMarkerName, ec));
}

// A site that an earlier build wrote before output folders were marked: its manifest.json names
// a seed whose work folder carries the marker.
bool holds_earlier_site(const fs::path& output_dir) {
    auto bytes = read_whole_file(output_dir / "manifest.json", kSmallFileLimit);
    if (!bytes) return false;
    const auto doc = Json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!doc.is_object() || !doc.contains("world") || !doc["world"].is_object()) return false;
    const auto seed = doc["world"].find("seed");
    if (seed == doc["world"].end() || !seed->is_string()) return false;
    const std::string text = seed->get<std::string>();
    if (text.empty() || text.find_first_not_of("-0123456789") != std::string::npos) return false;
    return carries_marker(output_dir / text);
}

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
    return fail((why.renaming ? finalize_text : write_text) + ": " + why.reason);
}

Status write_site_file(const fs::path& path, std::span<const uint8_t> bytes, const std::string& write_text) {
    return write_site_file(path, bytes, write_text, write_text);
}

Status create_site_folder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(folder, ec))) {
        return fail("Couldn't create " + folder.string() + ": a symbolic link stands in its place");
    }
    fs::create_directories(folder, ec);
    if (ec) return fail("Couldn't create " + folder.string() + ": " + ec.message());
    return ok_status();
}

Status check_site_output_folder(const fs::path& output_dir, const fs::path& world_dir, const std::string& seed_text) {
    if (output_dir.empty()) return fail("No export folder chosen.");
    if (!output_dir.is_absolute()) return fail("The export folder must be an absolute path: " + output_dir.string());
    if (lies_within(output_dir, world_dir)) {
        return fail("The export folder " + output_dir.string() + " lies inside the world folder " +
                    world_dir.string() + " that the export reads; choose a folder outside it.");
    }
    std::error_code ec;
    const fs::file_status st = fs::status(output_dir, ec);  // the chosen folder may be a link
    if (!fs::exists(st)) return ok_status();
    if (!fs::is_directory(st)) {
        return fail("Couldn't create export folder: " + std::make_error_code(std::errc::not_a_directory).message());
    }
    const fs::path work = output_dir / seed_text;
    if (fs::exists(fs::symlink_status(work, ec)) && !carries_marker(work)) {
        return fail("Couldn't clear previous export at " + work.string() +
                    ": it was not written by a site export; choose another export folder or move it away");
    }
    if (!is_empty_folder(output_dir) && !carries_marker(output_dir) && !holds_earlier_site(output_dir)) {
        return fail("The export folder " + output_dir.string() +
                    " already holds files that no site export wrote; choose an empty folder or the folder of an "
                    "earlier export.");
    }
    return ok_status();
}

Status mark_site_output_folder(const fs::path& output_dir) {
    static constexpr uint8_t kText[] =
        "Written by Quillmere's site export: the next export into this folder replaces its files.\n";
    const fs::path marker = output_dir / kExportMarkerName;
    return write_site_file(marker, std::span(kText, sizeof kText - 1), "Couldn't write " + marker.string());
}

Status prepare_work_folder(const fs::path& work_folder) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(work_folder, ec);
    if (fs::exists(st)) {
        if (!carries_marker(work_folder)) {
            return fail("Couldn't clear previous export at " + work_folder.string() +
                        ": it was not written by a site export; choose another export folder or move it away");
        }
        fs::remove_all(work_folder, ec);
        if (ec) return fail("Couldn't clear previous export at " + work_folder.string() + ": " + ec.message());
    }
    if (auto made = create_site_folder(work_folder); !made) return made;
    static constexpr uint8_t kMarkerText[] = "Written by Quillmere's site export; removed by the next export of this seed.\n";
    return write_site_file(work_folder / kExportMarkerName, std::span(kMarkerText, sizeof kMarkerText - 1),
                           "Couldn't write " + (work_folder / kExportMarkerName).string());
}

}  // namespace qm
