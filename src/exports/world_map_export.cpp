/*
 * Renders one dimension of a world as a single shaded top-down TIFF image. export_world_map checks
 * the output path, takes the one export slot, lists the regions of a Bedrock or Java world and
 * wraps that edition's chunk sampler in the job. run_world_map_job derives the geometry, checks
 * the image size, the description and the memory before creating the file, then fills a buffer one
 * row of regions at a time: biome underlay first when the job asks for it, then surfaces. Each
 * buffer row goes to the TIFF writer. Cancellation and changes to the world folder are checked
 * before every row and before finishing.
 */
#include "exports/world_map_export.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "bedrock/chunk_reader.h"
#include "bedrock/db_cache.h"
#include "exports/output_paths.h"
#include "exports/world_map_tiff.h"
#include "render/biome_tiles.h"
#include "render/tile_assembly.h"
#include "render/tile_grid.h"
#include "render/tile_sources.h"
#include "world/region_reader.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// Blocks along a region edge. For the limit below, 2147483647 / 512 = 4194303, and minus 2 gives
// 4194301. A margin region one step further out, 4194302, still ends at block 4194303 x 512 - 1 =
// 2147483135, inside int32.
constexpr int32_t kRegionBlocks = 512;
// Regions whose blocks, with the box's margin, stay inside the 32-bit block range.
constexpr int64_t kMaxRegion = (int64_t(std::numeric_limits<int32_t>::max()) / kRegionBlocks) - 2;

// Packs two signed coordinates into one key through their unsigned 32-bit patterns, so negative
// values still give distinct keys.
uint64_t key_of(int32_t a, int32_t b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }

// round(channel * factor) for the three shades: higher than the reference, level, lower.
struct ShadeTables {
    std::array<std::array<uint8_t, 256>, 3> t{};
    ShadeTables() {
        // Channel 200, for example, maps to 200 when higher, round(172.55) = 173 when level and
        // round(141.18) = 141 when lower.
        const double factors[3] = {1.0, 220.0 / 255.0, 180.0 / 255.0};
        for (int f = 0; f < 3; ++f)
            for (int c = 0; c < 256; ++c) t[size_t(f)][size_t(c)] = uint8_t(std::clamp(std::round(c * factors[f]), 0.0, 255.0));
    }
};
// Built once during static initialisation and only read afterwards, including by painting threads.
const ShadeTables kShades;

// Index into kShades, where the reference is the height to the north. A block above it keeps full
// brightness and a block below it is drawn darkest.
int shade_of(double y, double reference) { return y > reference ? 0 : (y == reference ? 1 : 2); }

// Channels are clamped to 255 before lookup because averaged sums arrive as uint32. Alpha is
// always opaque.
void put(uint8_t* px, uint32_t r, uint32_t g, uint32_t b, int shade) {
    const auto& t = kShades.t[size_t(shade)];
    px[0] = t[std::min<uint32_t>(r, 255)];
    px[1] = t[std::min<uint32_t>(g, 255)];
    px[2] = t[std::min<uint32_t>(b, 255)];
    px[3] = 255;
}


// The 4-byte cell of block (bx, bz) in a chunk's 16 x 16 raster, row by z then x. The & 15 gives
// the local coordinate for negative blocks too: -1 & 15 = 15.
const uint8_t* cell(const uint8_t* cells, int32_t bx, int32_t bz) { return cells + 4 * ((bz & 15) * 16 + (bx & 15)); }

std::string dims_text(uint64_t w, uint64_t h) { return std::to_string(w) + "\u00D7" + std::to_string(h); }

// The description as it will be written, with the widest possible time, for the size check.
WorldMapDescription description_of(const WorldMapJob& job, const WorldMapGeometry& g) {
    // Carries the seed, version and flags of the job and the region box including its one-region
    // margin; the time is supplied when world_map_description is called.
    WorldMapDescription d;
    d.dimension = job.dimension;
    d.seed_low = job.seed_low;
    d.seed_high = job.seed_high;
    d.mc_version = job.mc_version;
    d.world_flags = job.world_flags;
    d.min_rx = g.box.min_rx;
    d.min_rz = g.box.min_rz;
    d.max_rx = g.box.max_rx;
    d.max_rz = g.box.max_rz;
    d.blocks_per_pixel = g.bpp;
    return d;
}

// Seconds since the epoch; a clock set before it gives 0.
uint64_t unix_now() {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    return s < 0 ? 0 : uint64_t(s);
}

// Rounds up to whole MiB: 1 byte gives "1 MiB" and 1048577 bytes give "2 MiB".
std::string mib(uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

}  // namespace

// NaN and anything below 0.25 become 0.25, and anything above 16 becomes 16; 40 gives 16.
double clamp_blocks_per_pixel(double bpp) {
    if (std::isnan(bpp) || bpp < 0.25) return 0.25;
    return bpp > 16 ? 16 : bpp;
}

// Pixels per region edge: 0.25 gives 2048, 16 gives 32, and 3 gives round(170.67) = 171.
uint32_t region_pixel_edge(double bpp) { return uint32_t(std::round(kRegionBlocks / clamp_blocks_per_pixel(bpp))); }

// Regions beyond kMaxRegion on either axis are ignored. The box is the bounding box of the rest
// grown by one region on each side. Regions (0,0) and (2,-1), for example, give x -1..3 and z
// -2..1, and the image is cols() x px by rows() x px pixels.
Result<WorldMapGeometry> world_map_geometry(std::span<const RegionPair> regions, double blocks_per_pixel) {
    bool any = false;
    int64_t min_x = 0, max_x = 0, min_z = 0, max_z = 0;
    for (const auto& [x, z] : regions) {
        if (std::abs(int64_t(x)) > kMaxRegion || std::abs(int64_t(z)) > kMaxRegion) continue;
        if (!any) {
            min_x = max_x = x;
            min_z = max_z = z;
            any = true;
        }
        min_x = std::min<int64_t>(min_x, x);
        max_x = std::max<int64_t>(max_x, x);
        min_z = std::min<int64_t>(min_z, z);
        max_z = std::max<int64_t>(max_z, z);
    }
    // Reached both for an empty list and for a list whose regions are all beyond kMaxRegion.
    if (!any) return fail("No generated chunks found for this dimension.");
    WorldMapGeometry g;
    g.box = RegionBox{int32_t(min_x - 1), int32_t(min_z - 1), int32_t(max_x + 1), int32_t(max_z + 1)};
    g.bpp = clamp_blocks_per_pixel(blocks_per_pixel);
    g.px = region_pixel_edge(g.bpp);
    g.width = g.box.cols() * g.px;
    g.height = g.box.rows() * g.px;
    if (g.width < 1 || g.width > kMaxWorldMapEdge || g.height < 1 || g.height > kMaxWorldMapEdge) {
        return fail("Export dimensions " + dims_text(g.width, g.height) + " out of range.");
    }
    return g;
}

// One row of regions: full image width by one region's pixel height, 4 bytes each. Width 2560 at
// px 512 gives 5 MiB.
uint64_t world_map_working_bytes(const WorldMapGeometry& g) { return g.width * g.px * 4; }

void paint_region_surface(std::span<const ChunkRaster> rasters, int32_t rx, int32_t rz, double bpp, uint32_t px,
                          uint8_t* rgba, size_t row_stride) {
    // A stride of 0 means the region is drawn into its own buffer px pixels wide. Pixels without a
    // chunk or with an empty cell (height byte 0) are left untouched, so the underlay shows
    // through.
    if (row_stride == 0) row_stride = size_t(px) * 4;
    const RasterIndex map(rasters);
    if (map.empty()) return;
    const double x0 = double(rx) * kRegionBlocks;
    const double z0 = double(rz) * kRegionBlocks;

    // At one block per pixel or finer, each pixel reads one block. The column blocks are computed
    // once, and the reference is the block just north, taken from the chunk to the north when lz
    // is 0. Without that chunk the reference is the block itself, which shades it level.
    if (bpp <= 1.0) {
        std::vector<int32_t> xs(px);
        for (uint32_t i = 0; i < px; ++i) xs[i] = saturate_i32(std::floor(x0 + i * bpp));
        for (uint32_t j = 0; j < px; ++j) {
            const int32_t bz = saturate_i32(std::floor(z0 + j * bpp));
            const int32_t cz = bz >> 4;
            const int32_t lz = bz & 15;
            uint8_t* row = rgba + size_t(j) * row_stride;
            for (uint32_t i = 0; i < px; ++i) {
                const int32_t bx = xs[i];
                const uint8_t* cells = map.find(bx >> 4, cz);
                if (!cells) continue;
                const uint8_t* c = cell(cells, bx, bz);
                if (c[3] == 0) continue;
                const int32_t y = c[3] - 64;
                int32_t reference = y;
                if (lz > 0) {
                    reference = cell(cells, bx, bz - 1)[3] - 64;
                } else if (const uint8_t* north = map.find(bx >> 4, cz - 1)) {
                    reference = cell(north, bx, 15)[3] - 64;
                }
                put(row + size_t(i) * 4, c[0], c[1], c[2], shade_of(y, reference));
            }
        }
        return;
    }

    // Samples every step blocks inside the pixel's bpp x bpp square: bpp 4 gives step 1 and 16
    // samples, and bpp 16 gives step 4, also 16 samples.
    const double step = std::max(1.0, std::round(bpp * 0.25));
    // Per column, the height of the last painted pixel above in this region. The top row has none
    // and shades level, and a pixel without samples leaves the value as it was.
    std::vector<std::optional<double>> previous(px);
    for (uint32_t j = 0; j < px; ++j) {
        const double zb = z0 + j * bpp;
        uint8_t* row = rgba + size_t(j) * row_stride;
        for (uint32_t i = 0; i < px; ++i) {
            const double xb = x0 + i * bpp;
            uint32_t sum[4] = {0, 0, 0, 0};
            uint32_t count = 0;
            for (double dz = 0; dz < bpp; dz += step) {
                const int32_t bz = saturate_i32(std::floor(zb + dz));
                for (double dx = 0; dx < bpp; dx += step) {
                    const int32_t bx = saturate_i32(std::floor(xb + dx));
                    const uint8_t* cells = map.find(bx >> 4, bz >> 4);
                    if (!cells) continue;
                    const uint8_t* c = cell(cells, bx, bz);
                    if (c[3] == 0) continue;
                    for (int k = 0; k < 4; ++k) sum[k] += c[k];
                    ++count;
                }
            }
            if (count == 0) continue;
            // Integer average of the stored height bytes, then the offset: bytes 100 and 103 give
            // 203 / 2 = 101, so y = 37.
            const double y = double(sum[3] / count) - 64;
            const double reference = previous[i].value_or(y);
            previous[i] = y;
            put(row + size_t(i) * 4, sum[0] / count, sum[1] / count, sum[2] / count, shade_of(y, reference));
        }
    }
}

// MemAvailable from /proc/meminfo, converted from kiB to bytes. Each line is read as name and
// number, and the rest of the line (the unit) is dropped. Gives none when the file or the line is
// absent.
std::optional<uint64_t> system_available_memory() {
    std::ifstream in("/proc/meminfo");
    std::string name;
    uint64_t kib = 0;
    std::string unit;
    while (in >> name >> kib) {
        std::getline(in, unit);
        if (name == "MemAvailable:") return kib * 1024;
    }
    return std::nullopt;
}

Status run_world_map_job(const WorldMapJob& job) {
    auto geometry = world_map_geometry(job.regions, job.blocks_per_pixel);
    if (!geometry) return fail(geometry.error());
    const WorldMapGeometry& g = *geometry;
    const WorldMapDescription description = description_of(job, g);

    // Everything that can be known before drawing is checked before drawing.
    const std::string widest = world_map_description(std::numeric_limits<uint64_t>::max(), description);
    // The description is measured with the largest possible time, so the one written at the end
    // with the real time is no longer than what passes here.
    if (Status st = check_tiff_size(g.width, g.height, widest.size()); !st) return st;
    if (Status st = check_tiff_description(widest); !st) return st;
    const uint64_t needed = world_map_working_bytes(g);
    // A memory figure in the job overrides the system reading. When neither is known, only the
    // allocation below can refuse.
    const std::optional<uint64_t> available = job.available_memory ? job.available_memory : system_available_memory();
    if (available && needed > *available) {
        return fail("Export needs " + mib(needed) + " of memory for one row of regions of a " +
                    dims_text(g.width, g.height) + " image, but only " + mib(*available) + " are available.");
    }
    std::vector<uint8_t> row;
    try {
        // A failed allocation becomes an error message instead of an exception.
        row.assign(size_t(g.width) * g.px * 4, 0);
    } catch (const std::bad_alloc&) {
        return fail("Export needs " + mib(needed) + " of memory for one row of regions of a " +
                    dims_text(g.width, g.height) + " image, which the system cannot give.");
    }
    auto writer = WorldMapTiffWriter::create(job.output_path, g.width, g.height);
    if (!writer) return fail(writer.error());
    // The path was checked before; this is the folder the file really goes into.
    if (const fs::path folder = (*writer)->folder_now(); !folder.empty() && lies_within(folder, job.world_dir)) {
        return fail("Cannot create output file: " + job.output_path.string() + " lies inside the world folder " +
                    job.world_dir.string() + " that the export reads");
    }

    // Box regions not in this set get only the background and count as done_biome.
    std::unordered_set<uint64_t> listed;
    listed.reserve(job.regions.size());
    for (const auto& [x, z] : job.regions) listed.insert(key_of(x, z));

    MapExportProgress progress;
    // Counts every region of the box, margins and gaps included.
    progress.total = uint32_t(g.box.cols() * g.box.rows());
    progress.unreadable = job.unreadable;
    const size_t region_row_bytes = size_t(g.px) * 4;
    const size_t image_row_bytes = size_t(g.width) * 4;
    // Reused for each region: its 32 x 32 chunk positions, where k & 31 is the column and k >> 5
    // the row.
    std::vector<ChunkPos> chunks(1024);

    const uint32_t cols = uint32_t(g.box.cols());
    // One to cols threads; a hardware_concurrency of 0 gives 1.
    const uint32_t workers = std::clamp<uint32_t>(std::thread::hardware_concurrency(), 1, cols);

    for (int32_t rz = g.box.min_rz; rz <= g.box.max_rz; ++rz) {
        // Checked before each row, so a cancel or a changed world stops the export between rows.
        if (job.cancel && job.cancel->load()) return fail("Export cancelled.");
        if (Status same = job.world.check(); !same) return same;
        // The biome background of the whole row first, its regions on several threads, each
        // drawn straight into its place in the row.
        std::atomic<uint32_t> next{0};
        // Threads take column indices from the shared counter. Each region writes only its own px
        // x 4-byte slice of every image row, so threads never overlap.
        auto underlay = [&] {
            for (uint32_t c = next++; c < cols; c = next++) {
                fill_biome_underlay(job.seed_low, job.seed_high, job.mc_version, job.world_flags, job.dimension,
                                    (g.box.min_rx + int32_t(c)) * kRegionBlocks, rz * kRegionBlocks, g.bpp, g.px,
                                    row.data() + size_t(c) * region_row_bytes, image_row_bytes);
            }
        };
        // Without a background the row is zeroed, which also clears the previous row's pixels,
        // since surface painting skips empty cells.
        if (!job.biome_background) {
            std::fill(row.begin(), row.end(), uint8_t(0));
        } else {
            // The jthreads join when this block ends, before any surface is painted.
            std::vector<std::jthread> helpers;
            for (uint32_t k = 1; k < workers; ++k) helpers.emplace_back(underlay);
            underlay();
        }
        // Then the surfaces, region by region from west to east.
        for (int32_t rx = g.box.min_rx; rx <= g.box.max_rx; ++rx) {
            if (!listed.count(key_of(rx, rz))) {
                ++progress.done_biome;
            } else {
                // k = 33, for example, gives chunk (rx*32 + 1, rz*32 + 1).
                for (int32_t k = 0; k < 1024; ++k) chunks[size_t(k)] = ChunkPos{rx * 32 + (k & 31), rz * 32 + (k >> 5)};
                // Without a sampler, a listed region is counted but keeps only its background.
                if (job.sample) {
                    const std::vector<ChunkRaster> rasters = job.sample(chunks);
                    paint_region_surface(rasters, rx, rz, g.bpp, g.px,
                                         row.data() + size_t(rx - g.box.min_rx) * region_row_bytes, image_row_bytes);
                }
                ++progress.done_chunk;
            }
            if (job.progress) job.progress(progress);
        }
        // Passes the whole buffer, px image rows, for this row of regions.
        if (Status st = (*writer)->write_rows(row); !st) return st;
    }
    // Checked again after the last row, so a cancel or world change during it still prevents the
    // file from being finished.
    if (job.cancel && job.cancel->load()) return fail("Export cancelled.");
    if (Status same = job.world.check(); !same) return same;
    return (*writer)->finish(world_map_description(unix_now(), description));
}

// ---- the command ----

Status check_world_map_output(const std::string& output_path, const std::string& world_dir) {
    // Refusals in order: no path, a relative path, a path inside the world folder, an existing
    // directory, and an existing file that is not such a TIFF. A path that does not exist passes.
    // symlink_status judges a link at the path itself, not its target.
    const std::string refused = "Cannot create output file: ";
    if (output_path.empty()) return fail(refused + "no file chosen");
    const fs::path out(output_path);
    if (!out.is_absolute()) return fail(refused + output_path + " is not an absolute path");
    if (lies_within(out, world_dir)) {
        return fail(refused + output_path + " lies inside the world folder " + world_dir + " that the export reads");
    }
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(out, ec);
    if (!fs::exists(st)) return ok_status();
    if (fs::is_directory(st)) return fail(refused + std::make_error_code(std::errc::is_a_directory).message());
    if (!is_world_map_tiff(out)) return fail(refused + output_path + " exists and is not a TIFF map this program wrote");
    return ok_status();
}

Result<MapExportOutcome> export_world_map(const WorldMapEnv& env, const WorldMapRequest& request) {
    // A token in env.begun means the caller already holds the slot; otherwise this call tries to
    // take it, and fails when another export holds it.
    std::optional<CancelToken> token = env.begun ? std::optional<CancelToken>(env.begun) : env.cancel->try_begin();
    if (!token) return fail("A world-map export is already running.");
    // Ends the slot on every return, but only when this call began it.
    struct Release {
        ExportCancel* slot;
        ~Release() {
            if (slot) slot->end();
        }
    } release{env.begun ? nullptr : env.cancel};
    if (Status st = check_world_map_output(request.output_path, request.world_dir); !st) return Error{st.error()};

    WorldMapJob job;
    job.world = WorldFolderWatch(request.world_dir);  // before anything of it is read
    job.dimension = request.dimension;
    job.output_path = request.output_path;
    job.world_dir = request.world_dir;
    job.blocks_per_pixel = request.blocks_per_pixel;
    job.seed_low = request.seed_low;
    job.seed_high = request.seed_high;
    job.mc_version = request.mc_version;
    job.world_flags = request.world_flags;
    job.cancel = *token;
    job.progress = env.progress;
    job.available_memory = env.available_memory;

    const bool hide_water = request.hide_water;
    const std::string dimension = request.dimension;
    std::shared_ptr<BedrockChunkReader> bedrock;
    // Only the exact text "bedrock" selects the database; anything else is read as Java.
    if (request.edition == "bedrock") {
        auto opened = env.db_cache->open(request.world_dir);
        if (!opened) return fail(opened.error());
        std::shared_ptr<BedrockDb> db = std::move(opened.value());
        if (auto read = db->index_status(); !read) return Error{read.error()};
        // Damaged parts leave their chunks out of the image: the export says so.
        if (const auto& damage = db->damage()) job.unreadable = damage->message;
        job.regions = list_bedrock_regions(db->chunk_index(), bedrock_dimension_code(dimension));
        job.biome_background = false;  // only Java generation is predicted
        // The reader holds its own reference: the cache may move on to another world meanwhile.
        bedrock = bedrock_db_chunk_reader(std::move(db));
        // The lambda's copy of the shared pointer keeps the reader alive for as long as job.sample
        // exists.
        job.sample = [bedrock, dimension, hide_water](std::span<const ChunkPos> chunks) {
            return sample_bedrock_tile_chunks(*bedrock, dimension, chunks, hide_water, std::nullopt);
        };
    } else {
        job.regions = list_java_regions(request.world_dir, dimension);
        // Borrowed from env and only used within run_world_map_job below.
        const JavaChunkReader* java = env.java;
        const std::string world_dir = request.world_dir;
        job.sample = [java, world_dir, dimension, hide_water](std::span<const ChunkPos> chunks) {
            SurfaceOptions options;
            options.hide_water = hide_water;
            return sample_java_tile_chunks(*java, world_dir, dimension, chunks, options);
        };
    }
    if (Status st = run_world_map_job(job); !st) return Error{st.error()};
    // Returns the damage message, if any, so the caller can report the chunks left out.
    return MapExportOutcome{job.unreadable};
}

}  // namespace qm
