#include "exports/static_site_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qm {

namespace fs = std::filesystem;

Status write_site_file(const fs::path& path, std::span<const uint8_t> bytes, const std::string& write_text,
                       const std::string& finalize_text) {
    fs::path tmp = path;
    tmp += ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return fail(write_text + ": " + std::strerror(errno));
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int write_errno = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) return fail(write_text + ": " + std::strerror(written ? errno : write_errno));
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) return fail(finalize_text + ": " + ec.message());
    return ok_status();
}

Status write_site_file(const fs::path& path, std::span<const uint8_t> bytes, const std::string& write_text) {
    return write_site_file(path, bytes, write_text, write_text);
}

Status create_site_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("Couldn't create " + folder.string() + ": " + ec.message());
    return ok_status();
}

Status prepare_work_folder(const fs::path& work_folder) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(work_folder, ec);
    if (fs::exists(st)) {
        const bool ours = fs::is_directory(st) && fs::is_regular_file(fs::symlink_status(work_folder / kExportMarkerName, ec));
        if (!ours) {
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
