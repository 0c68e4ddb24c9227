// Reports suspected changes of the game's data format, once per key for the
// life of the process: one line appended to the warnings log and one line on
// standard error. The reader that calls it goes on with its documented default.
// Safe to call from any thread (one lock around the set of reported keys and the log).
#pragma once

#include <string>
#include <string_view>

namespace qm {

inline constexpr const char* kFormatWarningsLogPath = "/tmp/quillmere-format-warnings.log";

// Never fails towards the caller; only the first detail given for a key is
// ever reported.
void warn_format_change(std::string_view key, std::string_view detail);

// Whether a key has been reported in this process.
bool format_warning_reported(std::string_view key);

// Appends one line to a log file without following a symbolic link at its
// path; the file is created with mode 0600. Returns whether the whole line
// was written. (The warning above uses it with kFormatWarningsLogPath.)
bool append_log_line(const std::string& path, std::string_view line);

// Points the warnings log elsewhere (tests only).
void set_format_warnings_log_path(std::string path);

// The fixed detail texts of the format keys raised by the world readers.
namespace format_keys {
inline constexpr const char* kLevelDatSpawn = "level.dat spawn";
inline constexpr const char* kLevelDatSpawnDetail =
    "neither spawn.pos nor SpawnX/SpawnZ resolved \xE2\x80\x94 defaulting to (0,0)";
inline constexpr const char* kChunkYPos = "chunk yPos";
inline constexpr const char* kChunkYPosDetail =
    "chunk root has no yPos int \xE2\x80\x94 defaulting to -4; every block's absolute Y for this chunk may now be "
    "wrong";
inline constexpr const char* kChunkSectionY = "chunk section Y";
inline constexpr const char* kChunkSectionYDetail =
    "a section in the sections list has no Y int \xE2\x80\x94 that section is silently dropped (missing "
    "floor/floating terrain)";
inline constexpr const char* kBlockPalette = "block_states palette";
inline constexpr const char* kBlockPaletteDetail =
    "some block_states palette entries didn't match any known shape (bare string / Name / id / \"\") and were "
    "dropped \xE2\x80\x94 palette indices are now misaligned, same failure as the 26.3 Snapshot 7 rename bug";
inline constexpr const char* kBiomePalette = "biome palette";
inline constexpr const char* kBiomePaletteDetail =
    "some biome palette entries weren't plain strings and were dropped \xE2\x80\x94 palette indices may now be "
    "misaligned";
}  // namespace format_keys

}  // namespace qm
