/*
 * Builds the site's manifest.json and meta.json as JSON trees from plain records and writes them
 * to disk. manifest_context and site_meta copy what each document needs from the export request.
 * manifest_text and meta_text assemble the trees, with dimension_json, tile_entry_json and
 * data_entry_json nesting each dimension's layers and data files, and then print them through one
 * printer that catches errors. The write functions hand the printed text to write_site_file,
 * either by path or below the open output folder. utc_timestamp turns the clock into
 * 100-nanosecond ticks, and utc_timestamp_from_ticks turns those into the ISO text that stamps
 * each document.
 */
#include "exports/static_site_manifest.h"

#include <algorithm>
#include <chrono>
#include <span>

#include "common/json.h"
#include "exports/static_site_files.h"

namespace qm {

namespace {

Json tile_entry_json(const TileLayerEntry& e) {
    Json out = Json::object();
    out["path"] = e.path;
    out["minZoom"] = e.min_zoom;
    out["maxZoom"] = e.max_zoom;
    out["tileSize"] = e.tile_size;
    return out;
}

Json data_entry_json(const DataFileEntry& e) {
    Json out = Json::object();
    out["path"] = e.path;
    out["format"] = e.format;
    // files is written only when set, so an entry without a list has no "files" key; each pair
    // becomes a two-element array [x, z] in its stored order.
    if (e.files) {
        Json files = Json::array();
        for (const auto& [x, z] : *e.files) files.push_back(Json::array({x, z}));
        out["files"] = std::move(files);
    }
    return out;
}

Json dimension_json(const ExportedDimension& d) {
    Json out = Json::object();
    out["dimension"] = d.dimension;
    Json bounds = Json::object();
    bounds["minBlockX"] = d.bounds.min_x;
    bounds["minBlockZ"] = d.bounds.min_z;
    bounds["maxBlockX"] = d.bounds.max_x;
    bounds["maxBlockZ"] = d.bounds.max_z;
    out["bounds"] = std::move(bounds);
    Json regions = Json::array();
    for (const auto& [x, z] : d.regions) regions.push_back(Json::array({x, z}));
    out["regions"] = std::move(regions);
    Json presets = Json::array();
    for (const CaveRangePreset& p : d.cave_range_presets) {
        Json preset = Json::object();
        preset["id"] = p.id;
        preset["label"] = p.label;
        preset["low"] = p.low;
        preset["high"] = p.high;
        presets.push_back(std::move(preset));
    }
    out["caveRangePresets"] = std::move(presets);

    Json tiles = Json::object();
    // An absent optional layer adds no key, so the tiles object holds only the layers that were
    // produced.
    auto layer = [&tiles](const char* key, const std::optional<TileLayerEntry>& e) {
        if (e) tiles[key] = tile_entry_json(*e);
    };
    layer("biome", d.tiles.biome);
    layer("underground", d.tiles.underground);
    layer("chunk", d.tiles.chunk);
    layer("chunkHideWater", d.tiles.chunk_hide_water);
    // The cave layers sit in their own object keyed by preset id, and the "cave" key is left out
    // entirely when the map is empty.
    if (!d.tiles.cave.empty()) {
        Json cave = Json::object();
        for (const auto& [id, e] : d.tiles.cave) cave[id] = tile_entry_json(e);
        tiles["cave"] = std::move(cave);
    }
    layer("oreVeins", d.tiles.ore_veins);
    layer("carvers", d.tiles.carvers);
    layer("localDifficulty", d.tiles.local_difficulty);
    out["tiles"] = std::move(tiles);

    Json data = Json::object();
    auto files = [&data](const char* key, const std::optional<DataFileEntry>& e) {
        if (e) data[key] = data_entry_json(*e);
    };
    files("poi", d.data.poi);
    files("blockEntities", d.data.block_entities);
    files("entities", d.data.entities);
    files("structures", d.data.structures);
    // gatewayLinks and spawn are plain text values rather than entry objects, and they also appear
    // only when set.
    if (d.data.gateway_links) data["gatewayLinks"] = *d.data.gateway_links;
    if (d.data.spawn) data["spawn"] = *d.data.spawn;
    out["data"] = std::move(data);
    return out;
}

// Pretty-printed with two spaces; the printer fails on text that is not UTF-8.
Result<std::string> print(const Json& doc, const char* what) {
    // dump reports failure by throwing rather than returning, so the catch turns the exception
    // into a failed Result that names what was being printed.
    try {
        return doc.dump(2);
    } catch (const std::exception& e) {
        return fail(std::string("Couldn't serialize ") + what + ": " + e.what());
    }
}

std::string pad(int64_t v, int width) {
    std::string s = std::to_string(v);
    // Pads on the left with zeros up to width and keeps longer text whole: pad(7, 2) gives "07"
    // and pad(12345, 4) stays "12345". The callers pass only non-negative date parts.
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    return s;
}

}  // namespace

std::string app_version_text() { return "2.5.0+VA26.3"; }

BlockBounds bounds_of_regions(const std::vector<RegionPair>& regions) {
    // front() is read before the loop, so regions must not be empty; the first pair seeds all four
    // extremes.
    int64_t min_x = regions.front().first, max_x = min_x;
    int64_t min_z = regions.front().second, max_z = min_z;
    for (const auto& [x, z] : regions) {
        min_x = std::min<int64_t>(min_x, x);
        max_x = std::max<int64_t>(max_x, x);
        min_z = std::min<int64_t>(min_z, z);
        max_z = std::max<int64_t>(max_z, z);
    }
    auto clamp32 = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    // Each region spans 512 blocks, and one extra region is added on every side: min = (min - 1) *
    // 512 and max = (max + 1) * 512 + 511. For regions (0,0) and (2,-1) this gives x -512..2047
    // and z -1024..1023. The math runs in int64_t and is clamped, so a far-off region cannot
    // overflow int32.
    return {clamp32(min_x * 512 - 512), clamp32(min_z * 512 - 512), clamp32(max_x * 512 + 1023),
            clamp32(max_z * 512 + 1023)};
}

ManifestContext manifest_context(const StaticExportParams& p) {
    ManifestContext c;
    c.level_name = p.level_name;
    // The seed is stored as the decimal text from StaticExportParams::seed_text, and unreadable is
    // not set here.
    c.seed_text = p.seed_text();
    c.mc_version = p.mc_version;
    c.data_version = p.data_version;
    c.version_name = p.version_name;
    c.edition = p.edition;
    c.world_type = p.world_type;
    c.difficulty = p.difficulty;
    c.border_center_x = p.border_center_x;
    c.border_center_z = p.border_center_z;
    c.border_size = p.border_size;
    c.game_rules = p.game_rules;
    c.allow_commands = p.allow_commands;
    c.default_settings = p.default_settings;
    c.marker_groups = p.marker_groups;
    return c;
}

SiteMeta site_meta(const StaticExportParams& p, const std::vector<ExportedDimension>& dimensions,
                   std::string generated_at) {
    SiteMeta m;
    m.generated_at = std::move(generated_at);
    m.level_name = p.level_name;
    m.version_name = p.version_name;
    m.edition = p.edition;
    for (const ExportedDimension& d : dimensions) {
        m.dimensions.push_back(d.dimension);
        // regions adds up the region counts of all dimensions, and dimensions keeps the order in
        // which the export passed them.
        m.regions += d.regions.size();
    }
    // The layers the export runs for what was asked: none predicted from the seed for a Bedrock
    // world, local difficulty for a Java world alone.
    const bool predict = p.predicts_from_seed();
    m.biome = predict && p.include_biome_tiles;
    m.underground = predict && p.include_underground_tiles;
    // chunk and chunkHideWater follow the request as given, and cave is true once any dimension
    // has a non-empty preset list.
    m.chunk = p.include_chunk_tiles;
    m.chunk_hide_water = p.include_chunk_hide_water_tiles;
    m.cave = p.any_cave_presets();
    m.ore_veins = predict && p.include_ore_veins;
    m.carvers = predict && p.include_carvers;
    m.local_difficulty = p.include_local_difficulty && p.edition == "java";
    return m;
}

Result<std::string> manifest_text(const ManifestContext& c, const std::vector<ExportedDimension>& dimensions,
                                  const std::string& generated_at) {
    Json doc = Json::object();
    doc["formatVersion"] = kSiteFormatVersion;
    // generatedAt comes from the caller; each write_manifest call passes a fresh utc_timestamp().
    doc["generatedAt"] = generated_at;
    Json generator = Json::object();
    generator["app"] = "quillmere";
    generator["appVersion"] = app_version_text();
    doc["generator"] = std::move(generator);

    Json world = Json::object();
    world["levelName"] = c.level_name;
    world["seed"] = c.seed_text;
    world["mcVersion"] = c.mc_version;
    world["dataVersion"] = c.data_version;
    world["versionName"] = c.version_name;
    world["edition"] = c.edition;
    world["worldType"] = c.world_type;
    world["difficulty"] = c.difficulty;
    world["borderCenterX"] = c.border_center_x;
    world["borderCenterZ"] = c.border_center_z;
    world["borderSize"] = c.border_size;
    Json rules = Json::object();
    for (const auto& [name, value] : c.game_rules) rules[name] = value;
    world["gameRules"] = std::move(rules);
    // allowCommands and unreadable are written only when set; manifest_context never fills
    // unreadable, so it appears only when a caller sets it afterwards.
    if (c.allow_commands) world["allowCommands"] = *c.allow_commands;
    if (c.unreadable) world["unreadable"] = *c.unreadable;
    doc["world"] = std::move(world);

    Json grid = Json::object();
    // The tile grid is fixed: every manifest declares the same base scale, tile size and zoom
    // range, whichever layers were produced.
    grid["baseBlocksPerPixel"] = 16.0;
    grid["tileSize"] = 512;
    grid["minZoom"] = -2;
    grid["maxZoom"] = 7;
    doc["tileGrid"] = std::move(grid);

    Json dims = Json::array();
    for (const ExportedDimension& d : dimensions) dims.push_back(dimension_json(d));
    doc["dimensions"] = std::move(dims);
    // Parsed objects keep their members in ascending key order at every depth.
    doc["defaultSettings"] = Json(c.default_settings);
    doc["markerGroups"] = Json(c.marker_groups);
    return print(doc, "manifest");
}

Result<std::string> meta_text(const SiteMeta& m) {
    Json doc = Json::object();
    doc["formatVersion"] = kSiteFormatVersion;
    doc["generatedAt"] = m.generated_at;
    doc["levelName"] = m.level_name;
    doc["versionName"] = m.version_name;
    doc["edition"] = m.edition;
    doc["dimensions"] = m.dimensions;
    doc["regions"] = m.regions;
    Json layers = Json::object();
    layers["biome"] = m.biome;
    layers["underground"] = m.underground;
    layers["chunk"] = m.chunk;
    layers["chunkHideWater"] = m.chunk_hide_water;
    layers["cave"] = m.cave;
    layers["oreVeins"] = m.ore_veins;
    layers["carvers"] = m.carvers;
    layers["localDifficulty"] = m.local_difficulty;
    doc["layers"] = std::move(layers);
    return print(doc, "meta.json");
}

Status replace_site_file(const std::filesystem::path& folder, const std::string& name, const std::string& bytes) {
    // The string's bytes are viewed as the byte span that write_site_file takes, and the error
    // texts name the file alone, not its folder.
    return write_site_file(folder / name, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                           "Couldn't write " + name, "Couldn't finalize " + name);
}

Status write_manifest(const ManifestContext& context, const std::vector<ExportedDimension>& dimensions,
                      const std::filesystem::path& output_dir) {
    auto text = manifest_text(context, dimensions, utc_timestamp());
    // A serialization failure returns before anything touches the disk, so the earlier manifest
    // stays in place.
    if (!text) return Error{text.error()};
    return replace_site_file(output_dir, "manifest.json", *text);
}

Status write_meta(const SiteMeta& meta, const std::filesystem::path& output_dir) {
    auto text = meta_text(meta);
    if (!text) return Error{text.error()};
    return replace_site_file(output_dir, "meta.json", *text);
}

Status write_manifest(const ManifestContext& context, const std::vector<ExportedDimension>& dimensions,
                      const DirHandle& output) {
    auto text = manifest_text(context, dimensions, utc_timestamp());
    if (!text) return Error{text.error()};
    // The name is a path relative to the open folder, so the file is created and renamed inside
    // that folder itself rather than by way of output_dir.
    return write_site_file(output, "manifest.json",
                           std::span(reinterpret_cast<const uint8_t*>(text->data()), text->size()),
                           "Couldn't write manifest.json", "Couldn't finalize manifest.json");
}

Status write_meta(const SiteMeta& meta, const DirHandle& output) {
    auto text = meta_text(meta);
    if (!text) return Error{text.error()};
    return write_site_file(output, "meta.json", std::span(reinterpret_cast<const uint8_t*>(text->data()), text->size()),
                           "Couldn't write meta.json", "Couldn't finalize meta.json");
}

std::string utc_timestamp_from_ticks(uint64_t ticks) {
    // This is 1970-01-01 on the header's 1601-based tick scale; ten million ticks make one second.
    constexpr uint64_t kUnixEpochTicks = 116444736000000000ULL;
    // Times at or before 1970 yield 0 seconds instead of wrapping in the unsigned subtraction, and
    // fractions of a second are dropped.
    const uint64_t seconds = ticks > kUnixEpochTicks ? (ticks - kUnixEpochTicks) / 10000000ULL : 0;
    const uint64_t days = seconds / 86400;
    const uint64_t s = seconds % 86400;
    // Civil date from a day count since 1970-01-01, on non-negative integers.
    const uint64_t z = days + 719468;
    const uint64_t era = z / 146097;
    const uint64_t doe = z - era * 146097;
    const uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const uint64_t mp = (5 * doy + 2) / 153;
    const uint64_t day = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so 10 and 11 are January and February; they belong to the
    // following year, hence the +1 below.
    const uint64_t month = mp < 10 ? mp + 3 : mp - 9;
    const uint64_t year = yoe + 400 * era + (month <= 2 ? 1 : 0);
    return pad(int64_t(year), 4) + "-" + pad(int64_t(month), 2) + "-" + pad(int64_t(day), 2) + "T" +
           pad(int64_t(s / 3600), 2) + ":" + pad(int64_t(s % 3600 / 60), 2) + ":" + pad(int64_t(s % 60), 2) + "Z";
}

std::string utc_timestamp() {
    const auto since_unix = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    // system_clock counts from 1970-01-01. Dividing its nanoseconds by 100 gives ticks, and adding
    // the 1970 offset moves them onto the 1601 scale. A negative sum is clamped to 0, which prints
    // as 1970-01-01T00:00:00Z.
    const int64_t ticks = since_unix / 100 + 116444736000000000LL;
    return utc_timestamp_from_ticks(ticks > 0 ? uint64_t(ticks) : 0);
}

}  // namespace qm
