/*
 * Turns stored chunks into rasters of 256 cells, each holding a colour and a height byte, for the
 * map tiles. For Java, sample_java_tile_chunks drops repeated positions, groups the rest by region
 * file, reads each file once and passes each chunk to sample_region_chunk. That function finds the
 * chunk's record, checks the file's RegionDamage, lets the reader decode the columns and colours
 * them through a ColourMemo over java_column_color. java_column_color tints water, grass and
 * foliage by biome before falling back to block_map_color. The Bedrock path colours each column
 * straight from block_map_color. A height byte of 0 marks a cell with no column.
 */
#include "render/chunk_sampling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>

#include "common/dimension.h"
#include "render/tile_cache.h"
#include "world/inflate.h"
#include "world/region_reader.h"
#include "common/file_io.h"

namespace qm {

namespace {

// The grass and foliage tint of one biome, both written as 0xRRGGBB; a biome found in no entry
// takes kDefaultGrass and kDefaultFoliage.
struct BiomeTint {
    std::string_view biome;
    uint32_t grass;  // 0xRRGGBB
    uint32_t foliage;
};

constexpr uint32_t kDefaultGrass = 0x91BD59;
constexpr uint32_t kDefaultFoliage = 0x77AB2F;

// Searched front to back by exact match against the column's biome string, and the first hit wins.
constexpr BiomeTint kBiomeTints[] = {
    {"swamp", 0x6A7039, 0x6A7039},
    {"mangrove_swamp", 0x6A7039, 0x8DB127},
    {"taiga", 0x86B783, 0x68A464},
    {"old_growth_pine_taiga", 0x86B783, 0x68A464},
    {"old_growth_spruce_taiga", 0x86B783, 0x68A464},
    {"grove", 0x80B497, 0x60A17B},
    {"ice_spikes", 0x80B497, 0x60A17B},
    {"snowy_taiga", 0x80B497, 0x60A17B},
    {"snowy_beach", 0x80B497, 0x60A17B},
    {"snowy_plains", 0x80B497, 0x60A17B},
    {"snowy_slopes", 0x80B497, 0x60A17B},
    {"jagged_peaks", 0x80B497, 0x60A17B},
    {"frozen_peaks", 0x80B497, 0x60A17B},
    {"frozen_river", 0x80B497, 0x60A17B},
    {"frozen_ocean", 0x80B497, 0x60A17B},
    {"deep_frozen_ocean", 0x80B497, 0x60A17B},
    {"desert", 0xBFB755, 0xAEA42A},
    {"savanna", 0xBFB755, 0xAEA42A},
    {"savanna_plateau", 0xBFB755, 0xAEA42A},
    {"windswept_savanna", 0xBFB755, 0xAEA42A},
    {"jungle", 0x59C93C, 0x30BB0B},
    {"sparse_jungle", 0x59C93C, 0x30BB0B},
    {"bamboo_jungle", 0x59C93C, 0x30BB0B},
    {"forest", 0x79C05A, 0x59AE30},
    {"flower_forest", 0x79C05A, 0x59AE30},
    {"birch_forest", 0x88BB67, 0x6BA941},
    {"old_growth_birch_forest", 0x88BB67, 0x6BA941},
    {"dark_forest", 0x507A32, 0x59AE30},
    {"pale_garden", 0x507A32, 0x59AE30},
    {"meadow", 0x83BB6D, 0x63A948},
    {"cherry_grove", 0xB6DB61, 0xB6DB61},
    {"dappled_forest", 0xB1A65B, 0x9E814D},
    {"badlands", 0x90814D, 0x9E814D},
    {"eroded_badlands", 0x90814D, 0x9E814D},
    {"wooded_badlands", 0x90814D, 0x9E814D},
    {"stony_shore", 0x8AB689, 0x6DA36B},
    {"windswept_hills", 0x8AB689, 0x6DA36B},
    {"windswept_forest", 0x8AB689, 0x6DA36B},
    {"windswept_gravelly_hills", 0x8AB689, 0x6DA36B},
    {"stony_peaks", 0x9ABE4B, 0x82AC1E},
    {"mushroom_fields", 0x55C93F, 0x2BBB0F},
};

// A biome's own water colour as 0xRRGGBB; a biome not listed takes kWaterColor.
struct BiomeWater {
    std::string_view biome;
    uint32_t water;
};

constexpr BiomeWater kBiomeWater[] = {
    {"swamp", 0x617B64},
    {"mangrove_swamp", 0x3A7A6A},
    {"meadow", 0x0E4ECF},
    {"cherry_grove", 0x5DB7EF},
    {"warm_ocean", 0x43D5EE},
    {"deep_warm_ocean", 0x43D5EE},
    {"lukewarm_ocean", 0x45ADF2},
    {"deep_lukewarm_ocean", 0x45ADF2},
    {"cold_ocean", 0x3D57D6},
    {"deep_cold_ocean", 0x3D57D6},
    {"frozen_ocean", 0x3938C9},
    {"frozen_river", 0x3938C9},
    {"deep_frozen_ocean", 0x3938C9},
};

// Picks which of the biome's two tints a block takes.
enum class Tint { Grass, Foliage };

struct TintedBlock {
    std::string_view block;
    Tint tint;
    float factor;
};

// Each factor scales all three channels of the chosen tint. For grass_block in a biome with no
// entry, the default grass 0x91BD59 = (145, 189, 89) times 0.72 gives (104.4, 136.08, 64.08),
// which rounds to (104, 136, 64).
constexpr TintedBlock kTintedBlocks[] = {
    {"grass_block", Tint::Grass, 0.72f},   {"grass", Tint::Grass, 0.7f},          {"short_grass", Tint::Grass, 0.7f},
    {"tall_grass", Tint::Grass, 0.7f},     {"sugar_cane", Tint::Grass, 0.7f},     {"fern", Tint::Grass, 0.65f},
    {"large_fern", Tint::Grass, 0.65f},    {"oak_leaves", Tint::Foliage, 0.55f},  {"vine", Tint::Foliage, 0.55f},
    {"jungle_leaves", Tint::Foliage, 0.6f}, {"acacia_leaves", Tint::Foliage, 0.6f},
    {"dark_oak_leaves", Tint::Foliage, 0.48f},
};

// Rounds, then clamps to 0..255 before narrowing, so a value outside the byte range cannot wrap.
uint8_t channel(float v) { return static_cast<uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }

// Unpacks the written order 0xRRGGBB, with red in the high byte, whereas put_packed reads
// PackedColor, where red sits in the low byte.
void put_rgb(uint32_t rrggbb, uint8_t rgb[3]) {
    rgb[0] = static_cast<uint8_t>(rrggbb >> 16);
    rgb[1] = static_cast<uint8_t>(rrggbb >> 8);
    rgb[2] = static_cast<uint8_t>(rrggbb);
}

void put_packed(PackedColor c, uint8_t rgb[3]) {
    rgb[0] = red_of(c);
    rgb[1] = green_of(c);
    rgb[2] = blue_of(c);
}

// Puts x in the high 32 bits and z in the low 32 bits. The casts through uint32_t keep a negative
// coordinate's bit pattern without sign-extending it into the other half, so distinct (x, z) pairs
// give distinct keys.
uint64_t pos_key(int32_t x, int32_t z) {
    return (uint64_t{static_cast<uint32_t>(x)} << 32) | static_cast<uint32_t>(z);
}

// Both carry no pixels and differ only in the torn flag.
ChunkRaster absent(ChunkPos pos) { return ChunkRaster{pos.cx, pos.cz, nullptr, false}; }
ChunkRaster torn(ChunkPos pos) { return ChunkRaster{pos.cx, pos.cz, nullptr, true}; }

}  // namespace

// Adds 64 in 64-bit arithmetic so no y can overflow, and clamps at 1 so that 0 stays free to mean
// no column. For example, y = -64 gives 0 and is raised to 1, y = 100 gives 164, and y = 300 gives
// 255.
uint8_t height_byte(int32_t y) { return static_cast<uint8_t>(std::clamp<int64_t>(int64_t{y} + 64, 1, 255)); }

bool java_column_color(const SurfaceColumn& column, uint8_t rgb[3]) {
    std::string_view block = column.block;
    if (block.empty()) return false;
    // Ten characters is the length of "minecraft:".
    if (block.starts_with("minecraft:")) block.remove_prefix(10);
    const int32_t y = column.y;
    auto from_table = [&] {
        put_packed(block_map_color(block, y), rgb);
        return true;
    };
    // With no biome, water and grass are coloured by block_map_color's table rules alone.
    if (column.biome.empty()) return from_table();

    if (block == "water") {
        uint32_t water = kWaterColor;
        for (const auto& w : kBiomeWater) {
            if (w.biome == column.biome) {
                water = w.water;
                break;
            }
        }
        // Only water keeps its depth shading here; tinted blocks below ignore y.
        put_packed(water_map_color(water, y), rgb);
        return true;
    }
    // The first entry naming this block decides the tint and factor.
    for (const auto& t : kTintedBlocks) {
        if (t.block != block) continue;
        uint32_t grass = kDefaultGrass, foliage = kDefaultFoliage;
        for (const auto& b : kBiomeTints) {
            if (b.biome == column.biome) {
                grass = b.grass;
                foliage = b.foliage;
                break;
            }
        }
        uint8_t base[3];
        put_rgb(t.tint == Tint::Grass ? grass : foliage, base);
        for (int i = 0; i < 3; ++i) rgb[i] = channel(static_cast<float>(base[i]) * t.factor);
        return true;
    }
    return from_table();
}

namespace {

// The columns of one chunk repeat a few names many times over: the colours
// of the last names met are kept while the chunk is coloured. Water is
// shaded by its height and always computed.
class ColourMemo {
public:
    // Caches by the addresses and lengths of the two views, not by their text, in 16 slots picked
    // by hashing both addresses. Text held at another address fills its own slot, and a colliding
    // pair evicts the slot's occupant. A false result is cached as well, and it leaves the
    // caller's cell untouched.
    bool colour(const SurfaceColumn& column, uint8_t rgb[3]) {
        // Water bypasses the cache because its colour depends on y, which is not part of the key.
        if (column.block == "water" || column.block == "minecraft:water") return java_column_color(column, rgb);
        const auto a = reinterpret_cast<uintptr_t>(column.block.data());
        const auto b = reinterpret_cast<uintptr_t>(column.biome.data());
        Slot& slot = slots_[((a >> 3) ^ (a >> 9) ^ (b >> 3) ^ (b >> 11)) % slots_.size()];
        // A hit needs the same data pointer and size for both block and biome; anything else
        // recolours and replaces the slot.
        if (!slot.used || slot.block.data() != column.block.data() || slot.block.size() != column.block.size() ||
            slot.biome.data() != column.biome.data() || slot.biome.size() != column.biome.size()) {
            slot.used = true;
            slot.block = column.block;
            slot.biome = column.biome;
            slot.shown = java_column_color(column, slot.rgb);
        }
        if (slot.shown) std::copy(slot.rgb, slot.rgb + 3, rgb);
        return slot.shown;
    }

private:
    struct Slot {
        bool used = false;
        bool shown = false;
        std::string_view block, biome;
        uint8_t rgb[3] = {0, 0, 0};
    };
    std::array<Slot, 16> slots_{};
};

}  // namespace

// The & 31 gives the chunk's index inside its region, and two's complement keeps negative
// coordinates right: -1 & 31 is 31. Empty and damaged slots return before any work. Once the
// file's damage record is exhausted, or it refuses this record, the chunk is torn without being
// inflated.
ChunkRaster sample_region_chunk(const JavaChunkReader& reader, std::span<const uint8_t> region, ChunkPos pos,
                                const SurfaceOptions& options, RegionDamage* damage) {
    const ChunkRecord record = locate_region_chunk(region, pos.cx & 31, pos.cz & 31);
    if (record.slot == ChunkSlot::Absent) return absent(pos);
    if (record.slot == ChunkSlot::Damaged) return torn(pos);
    if (damage && (damage->exhausted() || !damage->claim(record))) return torn(pos);

    // Starts with no pixels; they are allocated only if the reader calls the sink, so a Torn or
    // NoColumns outcome leaves none.
    ChunkRaster raster = absent(pos);
    const ChunkDecode outcome = reader.decode_columns(
        record.compression, record.payload, options, [&](std::span<const SurfaceColumn> cols) {
            raster.pixels = std::make_unique<ChunkCells>();  // zeroed
            ColourMemo memo;
            // At most 256 cells are filled; cells past a shorter column list stay zero, meaning no
            // column.
            const size_t n = std::min<size_t>(cols.size(), 256);
            for (size_t k = 0; k < n; ++k) {
                uint8_t* cell = raster.pixels->data() + 4 * k;
                // When no colour is given, the height byte stays 0 too, so the cell reads as
                // empty.
                if (!memo.colour(cols[k], cell)) continue;
                cell[3] = height_byte(cols[k].y);
            }
        });
    switch (outcome) {
        case ChunkDecode::CostlyTorn:
            // Costly failures are the only outcome charged to the file's damage record.
            if (damage) damage->note_costly();  // counted, and remembered so no request decodes it again
            return torn(pos);
        case ChunkDecode::Torn:
            return torn(pos);
        case ChunkDecode::NoColumns:
            return absent(pos);
        case ChunkDecode::Columns:
            return raster;
    }
    return absent(pos);
}

// Returns one raster per request in request order. A missing region file leaves its chunks absent,
// a file that cannot be read marks them torn, and a file of 4095 bytes or fewer leaves them
// absent.
std::vector<ChunkRaster> sample_java_tile_chunks(const JavaChunkReader& reader, const std::string& world_dir,
                                                 const std::string& dimension, std::span<const ChunkPos> chunks,
                                                 const SurfaceOptions& options) {
    // Distinct positions grouped by region; each region file is read once.
    std::map<std::pair<int32_t, int32_t>, std::vector<ChunkPos>> by_region;
    std::unordered_map<uint64_t, ChunkRaster> done;
    done.reserve(chunks.size());
    for (const ChunkPos& p : chunks) {
        // try_emplace fails on a repeated position, so each chunk is sampled once. The >> 5 is an
        // arithmetic shift that floors, so cx = -1 falls in region -1.
        if (!done.try_emplace(pos_key(p.cx, p.cz), absent(p)).second) continue;
        by_region[{p.cx >> 5, p.cz >> 5}].push_back(p);
    }
    for (const auto& [region_pos, members] : by_region) {
        const auto path = reader.region_file(world_dir, dimension, region_pos.first, region_pos.second);
        if (!path) continue;  // absent
        const auto bytes = read_whole_file_uncleared(*path);
        if (!bytes) {
            for (const ChunkPos& p : members) done[pos_key(p.cx, p.cz)].torn = true;
            continue;
        }
        if (bytes->size() <= 4095) continue;  // absent
        // One damage record per region file, shared by all of that file's chunks in this request.
        RegionDamage damage;  // a damaged file costs a bounded amount of work
        for (const ChunkPos& p : members)
            done[pos_key(p.cx, p.cz)] = sample_region_chunk(reader, *bytes, p, options, &damage);
    }
    std::vector<ChunkRaster> out;
    out.reserve(chunks.size());
    // A repeated request gets absent. For example, [A, B, A] yields A's raster, B's raster, then
    // an absent A, because the first A moves the raster out and erases the entry.
    for (const ChunkPos& p : chunks) {
        auto it = done.find(pos_key(p.cx, p.cz));
        if (it == done.end()) {
            out.push_back(absent(p));  // asked for twice: the first entry took the raster
        } else {
            out.push_back(std::move(it->second));
            done.erase(it);
        }
    }
    return out;
}

// Uses no region grouping, biome tint or damage record, so no raster here is ever torn.
std::vector<ChunkRaster> sample_bedrock_tile_chunks(BedrockChunkReader& reader, std::string_view dimension,
                                                    std::span<const ChunkPos> chunks, bool hide_water,
                                                    std::optional<CaveWindow> cave) {
    const int32_t dim = bedrock_dimension_code(dimension);
    std::vector<ChunkRaster> out;
    out.reserve(chunks.size());
    for (const ChunkPos& p : chunks) {
        ChunkRaster raster = absent(p);
        reader.surface_columns(dim, p.cx, p.cz, hide_water, cave, [&](std::span<const SurfaceColumn> cols) {
            const size_t n = std::min<size_t>(cols.size(), 256);
            for (size_t k = 0; k < n; ++k) {
                if (cols[k].block.empty()) continue;
                // Pixels are allocated at the first non-empty column, so a chunk whose columns are
                // all empty stays absent rather than showing empty cells.
                if (!raster.pixels) raster.pixels = std::make_unique<ChunkCells>();  // zeroed
                uint8_t* cell = raster.pixels->data() + 4 * k;
                put_packed(block_map_color(cols[k].block, cols[k].y), cell);
                cell[3] = height_byte(cols[k].y);
            }
        });
        out.push_back(std::move(raster));
    }
    return out;
}

}  // namespace qm
