// Writing the files of an exported site and guarding the folders it writes into. The chosen
// output folder is opened once (open_site_output_folder) and every later file, folder, rename
// and removal of the export goes through that open folder, one folder name at a time, never
// through a link: a folder of the site that is replaced by a link (or moved) while the export
// runs fails the export instead of carrying a single file elsewhere. Every file goes to disk
// through the program's atomic write (common/file_io.h): a unique temporary name beside its
// place, created exclusively and without following a link, then renamed into place, so a reader,
// the viewer included, sees either no file or a whole one. A failed write leaves no temporary file.
//
// The export's marker file proves that a folder was written by a site export: the chosen output
// folder carries one (its viewer files, manifest.json and meta.json may be replaced) and so does
// each seed's work folder (which the next export of that seed clears whole). An export refuses a
// folder of the user's that holds other files.
//
// The functions that take the open output folder name their files by path as well, for their
// messages: a path below the output folder's path (or relative to it) whose parts are walked
// from the open folder; a path outside it is refused.
//
// Ownership: free functions over paths and open folders the caller owns. Thread-safety: safe from any thread;
// concurrent writers of distinct paths do not meet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "common/dir_handle.h"
#include "common/result.h"

namespace qm {

// The file that marks a folder as written by a site export.
inline constexpr const char* kExportMarkerName = ".quillmere-site-export";

// Writes `bytes` to `path` through a temporary file. Errors: write_text + ": " + the system's
// text when the temporary file cannot be created or written, finalize_text + ": " + the
// system's text when the rename fails. No temporary file remains either way.
Status write_site_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, const std::string& write_text,
                       const std::string& finalize_text);
Status write_site_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, const std::string& write_text);

// The same below the open output folder `root`; missing folders on the way are created, and a
// link on the way fails the write (write_text + ": a symbolic link stands in its place").
Status write_site_file(const DirHandle& root, const std::filesystem::path& path, std::span<const uint8_t> bytes,
                       const std::string& write_text, const std::string& finalize_text);
Status write_site_file(const DirHandle& root, const std::filesystem::path& path, std::span<const uint8_t> bytes,
                       const std::string& write_text);

// Creates a folder with all missing parents. Error: "Couldn't create " + folder + ": " + the
// system's text, also when a link stands in the folder's place.
Status create_site_folder(const std::filesystem::path& folder);

// Opens the folder `folder` below the open output folder `root`, creating missing folders
// when `create`. Error: "Couldn't create " + folder + ": " + why (kLinkInPlace for a link).
Result<DirHandle> open_site_folder(const DirHandle& root, const std::filesystem::path& folder, bool create);
Status create_site_folder(const DirHandle& root, const std::filesystem::path& folder);

// Creates the checked output folder with its missing parents and opens it for the rest of the
// export (a chosen folder that is a link is followed, once); then checks again, on the open
// folder itself, that it does not lie inside the world folder (a link swapped in between the
// checks and the opening is caught here). Errors: "Couldn't create export folder: " + why, and
// the refusal of check_site_output_folder for an output inside the world folder.
Result<DirHandle> open_site_output_folder(const std::filesystem::path& output_dir,
                                          const std::filesystem::path& world_dir);

// The checks on the chosen output folder, made before anything is read, drawn or written.
// Errors: "No export folder chosen." (empty), "The export folder must be an absolute path: "
// + path, "The export folder PATH lies inside the world folder WORLD ..." when it is the world
// folder or below it, "Couldn't create export folder: ..." when a file stands there,
// "Couldn't clear previous export at WORK: ..." when something other than a marked work folder
// stands at the seed's folder, and "The export folder PATH already holds files ..." unless the
// folder is missing, empty, marked, or holds an earlier site (a manifest.json whose seed folder
// carries the marker).
Status check_site_output_folder(const std::filesystem::path& output_dir, const std::filesystem::path& world_dir,
                                const std::string& seed_text);

// Marks the output folder as a site export's (after check_site_output_folder accepted it).
Status mark_site_output_folder(const DirHandle& output);

// Removes the work folder of an earlier export of the same seed, but only when it carries the
// export marker; then creates it afresh with the marker. Errors: "Couldn't clear previous export
// at PATH: ..." when the removal fails, and a refusal that names the folder when something other
// than a marked export folder stands at the path (nothing is removed then).
// `work_folder` is a path directly below the open output folder `root`.
Status prepare_work_folder(const DirHandle& root, const std::filesystem::path& work_folder);

}  // namespace qm
