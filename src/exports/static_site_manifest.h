// The two summary documents of an exported site: manifest.json, which the site's viewer loads
// first (world summary, tile grid, and per dimension its bounds, regions, cave presets, tile
// layers and data files), and meta.json, a short summary of the export. Both are built from
// plain inputs, printed with two-space indentation and replaced on disk whole (written under
// NAME.tmp, then renamed), so a reader sees the previous document or the new one, never part
// of one. Also the export's UTC time stamps and the records the export driver fills per
// dimension.
//
// Ownership: plain records and free functions; every document is built fresh from its inputs.
// Thread-safety: the pure functions may run anywhere; writes of one site's documents are made
// one at a time by its export.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/coords.h"
#include "common/dir_handle.h"
#include "common/result.h"
#include "exports/static_site_params.h"

namespace qm {

inline constexpr const char* kSiteFormatVersion = "1.0.0";

// The program's version text, as the manifest's generator block carries it.
std::string app_version_text();

// Inclusive block rectangle of an exported dimension.
struct BlockBounds {
    int32_t min_x = 0;
    int32_t min_z = 0;
    int32_t max_x = 0;
    int32_t max_z = 0;

    bool operator==(const BlockBounds&) const = default;
};

// The rectangle of the regions widened by one region on every side; the regions must not be
// empty.
BlockBounds bounds_of_regions(const std::vector<RegionPair>& regions);

// One tile layer of the site; `path` relative to the output folder.
struct TileLayerEntry {
    std::string path;
    int32_t min_zoom = 0;
    int32_t max_zoom = 0;
    int32_t tile_size = 0;

    bool operator==(const TileLayerEntry&) const = default;
};

// One set of data files; `path` relative to the output folder, `format` the kind of records.
// `files` names the files written below `path` by their coordinates (x_z.json: a region of the
// marker kinds, a cell of the structures), sorted by x, then z, so that the viewer asks for
// those alone; a site of an earlier build lists none.
struct DataFileEntry {
    std::string path;
    std::string format;
    std::optional<std::vector<RegionPair>> files;

    bool operator==(const DataFileEntry&) const = default;
};

struct SiteTileLayers {
    std::optional<TileLayerEntry> biome;
    std::optional<TileLayerEntry> underground;
    std::optional<TileLayerEntry> chunk;
    std::optional<TileLayerEntry> chunk_hide_water;
    std::map<std::string, TileLayerEntry> cave;  // by preset id
    std::optional<TileLayerEntry> ore_veins;
    std::optional<TileLayerEntry> carvers;
    std::optional<TileLayerEntry> local_difficulty;
};

struct SiteDataFiles {
    std::optional<DataFileEntry> poi;
    std::optional<DataFileEntry> block_entities;
    std::optional<DataFileEntry> entities;
    std::optional<DataFileEntry> structures;
    std::optional<std::string> gateway_links;
    std::optional<std::string> spawn;
};

// What the site holds of one dimension.
struct ExportedDimension {
    std::string dimension;
    BlockBounds bounds;
    std::vector<RegionPair> regions;  // sorted by x, then z
    std::vector<CaveRangePreset> cave_range_presets;
    SiteTileLayers tiles;
    SiteDataFiles data;
};

// The inputs shared by every manifest write of one export, taken from the request.
struct ManifestContext {
    std::string level_name;
    std::string seed_text;
    int32_t mc_version = 0;
    int32_t data_version = 0;
    std::string version_name;
    std::string edition;
    std::string world_type;
    int32_t difficulty = 0;
    double border_center_x = 0;
    double border_center_z = 0;
    double border_size = 0;
    std::map<std::string, std::string> game_rules;
    std::optional<bool> allow_commands;
    nlohmann::json default_settings;
    nlohmann::json marker_groups;
    // What of the world could not be read (a damaged Bedrock database), as the map's notice
    // says it; written as the world's "unreadable" text when set.
    std::optional<std::string> unreadable;
};
ManifestContext manifest_context(const StaticExportParams& params);

// The summary of meta.json; `layers` lists the layers requested that the edition allows (not
// what was produced: a layer may come out empty).
struct SiteMeta {
    std::string generated_at;
    std::string level_name;
    std::string version_name;
    std::string edition;
    std::vector<std::string> dimensions;
    uint64_t regions = 0;
    bool biome = false;
    bool underground = false;
    bool chunk = false;
    bool chunk_hide_water = false;
    bool cave = false;
    bool ore_veins = false;
    bool carvers = false;
    bool local_difficulty = false;
};
SiteMeta site_meta(const StaticExportParams& params, const std::vector<ExportedDimension>& dimensions,
                   std::string generated_at);

// The printed documents. Error: "Couldn't serialize manifest: " / "Couldn't serialize
// meta.json: " + the printer's message.
Result<std::string> manifest_text(const ManifestContext& context, const std::vector<ExportedDimension>& dimensions,
                                  const std::string& generated_at);
Result<std::string> meta_text(const SiteMeta& meta);

// Replaces folder/NAME with the bytes through folder/NAME.tmp. Errors: "Couldn't write NAME: "
// + the system's text (a partial NAME.tmp may remain), "Couldn't finalize NAME: " + the
// system's text (NAME.tmp remains).
Status replace_site_file(const std::filesystem::path& folder, const std::string& name, const std::string& bytes);

// Builds the manifest with a fresh time stamp and replaces output/manifest.json.
Status write_manifest(const ManifestContext& context, const std::vector<ExportedDimension>& dimensions,
                      const std::filesystem::path& output_dir);
// Replaces output/meta.json.
Status write_meta(const SiteMeta& meta, const std::filesystem::path& output_dir);

// The same into the open output folder: the files are created and renamed relative to it, so a
// link that took the folder's place meanwhile does not carry them elsewhere.
Status write_manifest(const ManifestContext& context, const std::vector<ExportedDimension>& dimensions,
                      const DirHandle& output);
Status write_meta(const SiteMeta& meta, const DirHandle& output);

// "YYYY-MM-DDTHH:MM:SSZ" of a time given as 100-nanosecond ticks since 1601-01-01 UTC; times
// before 1970 read as 1970-01-01T00:00:00Z.
std::string utc_timestamp_from_ticks(uint64_t ticks);
// The same for now.
std::string utc_timestamp();

}  // namespace qm
