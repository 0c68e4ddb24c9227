// The viewer files of an exported site: writes the page's static build (script, style sheet,
// overlay worker, icon, entry document) into the chosen output folder so the site opens in a
// browser without the program.
//
// The files themselves are not part of this module: the program compiles them into a generated
// table (see the app block of the top-level CMakeLists.txt) and the shell hands that table in, so
// this library builds without the page (sanitizer builds have none). A table is a list of
// {path, bytes} records sorted by path; the records and the bytes belong to the caller and must
// outlive the call.
//
// Every file goes to disk through the program's atomic write (common/file_io.h), so a reader of
// the folder sees either the previous file or the whole new one; the files are written relative
// to the open output folder, one folder name at a time, and no folder of the site that is a link
// is written through, even one that became a link after the checks.
//
// Thread-safety: `write_viewer_assets` keeps no state; two calls into the same folder at once
// race on the files (the export driver runs one export at a time).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "common/dir_handle.h"
#include "common/result.h"

namespace qm {

// One file of the viewer: its path relative to the site's root with forward slashes, and its
// exact bytes.
struct ViewerAssetFile {
    std::string_view path;
    std::span<const std::uint8_t> bytes;
};

// The viewer files: `files` sorted by path for lookup, and `write_order`, the relative paths to
// write in that order (the build's list: the assets folder first, the entry document last).
struct ViewerAssets {
    std::span<const ViewerAssetFile> files;
    std::span<const std::string_view> write_order;
};

// The record of `path` in a table sorted by path ("\" read as "/"), or null.
const ViewerAssetFile* find_viewer_asset(std::span<const ViewerAssetFile> files, std::string_view path);

// Whether the folders that the viewer's files go into (below `output_dir`) are folders or
// missing; no link, no file. Error: "Couldn't create " + folder + ": " + why.
Status check_viewer_folders(const std::filesystem::path& output_dir, const ViewerAssets& assets);

// Writes every file of `assets.write_order` below `output_dir` (the folder the user chose, not
// the seed folder inside it), creating missing folders and replacing files of the same names;
// other files in the folder are left alone. Refuses before writing anything what
// check_viewer_folders refuses. Stops at the first failure, keeping what was written:
// "Embedded static-site asset vanished mid-extract: " + path when the table lacks a listed path,
// "Couldn't create " + folder + ": " + reason, "Couldn't write " + file + ": " + reason.
Status write_viewer_assets(const DirHandle& output, const ViewerAssets& assets);
// The same into the folder at `output_dir` (created when missing), opened once.
Status write_viewer_assets(const std::filesystem::path& output_dir, const ViewerAssets& assets);

}  // namespace qm
