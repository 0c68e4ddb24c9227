// Chunk columns: for each of a decoded Java chunk's 16x16 columns, the block
// seen from above, its height and its biome, with the map's two viewing
// options (hidden water, cave view). Reads every layout the game has saved
// chunks in: sections with "block_states" and "biomes" (the current one),
// "Level" sections with "Palette" and "BlockStates" and a chunk-wide
// "Biomes" array, and before that "Level" sections of numeric block ids
// ("Blocks", "Add", "Data"). Never fails; suspected format changes are
// reported once through format_guard.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/names.h"
#include "world/nbt.h"

namespace qm {

bool is_air_kind(std::string_view name);    // air, cave_air, void_air
bool is_water_kind(std::string_view name);  // ice, water, frosted_ice, bubble_column

// The 64-bit words of a packed array: the native words of a decoded tree, or
// big-endian words read in place from NBT bytes. A view: the words must
// outlive it.
class PackedLongs {
public:
    PackedLongs() = default;
    PackedLongs(std::span<const std::int64_t> native)
        : bytes_(reinterpret_cast<const unsigned char*>(native.data())), size_(native.size()) {}
    PackedLongs(const std::vector<std::int64_t>& native) : PackedLongs(std::span<const std::int64_t>(native)) {}
    static PackedLongs big_endian(const std::uint8_t* bytes, std::size_t count) {
        PackedLongs p;
        p.bytes_ = bytes;
        p.size_ = count;
        p.swap_ = std::endian::native == std::endian::little;
        return p;
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint64_t operator[](std::size_t i) const {
        std::uint64_t w;
        std::memcpy(&w, bytes_ + 8 * i, 8);
        return swap_ ? __builtin_bswap64(w) : w;
    }

private:
    const unsigned char* bytes_ = nullptr;
    std::size_t size_ = 0;
    bool swap_ = false;
};

// One parsed entry of the "sections" list. The names and arrays refer to the
// decoded tree (or the bytes it was read from), which must outlive the section.
struct ChunkSection {
    std::vector<std::string_view> block_palette;
    PackedLongs block_data;
    int block_bits = 4;
    bool block_spanning = false;  // entries may cross word boundaries (chunks saved before 1.16)
    // Sections of numeric block ids: the palette index of each of the 4,096
    // blocks, in place of block_data.
    std::vector<std::uint16_t> block_indices;
    bool has_biome_palette = false;
    std::vector<std::string_view> biome_palette;
    PackedLongs biome_data;
    int biome_bits = 0;
};

// What block_name_at can answer anywhere in a section, so that scans can pass
// over whole sections.
struct SectionKinds {
    bool only_air = true;           // every answer is an air kind
    bool only_air_or_water = true;  // every answer is an air or water kind
    bool only_ice_or_water = true;  // every answer is ice, water or frosted_ice
    bool no_air = true;             // no answer is an air kind
};
SectionKinds section_kinds(const ChunkSection& section);

// Sections keyed by section Y (block y 16*Y .. 16*Y+15). Sections are added
// in list order; a later section with the same Y replaces the earlier one.
// Not for concurrent use while sections are being added.
class SectionMap {
public:
    struct Entry {
        std::int32_t y;
        ChunkSection section;
        SectionKinds kinds;
    };

    void insert(std::int32_t y, ChunkSection section);
    void reserve(std::size_t n) { entries_.reserve(n); }
    const ChunkSection* find(std::int64_t section_y) const;
    const Entry* find_entry(std::int64_t section_y) const;
    bool empty() const { return entries_.empty(); }
    // Sorted by Y, ascending, one entry per Y.
    const std::vector<Entry>& sorted() const;

private:
    void settle() const;
    mutable std::vector<Entry> entries_;
    mutable bool settled_ = true;
    // Entry positions by Y - index_base_ (-1: none), built on first lookup
    // when the Y values span a small range.
    mutable std::vector<std::int16_t> index_;
    mutable std::int32_t index_base_ = 0;
    mutable bool indexed_ = false;
};

// Entry `index` of a packed array of `bits`-bit entries, floor(64/bits) per
// word, low bits first, never spanning words. None when the word lies beyond
// the data.
std::optional<std::uint64_t> packed_entry(PackedLongs data, int bits, std::size_t index);
// The same entry where entries follow each other without gaps and may cross
// word boundaries (the packing of chunks saved before 1.16).
std::optional<std::uint64_t> packed_entry_spanning(PackedLongs data, int bits, std::size_t index);

// The chunk format version from which packed entries never cross words.
inline constexpr std::int32_t kNonSpanningDataVersion = 2527;

// A section of numeric block ids, as views into the decoded tree or the NBT
// bytes: "Blocks" (one byte per block), "Add" (the id's high nibble, may be
// empty) and "Data" (the data nibble).
struct NumericSection {
    std::int32_t y = 0;
    std::span<const std::uint8_t> blocks, add, data;
};
// Adds the sections in list order (a later Y replaces an earlier one), their
// numeric ids named through legacy_block_name. The upper half of a tall plant
// takes the name of the lower half below it.
void insert_numeric_sections(SectionMap& sections, std::span<const NumericSection> list);

// The chunk-wide "Biomes" of chunks saved before 1.18: one byte (before 1.13)
// or one int (from 1.13) per column, or from 1.15 one int per 4x4x4 cell.
// Ints are native words of a decoded tree or big-endian words in place.
struct ChunkBiomes {
    enum class Kind { None, Bytes, Ints } kind = Kind::None;
    const unsigned char* words = nullptr;
    std::size_t count = 0;
    bool big_endian = false;

    static ChunkBiomes bytes(std::span<const std::uint8_t> b) { return {Kind::Bytes, b.data(), b.size(), false}; }
    static ChunkBiomes native_ints(std::span<const std::int32_t> v) {
        return {Kind::Ints, reinterpret_cast<const unsigned char*>(v.data()), v.size(), false};
    }
    static ChunkBiomes big_endian_ints(const std::uint8_t* b, std::size_t count) {
        return {Kind::Ints, b, count, std::endian::native == std::endian::little};
    }
    // The biome name at a block of the chunk; empty when unknown.
    std::string_view name_at(std::int64_t y, std::int64_t min_y, int x, int z) const;
};
std::optional<std::string_view> palette_entry_name(const NbtValue& entry);
std::optional<ChunkSection> parse_chunk_section(const NbtValue& section);

// Block y and biome lookups; y is any 64-bit height.
std::string_view block_name_at(const SectionMap& sections, std::int64_t y, int x, int z);
std::string_view biome_name_at(const SectionMap& sections, std::int64_t y, int x, int z);

struct ChunkContext {
    std::int64_t min_y = -64;
    PackedLongs heightmap;
    bool heightmap_spanning = false;
    bool heightmap_usable = false;
    ChunkBiomes chunk_biomes;  // when present, the biomes of every column
    std::int64_t scan_top = -64;
    SectionMap sections;
    bool hide_water = false;
};

// y of the top block seen from above in column i (z*16 + x); min_y - 1 when
// the column holds nothing. Without a usable heightmap the scan covers only
// the sections present.
std::int64_t column_surface_y(const ChunkContext& ctx, int column);

// The first y from start towards end (step -1 or +1) whose block is not an
// air kind while the block above is: (block name, y).
std::optional<std::pair<std::string_view, std::int64_t>> find_cave_floor(const ChunkContext& ctx, int x, int z,
                                                                        std::int64_t start, std::int64_t end,
                                                                        int step);

struct ColumnSample {
    std::string block;  // empty: no block found
    std::int32_t y = 0;
    std::string biome;  // empty: unreadable
};

struct ColumnOptions {
    bool hide_water = false;
    bool cave_view = false;
    std::int32_t cave_y = 0;
    std::int32_t cave_scan_low = -40;
    std::int32_t cave_scan_high = 40;
};

// 256 samples in the order z*16 + x, or none at all.
std::vector<ColumnSample> parse_chunk_columns(const NbtValue& root, const ColumnOptions& options);

// One chosen column as views into the chunk's names.
struct ColumnView {
    std::string_view block;  // empty: no block found
    std::int32_t y = 0;
    std::string_view biome;  // empty: unreadable
};

// The column choice of parse_chunk_columns over a chunk's parts (heightmap,
// lowest y, sections and chunk biomes already filled in; hide_water as in the
// options).
// Writes the 256 columns in the order z*16 + x and answers true, or answers
// false when the chunk has no columns.
bool choose_chunk_columns(ChunkContext& ctx, const ColumnOptions& options, std::span<ColumnView, 256> out);

}  // namespace qm

namespace qm {
inline std::vector<ColumnSample> parse_chunk_columns(const NbtValue& root, bool hide_water, bool cave_view,
                                                     std::int32_t cave_y, std::int32_t cave_scan_low,
                                                     std::int32_t cave_scan_high) {
    return parse_chunk_columns(root, ColumnOptions{hide_water, cave_view, cave_y, cave_scan_low, cave_scan_high});
}
}  // namespace qm
