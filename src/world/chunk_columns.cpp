/*
 * Reads a Java chunk's NBT, in any of its layouts (numeric ids, 1.13-1.17 palettes with packed
 * words, current block_states), into one SectionMap of palette sections, and chooses for each of
 * the 256 columns the block seen from above, or the cave floor inside the window, with its height
 * and biome. parse_chunk_columns gathers the heightmap, the lowest height and the sections into a
 * ChunkContext. choose_chunk_columns then asks column_surface_y and find_cave_floor per column.
 * Both skip whole sections by the SectionKinds computed on insert. SectionMap sorts, drops
 * duplicate Ys and builds its lookup table lazily, on the first lookup after an insert.
 */
#include "world/chunk_columns.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "world/cave_window.h"
#include "world/coords.h"
#include "world/format_guard.h"
#include "world/legacy_ids.h"

namespace qm {

// Used for both tests: a surface block must not be an air kind, and a floor needs an air kind
// right above it.
bool is_air_kind(std::string_view n) {
    return n == "air" || n == "cave_air" || n == "void_air";
}

bool is_water_kind(std::string_view n) {
    return n == "ice" || n == "water" || n == "frosted_ice" || n == "bubble_column";
}

// The flags are taken from the palette names, not from the blocks themselves. So they hold only
// when every name a block of the section could read as qualifies; a palette entry no block uses
// can make them false. An empty palette counts as a section of air.
SectionKinds section_kinds(const ChunkSection& s) {
    SectionKinds k;
    auto take = [&](std::string_view n) {
        const bool air = is_air_kind(n);
        k.only_air = k.only_air && air;
        k.only_air_or_water = k.only_air_or_water && (air || is_water_kind(n));
        k.only_ice_or_water = k.only_ice_or_water && (n == "ice" || n == "water" || n == "frosted_ice");
        k.no_air = k.no_air && !air;
    };
    const auto& pal = s.block_palette;
    if (pal.empty()) {
        take("air");
        return k;
    }
    // Dense indices come from insert_numeric_sections, whose palette holds only names met in the
    // section.
    if (!s.block_indices.empty()) {
        // Every index names a palette entry.
        for (std::string_view n : pal) take(n);
        return k;
    }
    // block_name_in reads every block of such a section as pal[0], so only that name counts.
    if (pal.size() == 1 || s.block_data.empty()) {
        take(pal[0]);
        return k;
    }
    for (std::string_view n : pal) take(n);
    // Entry values past the palette read as air.
    if (s.block_bits < 64 && pal.size() < (std::uint64_t{1} << s.block_bits)) take("air");
    return k;
}

// Appends without sorting. The section order is marked stale only when Y does not rise, so
// sections given in rising Y order are never sorted. The lookup table is always rebuilt after an
// insert.
void SectionMap::insert(std::int32_t y, ChunkSection section) {
    indexed_ = false;
    if (!entries_.empty() && y <= entries_.back().y) settled_ = false;
    SectionKinds kinds = section_kinds(section);
    entries_.push_back(Entry{y, std::move(section), kinds});
}

// Runs from const lookups on mutable members. For duplicate Ys the last inserted wins: the stable
// sort keeps insertion order, and the loop keeps the last of each run. For example, inserts at Y
// 2, 1, 2' settle to 1, 2'.
void SectionMap::settle() const {
    if (settled_) return;
    // Stable sort, then keep the last entry of each Y: one pass, whatever
    // order the sections came in.
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.y < b.y; });
    std::size_t out = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (i + 1 < entries_.size() && entries_[i + 1].y == entries_[i].y) continue;
        if (out != i) entries_[out] = std::move(entries_[i]);
        ++out;
    }
    entries_.resize(out);
    settled_ = true;
}

const std::vector<SectionMap::Entry>& SectionMap::sorted() const {
    settle();
    return entries_;
}

// Ys outside int32 cannot be stored and answer null. The table maps y - index_base_ to an entry's
// position, or -1 when there is none. For example, sections -4..19 give base -4 and 24 slots, and
// find_entry(-5) finds slot -1 and answers null.
const SectionMap::Entry* SectionMap::find_entry(std::int64_t section_y) const {
    if (section_y < std::numeric_limits<std::int32_t>::min() || section_y > std::numeric_limits<std::int32_t>::max())
        return nullptr;
    settle();
    const auto y = static_cast<std::int32_t>(section_y);
    if (!indexed_) {
        indexed_ = true;
        index_.clear();
        // A chunk holds a few dozen sections: a direct table unless the Y
        // values are spread far apart (a damaged or hand-made file).
        if (!entries_.empty() && std::int64_t{entries_.back().y} - entries_.front().y < 512) {
            index_base_ = entries_.front().y;
            index_.assign(static_cast<std::size_t>(entries_.back().y - index_base_ + 1), -1);
            for (std::size_t i = 0; i < entries_.size(); ++i)
                index_[static_cast<std::size_t>(entries_[i].y - index_base_)] = static_cast<std::int16_t>(i);
        }
    }
    if (!index_.empty()) {
        const std::int64_t slot = std::int64_t{y} - index_base_;
        if (slot < 0 || slot >= static_cast<std::int64_t>(index_.size()) || index_[static_cast<std::size_t>(slot)] < 0)
            return nullptr;
        return &entries_[static_cast<std::size_t>(index_[static_cast<std::size_t>(slot)])];
    }
    // Binary search on the sorted entries, used when there are no entries or their Ys lie 512 or
    // more apart.
    auto it =
        std::lower_bound(entries_.begin(), entries_.end(), y, [](const Entry& e, std::int32_t v) { return e.y < v; });
    return (it != entries_.end() && it->y == y) ? &*it : nullptr;
}

const ChunkSection* SectionMap::find(std::int64_t section_y) const {
    const Entry* e = find_entry(section_y);
    return e ? &e->section : nullptr;
}

namespace {

// Entries per word for each entry width, and for each count d the multiplier
// ceil(2^32 / d): (i * m) >> 32 equals i / d for every i below 2^16, which
// covers every index of a section, its biomes and a heightmap.
constexpr auto kPerWord = [] {
    std::array<std::uint8_t, 65> t{};
    for (int b = 1; b <= 64; ++b) t[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(64 / b);
    return t;
}();
constexpr auto kReciprocal = [] {
    std::array<std::uint64_t, 65> t{};
    for (std::uint64_t d = 1; d <= 64; ++d) t[d] = ((std::uint64_t{1} << 32) + d - 1) / d;
    return t;
}();

}  // namespace

// Reads the layout in which no entry crosses a word. For example, with 5 bits and index 25: 12 per
// word, so word 2 ((25 * ceil(2^32/12)) >> 32 = 2), and shift 5 * (25 - 24) = 5. The answer is
// none for widths outside 1..64 and for words past the data.
std::optional<std::uint64_t> packed_entry(PackedLongs data, int bits, std::size_t index) {
    if (bits <= 0 || bits > 64) return std::nullopt;
    const std::size_t per_word = kPerWord[static_cast<std::size_t>(bits)];
    const std::size_t word = index < (std::size_t{1} << 16) ? static_cast<std::size_t>((index * kReciprocal[per_word]) >> 32)
                                                            : index / per_word;
    if (word >= data.size()) return std::nullopt;
    const unsigned shift = static_cast<unsigned>(bits) * static_cast<unsigned>(index - word * per_word);
    // A 64-bit width needs its own mask, since shifting 1 by 64 is undefined.
    const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << bits) - 1);
    return (data[word] >> shift) & mask;
}

// Reads the layout in which entries follow each other bit by bit across word boundaries. For
// example, with 5 bits, index 12 starts at bit 60: 4 bits come from word 0, and the top bit comes
// from bit 0 of word 1.
std::optional<std::uint64_t> packed_entry_spanning(PackedLongs data, int bits, std::size_t index) {
    if (bits <= 0 || bits > 64) return std::nullopt;
    const std::size_t bit = index * static_cast<std::size_t>(bits);
    const std::size_t word = bit / 64;
    const unsigned shift = static_cast<unsigned>(bit % 64);
    if (word >= data.size()) return std::nullopt;
    const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << bits) - 1);
    std::uint64_t v = data[word] >> shift;
    if (shift + static_cast<unsigned>(bits) > 64) {
        // The rest of the entry lies in the next word; a cut-off entry reads
        // as missing, like an entry past the data.
        if (word + 1 >= data.size()) return std::nullopt;
        v |= data[word + 1] << (64 - shift);
    }
    return v & mask;
}

// Byte biomes, and int biomes with fewer than 1024 entries, hold one entry per column (z * 16 +
// x). Longer int biomes are layers of 4x4x4 cells. An index past the stored entries answers an
// empty name.
std::string_view ChunkBiomes::name_at(std::int64_t y, std::int64_t min_y, int x, int z) const {
    std::size_t index = 0;
    if (kind == Kind::None) return {};
    if (kind == Kind::Bytes || count < 1024) {
        index = static_cast<std::size_t>(z) * 16 + static_cast<std::size_t>(x);
    } else {
        // 4x4x4 cells, 16 per layer of 4 blocks, from the chunk's lowest y;
        // heights beyond the stored layers take the nearest layer.
        const std::int64_t layers = static_cast<std::int64_t>(count / 16);
        // For example, count 1024 gives 64 layers. y 300 with min_y 0 is layer 75, clamped to 63;
        // y -64 with min_y -64 is layer 0.
        const std::int64_t layer = std::clamp<std::int64_t>(floor_div(y - min_y, 4), 0, layers - 1);
        index = static_cast<std::size_t>(layer) * 16 + static_cast<std::size_t>(z / 4) * 4 +
                static_cast<std::size_t>(x / 4);
    }
    if (index >= count) return {};
    if (kind == Kind::Bytes) return legacy_biome_name(words[index]);
    std::uint32_t w;
    std::memcpy(&w, words + 4 * index, 4);
    // Int entries are 4 bytes each, swapped when stored big-endian, so that the same name lookup
    // serves both byte orders.
    if (big_endian) w = __builtin_bswap32(w);
    return legacy_biome_name(static_cast<std::int32_t>(w));
}

namespace {

// Reads the id and data value of block i (y * 256 + z * 16 + x) of a section
// of numeric ids; bytes beyond the arrays read as 0.
std::pair<std::uint32_t, std::uint32_t> numeric_block(const NumericSection& s, std::size_t i) {
    // Two entries share a byte: even blocks take the low nibble, odd blocks the high one. For
    // example, block 5 reads the high nibble of byte 2.
    auto nibble = [i](std::span<const std::uint8_t> a) -> std::uint32_t {
        if (i / 2 >= a.size()) return 0;
        return (i & 1) ? (a[i / 2] >> 4) & 15 : a[i / 2] & 15;
    };
    const std::uint32_t low = i < s.blocks.size() ? s.blocks[i] : 0;
    // The id is up to 12 bits: the Blocks byte below, and the Add nibble above it.
    return {low | (nibble(s.add) << 8), nibble(s.data)};
}

}  // namespace

// Converts each numeric section into a palette section with 16-bit dense indices, its names in the
// order first met.
void insert_numeric_sections(SectionMap& sections, std::span<const NumericSection> list) {
    // Palette index of each (id, data) met in the current section.
    thread_local std::vector<std::uint16_t> slot_of(std::size_t{1} << 16, 0xFFFF);
    std::vector<std::uint32_t> used;
    for (std::size_t n = 0; n < list.size(); ++n) {
        const NumericSection& s = list[n];
        // The section below, for the lower halves of tall plants: the last
        // one listed with that Y, as the map keeps it.
        const NumericSection* below = nullptr;
        // Searched from the end, so the last listed section of Y - 1 is used, as SectionMap keeps
        // the last duplicate.
        for (std::size_t m = list.size(); m-- > 0;)
            if (std::int64_t{list[m].y} == std::int64_t{s.y} - 1) {
                below = &list[m];
                break;
            }
        ChunkSection out;
        out.block_bits = 16;
        out.block_indices.resize(4096);
        used.clear();
        for (std::size_t i = 0; i < 4096; ++i) {
            auto [id, data] = numeric_block(s, i);
            std::uint32_t key = (id << 4) | data;
            // The lower half lies 256 indices down, or, for the bottom layer, at the same column
            // of the top layer of the section below (i + 15 * 256). Only a lower half of id 175
            // that is not itself an upper half gives its data value.
            if (legacy_is_upper_plant_half(id, data)) {
                std::pair<std::uint32_t, std::uint32_t> lower{0, 0};
                if (i >= 256) lower = numeric_block(s, i - 256);
                else if (below != nullptr) lower = numeric_block(*below, i + 3840);
                // Without its lower half the kind is unknown: the tall grass
                // that most of them are.
                key = lower.first == 175 && !legacy_is_upper_plant_half(lower.first, lower.second)
                          ? (175u << 4) | lower.second
                          : (175u << 4) | 2u;
            }
            std::uint16_t& slot = slot_of[key];
            if (slot == 0xFFFF) {
                slot = static_cast<std::uint16_t>(out.block_palette.size());
                out.block_palette.push_back(legacy_block_name(key >> 4, key & 15));
                used.push_back(key);
            }
            out.block_indices[i] = slot;
        }
        for (std::uint32_t key : used) slot_of[key] = 0xFFFF;
        sections.insert(s.y, std::move(out));
    }
}

// Accepts a plain string entry, or a compound's first string child among "Name", "id" and "".
// Anything else has no name.
std::optional<std::string_view> palette_entry_name(const NbtValue& entry) {
    if (auto s = nbt_as_string(&entry)) return s;
    if (!entry.is(NbtTag::Compound)) return std::nullopt;
    for (const char* key : {"Name", "id", ""})
        if (auto s = nbt_as_string(nbt_child(entry, key))) return s;
    return std::nullopt;
}

namespace {

// The fewest bits that can index n entries. For example, n 5 gives bit_width(4) = 3, and 0 or 1
// entry gives 0. Block sections raise this to at least 4 bits.
int bits_for(std::size_t n) {
    return n < 2 ? 0 : static_cast<int>(std::bit_width(n - 1));
}

}  // namespace

// Reads a section of the current layout from "block_states". With no palette, or an empty one, the
// answer is none, the section is not stored, and its heights read as air.
std::optional<ChunkSection> parse_chunk_section(const NbtValue& section) {
    const NbtValue* states = nbt_child(section, "block_states");
    const NbtList* palette = nbt_as_list(nbt_child(states, "palette"));
    if (palette == nullptr || palette->items.empty()) return std::nullopt;

    ChunkSection out;
    out.block_palette.reserve(palette->items.size());
    for (const NbtValue& e : palette->items)
        if (auto name = palette_entry_name(e)) out.block_palette.push_back(strip_minecraft_prefix(*name));
    if (out.block_palette.size() < palette->items.size())
        warn_format_change(format_keys::kBlockPalette, format_keys::kBlockPaletteDetail);
    if (const auto* data = nbt_as_long_array(nbt_child(states, "data"))) out.block_data = PackedLongs(*data);
    out.block_bits = std::max(4, bits_for(out.block_palette.size()));

    const NbtValue* biomes = nbt_child(section, "biomes");
    const NbtList* bpal = nbt_as_list(nbt_child(biomes, "palette"));
    if (bpal != nullptr && !bpal->items.empty()) {
        for (const NbtValue& e : bpal->items)
            if (auto s = nbt_as_string(&e)) out.biome_palette.push_back(strip_minecraft_prefix(*s));
        if (out.biome_palette.size() < bpal->items.size())
            warn_format_change(format_keys::kBiomePalette, format_keys::kBiomePaletteDetail);
        // The biome flag is set only when at least one biome name was read, so biome_name_in can
        // rely on a non-empty palette.
        if (!out.biome_palette.empty()) {
            out.has_biome_palette = true;
            if (const auto* data = nbt_as_long_array(nbt_child(biomes, "data"))) out.biome_data = PackedLongs(*data);
            out.biome_bits = bits_for(out.biome_palette.size());
        }
    }
    return out;
}

namespace {

// The fallbacks match section_kinds: no section reads as air, no data or a missing packed entry
// reads as pal[0], and a value past the palette reads as air. The height inside the section uses
// floor_mod, so y -1 is layer 15 of section -1.
std::string_view block_name_in(const ChunkSection* s, std::int64_t y, int x, int z) {
    if (s == nullptr) return "air";
    const auto& pal = s->block_palette;
    if (pal.size() == 1) return pal[0];
    const std::size_t index = static_cast<std::size_t>(floor_mod(y, 16)) * 256 + static_cast<std::size_t>(z) * 16 +
                              static_cast<std::size_t>(x);
    if (!s->block_indices.empty()) return pal[s->block_indices[index]];
    if (s->block_data.empty()) return pal.empty() ? std::string_view("air") : pal[0];
    const auto v = s->block_spanning ? packed_entry_spanning(s->block_data, s->block_bits, index)
                                     : packed_entry(s->block_data, s->block_bits, index);
    if (!v) return pal.empty() ? std::string_view("air") : pal[0];
    if (*v >= pal.size()) return "air";
    return pal[static_cast<std::size_t>(*v)];
}

// Biomes are 4x4x4 cells, 64 per section. For example, y -1, x 5, z 9 is cell (15/4) * 16 + (9/4)
// * 4 + 5/4 = 57.
std::string_view biome_name_in(const ChunkSection* s, std::int64_t y, int x, int z) {
    if (s == nullptr || !s->has_biome_palette || s->biome_palette.empty()) return {};
    const auto& pal = s->biome_palette;
    if (pal.size() == 1) return pal[0];
    if (s->biome_data.empty()) return pal[0];
    const std::size_t index = static_cast<std::size_t>(floor_mod(y, 16) / 4) * 16 +
                              static_cast<std::size_t>(z / 4) * 4 + static_cast<std::size_t>(x / 4);
    const auto v = packed_entry(s->biome_data, s->biome_bits, index);
    if (!v) return pal[0];
    if (*v >= pal.size()) return {};
    return pal[static_cast<std::size_t>(*v)];
}

}  // namespace

std::string_view block_name_at(const SectionMap& sections, std::int64_t y, int x, int z) {
    return block_name_in(sections.find(floor_div(y, 16)), y, x, z);
}

std::string_view biome_name_at(const SectionMap& sections, std::int64_t y, int x, int z) {
    return biome_name_in(sections.find(floor_div(y, 16)), y, x, z);
}

// A heightmap entry is one above the top block, counted from min_y, in 9 bits. For example, min_y
// -64 and an entry of 100 give y 35. An entry of 0, or a missing entry, means no block, and the
// answer is min_y - 1.
std::int64_t column_surface_y(const ChunkContext& ctx, int column) {
    if (ctx.heightmap_usable) {
        const auto v = (ctx.heightmap_spanning ? packed_entry_spanning(ctx.heightmap, 9, static_cast<std::size_t>(column))
                                               : packed_entry(ctx.heightmap, 9, static_cast<std::size_t>(column)))
                           .value_or(0);
        return v == 0 ? ctx.min_y - 1 : static_cast<std::int64_t>(v) - 1 + ctx.min_y;
    }
    const int x = column % 16, z = column / 16;
    // Only the stored sections can hold a block: walk them from the top,
    // never the empty heights between them, and pass over sections that can
    // hold nothing the scan stops at.
    const auto& secs = ctx.sections.sorted();
    for (auto it = secs.rbegin(); it != secs.rend(); ++it) {
        const std::int64_t base = std::int64_t{16} * it->y;
        if (base + 15 < ctx.min_y) break;
        if (ctx.hide_water ? it->kinds.only_air_or_water : it->kinds.only_air) continue;
        for (std::int64_t y = std::min(base + 15, ctx.scan_top); y >= base; --y) {
            // Heights below the world's lowest count as no block.
            if (y < ctx.min_y) return ctx.min_y - 1;
            const std::string_view name = block_name_at(ctx.sections, y, x, z);
            if (is_air_kind(name)) continue;
            if (ctx.hide_water && is_water_kind(name)) continue;
            return y;
        }
    }
    return ctx.min_y - 1;
}

// Looks for the first floor from start towards end; a floor is a non-air block with an air kind
// right above it. The height above may lie in the next section, or in no section at all, which
// reads as air.
std::optional<std::pair<std::string_view, std::int64_t>> find_cave_floor(const ChunkContext& ctx, int x, int z,
                                                                         std::int64_t start, std::int64_t end,
                                                                         int step) {
    auto test = [&](std::int64_t y) -> std::optional<std::pair<std::string_view, std::int64_t>> {
        const std::string_view name = block_name_at(ctx.sections, y, x, z);
        if (is_air_kind(name)) return std::nullopt;
        if (!is_air_kind(block_name_at(ctx.sections, y + 1, x, z))) return std::nullopt;
        return std::make_pair(name, y);
    };
    // Heights outside the stored sections are air, so no floor lies there:
    // only the sections' own heights inside the range are tested. A section
    // of air holds no floor; in a section without air only its top height can
    // be one.
    const auto& secs = ctx.sections.sorted();
    // Cuts the section to the range. For example, a section with base 32 and the range 20..40
    // gives 32..40. A section of air is skipped. A section without air can hold a floor only at
    // its top height, with air above it in the next section, and only when the range reaches that
    // height.
    auto candidates = [&](const SectionMap::Entry& e, std::int64_t& lo, std::int64_t& hi) {
        const std::int64_t base = std::int64_t{16} * e.y;
        lo = std::max(base, std::min(start, end));
        hi = std::min(base + 15, std::max(start, end));
        if (e.kinds.only_air) return false;
        if (e.kinds.no_air) {
            if (hi != base + 15) return false;
            lo = hi;
        }
        return lo <= hi;
    };
    if (step < 0) {
        // A reversed range holds no heights and finds nothing. Sections above start cut to an
        // empty range and are passed over.
        if (start < end) return std::nullopt;
        for (auto it = secs.rbegin(); it != secs.rend(); ++it) {
            // Sections lying wholly below end, and all sections below them, are out of range.
            if (std::int64_t{16} * it->y + 15 < end) break;
            std::int64_t lo, hi;
            if (!candidates(*it, lo, hi)) continue;
            for (std::int64_t y = hi; y >= lo; --y)
                if (auto f = test(y)) return f;
        }
    } else {
        if (end < start) return std::nullopt;
        for (const auto& e : secs) {
            if (std::int64_t{16} * e.y > end) break;
            std::int64_t lo, hi;
            if (!candidates(e, lo, hi)) continue;
            for (std::int64_t y = lo; y <= hi; ++y)
                if (auto f = test(y)) return f;
        }
    }
    return std::nullopt;
}

namespace {

// Views the bytes of a ByteArray tag as unsigned. Any other tag, or none, gives an empty span.
std::span<const std::uint8_t> byte_array(const NbtValue* v) {
    if (v == nullptr || !v->is(NbtTag::ByteArray)) return {};
    const auto& a = std::get<std::vector<std::int8_t>>(v->data);
    return {reinterpret_cast<const std::uint8_t*>(a.data()), a.size()};
}

// A "Sections" entry of a chunk saved from 1.13 to 1.17: a block palette of
// compounds and the "BlockStates" words; none without a usable palette.
std::optional<ChunkSection> parse_palette_section(const NbtValue& section, bool spanning) {
    const NbtList* palette = nbt_as_list(nbt_child(section, "Palette"));
    if (palette == nullptr || palette->items.empty()) return std::nullopt;
    ChunkSection out;
    out.block_palette.reserve(palette->items.size());
    for (const NbtValue& e : palette->items)
        if (auto name = palette_entry_name(e)) out.block_palette.push_back(strip_minecraft_prefix(*name));
    if (out.block_palette.size() < palette->items.size())
        warn_format_change(format_keys::kBlockPalette, format_keys::kBlockPaletteDetail);
    if (const auto* data = nbt_as_long_array(nbt_child(section, "BlockStates"))) out.block_data = PackedLongs(*data);
    out.block_bits = std::max(4, bits_for(out.block_palette.size()));
    out.block_spanning = spanning;
    return out;
}

}  // namespace

std::vector<ColumnSample> parse_chunk_columns(const NbtValue& root, const ColumnOptions& opt) {
    // Chunks of the current layout keep their data at the root, marked by "Status"; older ones
    // nest it under "Level". With neither, no column is known.
    const NbtValue* chunk = nbt_child(root, "Status") ? &root : nbt_child(root, "Level");
    if (chunk == nullptr) return {};
    // Chunks under "Level" are the layouts saved before 1.18; before 1.16
    // their packed words let entries cross word boundaries.
    const bool old_layout = chunk != &root;
    const auto data_version = nbt_as_int(nbt_child(root, "DataVersion"));
    // A missing DataVersion counts as the non-spanning layout.
    const bool spanning = old_layout && data_version && *data_version < kNonSpanningDataVersion;

    ChunkContext ctx;
    ctx.hide_water = opt.hide_water;

    const NbtValue* heightmaps = nbt_child(chunk, "Heightmaps");
    static constexpr const char* kShown[] = {"MOTION_BLOCKING", "WORLD_SURFACE"};
    static constexpr const char* kHidden[] = {"OCEAN_FLOOR", "WORLD_SURFACE", "MOTION_BLOCKING"};
    // The first key present is used, even when it is not a long array. In that case the heightmap
    // stays empty, is unusable, and the columns are found by scanning the sections.
    const std::span<const char* const> keys =
        opt.hide_water ? std::span<const char* const>(kHidden) : std::span<const char* const>(kShown);
    for (const char* key : keys) {
        if (const NbtValue* hm = nbt_child(heightmaps, key)) {
            if (const auto* arr = nbt_as_long_array(hm)) ctx.heightmap = PackedLongs(*arr);
            break;
        }
    }
    ctx.heightmap_spanning = spanning;
    // 256 entries of 9 bits fill 36 words when spanning (2304 / 64), and 37 words at 7 per word
    // otherwise. Fewer words than that make the heightmap unusable.
    ctx.heightmap_usable = ctx.heightmap.size() >= (spanning ? 36u : 37u);

    if (auto ypos = nbt_as_int(nbt_child(chunk, "yPos"))) {
        ctx.min_y = std::int64_t{16} * *ypos;
    } else if (old_layout) {
        ctx.min_y = 0;  // worlds of these versions start at y 0
    } else {
        warn_format_change(format_keys::kChunkYPos, format_keys::kChunkYPosDetail);
        // A current-layout chunk without "yPos" is read with min_y -64, and a format warning is
        // given.
        ctx.min_y = -64;
    }

    if (const NbtList* list = nbt_as_list(nbt_child(chunk, "sections"))) {
        for (const NbtValue& sec : list->items) {
            auto y = nbt_as_int(nbt_child(sec, "Y"));
            if (!y) {
                warn_format_change(format_keys::kChunkSectionY, format_keys::kChunkSectionYDetail);
                continue;
            }
            if (auto parsed = parse_chunk_section(sec)) ctx.sections.insert(*y, std::move(*parsed));
        }
    }

    if (old_layout) {
        // Sections inserted later replace earlier ones of the same Y when the map settles, so
        // these override "sections" entries of the same Y.
        if (const NbtList* list = nbt_as_list(nbt_child(chunk, "Sections"))) {
            std::vector<NumericSection> numeric;
            for (const NbtValue& sec : list->items) {
                auto y = nbt_as_int(nbt_child(sec, "Y"));
                if (!y) {
                    warn_format_change(format_keys::kChunkSectionY, format_keys::kChunkSectionYDetail);
                    continue;
                }
                if (auto parsed = parse_palette_section(sec, spanning)) {
                    ctx.sections.insert(*y, std::move(*parsed));
                } else if (const auto blocks = byte_array(nbt_child(sec, "Blocks")); !blocks.empty()) {
                    // Numeric sections are named together after the
                    // palette ones (a tall plant needs the section below).
                    numeric.push_back(NumericSection{*y, blocks, byte_array(nbt_child(sec, "Add")),
                                                     byte_array(nbt_child(sec, "Data"))});
                }
            }
            // Inserted after the palette sections, so a numeric section wins for a Y that both
            // kinds hold.
            insert_numeric_sections(ctx.sections, numeric);
        }
        // Chunk-wide biomes of the old layouts. When set, choose_chunk_columns uses them instead
        // of section biomes.
        const NbtValue* biomes = nbt_child(chunk, "Biomes");
        if (const auto b = byte_array(biomes); !b.empty()) ctx.chunk_biomes = ChunkBiomes::bytes(b);
        else if (const auto* ints = nbt_as_int_array(biomes); ints != nullptr && !ints->empty())
            ctx.chunk_biomes = ChunkBiomes::native_ints(*ints);
    }

    // The views point into ctx's palettes, so their names are copied into the samples before ctx
    // goes away.
    std::array<ColumnView, 256> views;
    if (!choose_chunk_columns(ctx, opt, views)) return {};
    std::vector<ColumnSample> out(256);
    for (std::size_t i = 0; i < 256; ++i) {
        out[i].block.assign(views[i].block);
        out[i].y = views[i].y;
        out[i].biome.assign(views[i].biome);
    }
    return out;
}

// Fills each column with its chosen block, height and biome; a column with nothing to show stays
// empty. It answers false when the chunk has no usable heightmap and either no sections or only
// air names in every palette. A non-air palette name that no block uses still lets the scan run.
bool choose_chunk_columns(ChunkContext& ctx, const ColumnOptions& opt, std::span<ColumnView, 256> out) {
    ctx.hide_water = opt.hide_water;
    if (!ctx.heightmap_usable) {
        if (ctx.sections.empty()) return false;
        bool all_air = true;
        for (const auto& e : ctx.sections.sorted()) {
            for (std::string_view n : e.section.block_palette)
                if (!is_air_kind(n)) {
                    all_air = false;
                    break;
                }
            if (!all_air) break;
        }
        if (all_air) return false;
    }
    // The top of the highest stored section, or min_y when there are no sections; the surface scan
    // starts no higher than this.
    ctx.scan_top = ctx.sections.empty() ? ctx.min_y : std::int64_t{16} * ctx.sections.sorted().back().y + 15;

    for (ColumnView& v : out) v = ColumnView{};
    // The section of the last height looked up: a column's block and biome
    // come from the same one.
    std::int64_t last_section_y = 0;
    const ChunkSection* last_section = nullptr;
    bool looked_up = false;
    // Caches the section of the last height looked up, so that a column's block and biome come
    // from one lookup.
    auto section_of = [&](std::int64_t y) {
        const std::int64_t sy = floor_div(y, 16);
        if (!looked_up || sy != last_section_y) {
            looked_up = true;
            last_section_y = sy;
            last_section = ctx.sections.find(sy);
        }
        return last_section;
    };
    auto fill = [&](ColumnView& s, std::string_view name, std::int64_t y, int x, int z) {
        // A height outside int32 leaves the column empty.
        if (y < std::numeric_limits<std::int32_t>::min() || y > std::numeric_limits<std::int32_t>::max()) return;
        s.block = name;
        s.y = static_cast<std::int32_t>(y);
        s.biome = ctx.chunk_biomes.kind != ChunkBiomes::Kind::None ? ctx.chunk_biomes.name_at(y, ctx.min_y, x, z)
                                                                    : biome_name_in(section_of(y), y, x, z);
    };

    for (int i = 0; i < 256; ++i) {
        const int x = i % 16, z = i / 16;
        if (!opt.cave_view) {
            const std::int64_t y = column_surface_y(ctx, i);
            const std::string_view name = block_name_in(section_of(y), y, x, z);
            // An air surface, such as min_y - 1 for an empty column, leaves the column empty.
            if (is_air_kind(name)) continue;
            // With hide_water, a surface of ice is looked through: the walk goes down past ice and
            // water to the first other block. If that block is an air kind, the ice is kept.
            if (opt.hide_water && (name == "ice" || name == "frosted_ice")) {
                std::string_view chosen = name;
                std::int64_t chosen_y = y;
                for (std::int64_t j = y - 1; j >= ctx.min_y; --j) {
                    if (floor_mod(j, 16) == 15) {
                        // A whole section of ice and water is passed at once.
                        const SectionMap::Entry* e = ctx.sections.find_entry(floor_div(j, 16));
                        if (e != nullptr && e->kinds.only_ice_or_water) {
                            // For example, at j 47 (layer 15 of section 2), a section of only ice
                            // and water sets j to 32, and the loop's --j goes on at 31.
                            j -= 15;
                            continue;
                        }
                    }
                    const std::string_view below = block_name_at(ctx.sections, j, x, z);
                    if (below == "ice" || below == "water" || below == "frosted_ice") continue;
                    if (!is_air_kind(below)) {
                        chosen = below;
                        chosen_y = j;
                    }
                    break;
                }
                fill(out[static_cast<std::size_t>(i)], chosen, chosen_y, x, z);
            } else {
                fill(out[static_cast<std::size_t>(i)], name, y, x, z);
            }
        } else {
            // The window is cut to the heights below this column's surface. The search then goes
            // down from the anchor, and up only when nothing was found below.
            const auto span = cave_column_span(CaveWindow{opt.cave_y, opt.cave_scan_low, opt.cave_scan_high},
                                               ctx.min_y, column_surface_y(ctx, i));
            if (!span) continue;
            const auto floor = find_floor_in_span(*span, [&](std::int64_t from, std::int64_t to, int step) {
                return find_cave_floor(ctx, x, z, from, to, step);
            });
            if (floor) fill(out[static_cast<std::size_t>(i)], floor->first, floor->second, x, z);
        }
    }
    return true;
}

}  // namespace qm
