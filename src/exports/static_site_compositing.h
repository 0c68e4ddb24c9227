// Merging the small tiles of an exported site into tiles of about 512 pixels: in every zoom
// folder of a layer, W x W neighbouring tiles of K pixels (W = 512 / K, at least 1) become one
// tile of K x W pixels named after its group (floor(x / W), floor(z / W)); missing members stay
// transparent. Zoom levels keep their numbers.
//
// Only regular files named X_Z.png (decimal int32 X and Z) are tiles; anything else in a zoom
// folder is left alone. All tiles of a zoom folder must share one square edge: a tile of another
// size fails the merge before any file of that folder is touched. Merged tiles are first written
// under temporary names, then renamed into place, and only then are the sources they replace
// deleted, so an interruption never loses a tile's pixels.
//
// Ownership: works on the folders it is given and nothing else. Thread-safety: groups of one
// zoom folder are merged on several threads; callers run one merge per site at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/dir_handle.h"
#include "common/result.h"
#include "exports/static_site_manifest.h"

namespace qm {

inline constexpr uint32_t kMergedTileTarget = 512;

// (x, z) of a file name X_Z.png; none for any other name.
std::optional<std::pair<int32_t, int32_t>> parse_tile_file_name(std::string_view name);

// Group factor for tiles of `edge` pixels: 512 / edge, or 1 when that is below 2.
uint32_t tile_group_factor(uint32_t edge);

// Merges every zoom folder of one layer. Answers the merged edge of the first zoom folder that
// holds tiles, or none when the layer holds no tile at all (the folder missing included).
// Errors: "Couldn't read FOLDER: ..." (the layer folder exists but cannot be listed), the
// system's text for a zoom folder that cannot be listed, "Couldn't decode PATH to determine
// native tile size", "Couldn't merge PATH: it is WxH pixels, the tiles beside it KxK", the
// encoder's message, "Couldn't write PATH: ...".
Result<std::optional<int32_t>> restitch_tile_folder(const std::filesystem::path& layer_folder, unsigned threads);
// The same for an open layer folder: every zoom folder is opened from it without following a
// link, and every tile is read, written, renamed and removed relative to its open zoom folder.
Result<std::optional<int32_t>> restitch_tile_folder(const DirHandle& layer, unsigned threads);

// Merges every tile layer of every dimension (paths relative to `output_dir`) and answers the
// records with each layer's tile size set to its merged edge; a layer that holds no tile is
// dropped from its record. The first error ends the merge.
Result<std::vector<ExportedDimension>> composite_site_tiles(const std::filesystem::path& output_dir,
                                                            std::vector<ExportedDimension> dimensions,
                                                            unsigned threads);
// The same below the open output folder `root`: the layer folders are opened from it without
// following a link (a link there fails the merge).
Result<std::vector<ExportedDimension>> composite_site_tiles(const DirHandle& root,
                                                            std::vector<ExportedDimension> dimensions,
                                                            unsigned threads);

}  // namespace qm
