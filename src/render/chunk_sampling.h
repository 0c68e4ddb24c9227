// Chunk rasters: one coloured 16 x 16 grid per chunk, with the height of the block each cell
// shows, sampled from a Java world's region files or a Bedrock world's database. The world
// readers plug in through the two small reader interfaces below.
//
// The rasters returned belong to the caller. The sampling functions keep no state and may run
// on several threads at once, each thread with its own reader.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/block_colors.h"
#include "world/cave_window.h"

namespace qm {

struct DbFolderStamp;

struct ChunkPos {
    int32_t cx = 0;
    int32_t cz = 0;
    bool operator==(const ChunkPos&) const = default;
};

// 256 cells (index = z * 16 + x) of R, G, B, H; H = clamp(y + 64, 1, 255), 0 = no column.
using ChunkCells = std::array<uint8_t, 1024>;

struct ChunkRaster {
    int32_t cx = 0;
    int32_t cz = 0;
    std::unique_ptr<ChunkCells> pixels;  // absent: nothing to show
    bool torn = false;                   // listed in its region file but not readable whole

    bool present() const { return pixels != nullptr; }
};

// H of a block at y.
uint8_t height_byte(int32_t y);

// One column as a world reader delivers it: the block seen (without "minecraft:" for Bedrock;
// Java names may still carry it; empty = no block), its y, and its biome (Java; empty when
// unreadable or for Bedrock).
struct SurfaceColumn {
    std::string_view block;
    int32_t y = 0;
    std::string_view biome;
};

// Receives a chunk's 256 columns in cell order; the views are valid during the call only.
using ColumnSink = std::function<void(std::span<const SurfaceColumn>)>;

// How a column is chosen: the surface, the surface under water, or a cave window.
struct SurfaceOptions {
    bool hide_water = false;
    std::optional<int32_t> cave_y;  // cave view on exactly when present
    int32_t cave_scan_low = 0;
    int32_t cave_scan_high = 0;
};

// ---- Java ----

struct RegionDamage;  // world/region_reader.h

enum class ChunkDecode {
    Torn,       // the record would not inflate or decode
    NoColumns,  // decoded, but the column parser found nothing to show
    Columns,    // the sink received 256 columns
    // Torn after costly work: the record inflated past the cap, failed at one of the NBT
    // decoder's budgets, or inflated to more than kCostlyChunkBytes that did not decode.
    // Counts against the file's RegionDamage.
    CostlyTorn,
};

// What the Java world reader offers the tile sampler.
class JavaChunkReader {
public:
    virtual ~JavaChunkReader() = default;
    // The region file r.<rx>.<rz>.mca of the dimension in either folder layout, or none.
    virtual std::optional<std::filesystem::path> region_file(const std::string& world_dir, const std::string& dimension,
                                                             int32_t rx, int32_t rz) const = 0;
    // Inflates one chunk record (compression byte and payload, capped at 64 MiB), decodes its
    // NBT and lets the column parser choose each column's block.
    virtual ChunkDecode decode_columns(uint8_t compression, std::span<const uint8_t> payload,
                                       const SurfaceOptions& options, const ColumnSink& sink) const = 0;
};

// The colour of a Java column: biome-tinted grass, foliage and water, else the block table.
// Returns false for an empty block name (the cell stays empty).
bool java_column_color(const SurfaceColumn& column, uint8_t rgb[3]);

// One raster per requested chunk, in request order. Each region file is read once, whole.
// Never fails as a whole: problems show per chunk as absent or torn.
std::vector<ChunkRaster> sample_java_tile_chunks(const JavaChunkReader& reader, const std::string& world_dir,
                                                 const std::string& dimension, std::span<const ChunkPos> chunks,
                                                 const SurfaceOptions& options);

// The raster of one chunk of a region file held in memory (the per-chunk rules of the sampler).
// With `damage` (one per region file and request), costly failures are counted there, and
// once it is exhausted every present chunk of the file is torn without being inflated.
ChunkRaster sample_region_chunk(const JavaChunkReader& reader, std::span<const uint8_t> region, ChunkPos pos,
                                const SurfaceOptions& options, RegionDamage* damage = nullptr);

// ---- Bedrock ----

// Reads surface columns from an open Bedrock database, which the reader keeps open. One reader
// is used by one thread at a time.
class BedrockChunkReader {
public:
    virtual ~BedrockChunkReader() = default;
    // The 256 surface columns of a chunk (dimension 0 overworld, 1 nether, 2 end). A chunk
    // without terrain may deliver nothing or only empty columns.
    virtual void surface_columns(int32_t dimension, int32_t cx, int32_t cz, bool hide_water,
                                 std::optional<CaveWindow> cave, const ColumnSink& sink) = 0;
    // The stamp of the database files the reader reads, as they were when the database opened
    // (a tile drawn through it carries their identity); null when it reads no such database.
    virtual const DbFolderStamp* source_stamp() const { return nullptr; }
};

// One raster per chunk, in order; never torn.
std::vector<ChunkRaster> sample_bedrock_tile_chunks(BedrockChunkReader& reader, std::string_view dimension,
                                                    std::span<const ChunkPos> chunks, bool hide_water,
                                                    std::optional<CaveWindow> cave);

}  // namespace qm
