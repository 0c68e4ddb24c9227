// Writing the files of an exported site. Every file goes to a temporary name beside its place
// (NAME.tmp, which is never taken for a tile or data file) and is then renamed into place, so a
// reader, the viewer included, sees either no file or a whole one. Also the export's marker
// file: the proof that a folder was written by a site export and may be cleared by the next.
//
// Ownership: free functions over paths the caller owns. Thread-safety: safe from any thread;
// concurrent writers of distinct paths do not meet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "common/result.h"

namespace qm {

// The file that marks a work folder as written by a site export.
inline constexpr const char* kExportMarkerName = ".quillmere-site-export";

// Writes `bytes` to path + ".tmp" and renames it to `path`. Errors: write_text + ": " + the
// system's text when the temporary file cannot be written (a partial one may remain),
// finalize_text + ": " + the system's text when the rename fails.
Status write_site_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, const std::string& write_text,
                       const std::string& finalize_text);
Status write_site_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, const std::string& write_text);

// Creates a folder with all missing parents. Error: "Couldn't create " + folder + ": " + the
// system's text.
Status create_site_folder(const std::filesystem::path& folder);

// Removes the work folder of an earlier export of the same seed, but only when it carries the
// export marker; then creates it afresh with the marker. Errors: "Couldn't clear previous export
// at PATH: ..." when the removal fails, and a refusal that names the folder when something other
// than a marked export folder stands at the path (nothing is removed then).
Status prepare_work_folder(const std::filesystem::path& work_folder);

}  // namespace qm
