/*
 * Reads a chunk's NBT bytes in one streaming pass instead of decoding a tree, and keeps only what
 * the column choice needs: heightmaps, yPos, DataVersion, Status, the "sections" list and, under
 * "Level", "Sections" and "Biomes". Scanner walks the compounds and fills one ChunkPart for the
 * root and one for "Level". section_of and old_section_of then turn the scanned records into
 * ChunkSections. scan_chunk_columns picks the layout, builds a ChunkContext and hands it to
 * choose_chunk_columns. Names and arrays stay views into the input bytes or into the caller's
 * `names` deque, so both must outlive the returned ColumnViews.
 */
#include "world/chunk_scan.h"

#include <array>
#include <bit>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/utf8.h"
#include "world/format_guard.h"
#include "world/nbt_cursor.h"

namespace qm {

namespace {

// The heightmaps the column choice may use, in this order of slots.
constexpr std::string_view kHeightmapKeys[3] = {"MOTION_BLOCKING", "WORLD_SURFACE", "OCEAN_FLOOR"};

// `present` is set for a slot whose key was seen with any tag, so a wrongly typed map still ends
// the slot search in scan_chunk_columns.
struct HeightmapSlot {
    bool present = false;
    bool is_long_array = false;
    PackedLongs words;
};

// "block_states" or "biomes" of one section. When a key occurs twice in a
// compound the later one counts, as in the decoded tree: every member is
// read into a fresh record that then replaces the earlier one.
struct PaletteScan {
    // `items` counts every list entry, while `names` holds only the entries that gave a name;
    // section_of warns when the two differ.
    bool is_list = false;
    std::size_t items = 0;
    std::vector<std::string_view> names;  // the entries that have a name
};

struct StatesScan {
    // False when the member was absent or was not a Compound; section_of then drops the section.
    bool is_compound = false;
    PaletteScan palette;
    PackedLongs data;
};

struct SectionScan {
    // None when "Y" is missing or is not a Byte, Short or Int.
    std::optional<std::int32_t> y;
    StatesScan blocks;
    StatesScan biomes;
};

// An entry of "Sections" under "Level" (chunks saved before 1.18): a block
// palette with its words, or numeric block ids.
struct OldSectionScan {
    std::optional<std::int32_t> y;
    PaletteScan palette;  // "Palette"
    PackedLongs states;   // "BlockStates"
    std::span<const std::uint8_t> blocks, add, data;
};

// A chunk compound: the root, or "Level" under it.
struct ChunkPart {
    // Root: set once the root is a Compound. Level: set once a "Level" member is read.
    bool present = false;
    std::optional<std::int32_t> data_version;  // the root's only
    // Indexed like kHeightmapKeys: 0 MOTION_BLOCKING, 1 WORLD_SURFACE, 2 OCEAN_FLOOR.
    std::array<HeightmapSlot, 3> heightmaps{};
    std::optional<std::int32_t> y_pos;
    bool has_sections = false;  // "sections" is a list
    std::vector<SectionScan> sections;
    // Under "Level" only:
    bool has_old_sections = false;  // "Sections" is a list
    std::vector<OldSectionScan> old_sections;
    // Stays Kind::None when "Biomes" is absent, empty or of another tag.
    ChunkBiomes biomes;
};

// Bits needed to index n palette entries: 1 entry gives 0, 5 give bit_width(4) = 3, 17 give
// bit_width(16) = 5.
int scan_bits_for(std::size_t n) { return n < 2 ? 0 : static_cast<int>(std::bit_width(n - 1)); }

class Scanner : public NbtCursor {
public:
    // Names that need converting to UTF-8 are kept in `names`, which must outlive every view
    // handed out.
    Scanner(std::span<const std::uint8_t> data, std::size_t max_values, std::deque<std::string>& names)
        : NbtCursor(data, max_values), names_(names) {}

    // The root compound's parts, its "Level" and whether it holds "Status".
    bool root(ChunkPart& top, ChunkPart& level, bool& status) {
        std::uint8_t tag = 0;
        if (!root_head(tag)) return false;
        // A root of another tag is skipped cleanly. Nothing gets marked present, so the caller
        // finds no chunk rather than an error.
        if (static_cast<NbtTag>(tag) != NbtTag::Compound) return skip(static_cast<NbtTag>(tag), 0);
        top.present = true;
        // The root passes `level` and `status`; those pointers are what enable "Level",
        // "DataVersion" and "Status" at this depth.
        return chunk_compound(0, top, &level, &status);
    }

private:
    std::deque<std::string>& names_;
    std::string key_;

    // A member name, compared as the tree stores it (converted to UTF-8).
    // The view is good until the next key is read.
    bool key(std::string_view& out) {
        std::string_view raw;
        if (!raw_str(raw)) return false;
        // ASCII bytes read the same in modified UTF-8 and UTF-8, so the raw view is used without
        // copying.
        if (all_ascii(raw)) {
            out = raw;
        } else {
            key_ = modified_utf8_to_utf8(raw);
            out = key_;
        }
        return true;
    }

    // A String value as a name without the "minecraft:" prefix.
    bool name(std::string_view& out) {
        if (!count_value()) return false;
        std::string_view raw;
        if (!raw_str(raw)) return false;
        // A deque keeps its existing elements in place when one is added, so views into earlier
        // converted names stay valid.
        if (!all_ascii(raw)) raw = names_.emplace_back(modified_utf8_to_utf8(raw));
        out = strip_minecraft_prefix(raw);
        return true;
    }

    bool byte_array(std::span<const std::uint8_t>& out) {
        if (!count_value()) return false;
        std::int32_t n = 0;
        if (!count(n, 1)) return false;
        // A view into the input, not a copy: the array is skipped by moving pos_ past its n bytes.
        out = std::span<const std::uint8_t>(here(), static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return true;
    }

    bool int_array(const std::uint8_t*& words, std::size_t& size) {
        if (!count_value()) return false;
        std::int32_t n = 0;
        if (!count(n, 4)) return false;
        words = here();
        size = static_cast<std::size_t>(n);
        pos_ += 4 * static_cast<std::size_t>(n);
        return true;
    }

    bool long_array(PackedLongs& out) {
        if (!count_value()) return false;
        std::int32_t n = 0;
        if (!count(n, 8)) return false;
        // Words are left in file order; PackedLongs swaps each one as it is read.
        out = PackedLongs::big_endian(here(), static_cast<std::size_t>(n));
        pos_ += 8 * static_cast<std::size_t>(n);
        return true;
    }

    // Byte, Short or Int; any other tag reads as none.
    bool small_int(NbtTag tag, int depth, std::optional<std::int32_t>& out) {
        // Reset first, so a later duplicate of another tag clears an earlier value, as the later
        // key would in the tree.
        out.reset();
        if (tag != NbtTag::Byte && tag != NbtTag::Short && tag != NbtTag::Int) return skip(tag, depth);
        if (!count_value()) return false;
        if (tag == NbtTag::Byte) {
            std::int8_t v = 0;
            if (!be(v)) return false;
            out = v;
        } else if (tag == NbtTag::Short) {
            std::int16_t v = 0;
            if (!be(v)) return false;
            out = v;
        } else {
            std::int32_t v = 0;
            if (!be(v)) return false;
            out = v;
        }
        return true;
    }

    // Walks a compound payload at this depth: `each`(tag, key) reads or
    // skips the payload of each member in turn (its depth is depth + 1).
    template <class Each>
    bool members(int depth, Each&& each) {
        // Reads member tags until the End tag (0). Each callback must consume exactly its member's
        // payload, or the next tag is read from the wrong place.
        if (!count_value() || !enter(depth)) return false;
        for (;;) {
            std::uint8_t t = 0;
            if (!member_tag(t)) return false;
            if (t == 0) return true;
            std::string_view k;
            if (!key(k)) return false;
            if (!each(static_cast<NbtTag>(t), k)) return false;
        }
    }

    // Opens a list payload: its element tag and length (0 for an empty list
    // written with element tag End, whose length is not checked).
    bool open_list(int depth, NbtTag& element, std::int32_t& n) {
        if (!count_value() || !enter(depth)) return false;
        std::uint8_t et = 0;
        if (!list_head(et)) return false;
        element = static_cast<NbtTag>(et);
        // An empty list may be written with element tag End. Its stored length is read to keep the
        // position right but is then ignored.
        if (element == NbtTag::End) {
            if (!be(n)) return false;
            n = 0;
            return true;
        }
        return count(n, min_payload_size(element));
    }

    // Serves both the root (level and status non-null) and "Level" (both null). "Sections" and
    // "Biomes" are read only under "Level", while "DataVersion", "Level" and "Status" are read
    // only at the root.
    bool chunk_compound(int depth, ChunkPart& part, ChunkPart* level, bool* status) {
        const int inner = depth + 1;
        return members(depth, [&](NbtTag tag, std::string_view k) {
            // Only the root's "Status" is looked at; its presence marks the current layout.
            if (status != nullptr && k == "Status") {
                *status = true;
                return skip(tag, inner);
            }
            if (level != nullptr && k == "DataVersion") return small_int(tag, inner, part.data_version);
            if (level == nullptr && k == "Sections") {
                std::vector<OldSectionScan> list;
                // A non-list "Sections" still replaces an earlier one, leaving no old sections and
                // has_old_sections false.
                if (!(tag == NbtTag::List ? old_sections(inner, list) : skip(tag, inner))) return false;
                part.has_old_sections = tag == NbtTag::List;
                part.old_sections = std::move(list);
                return true;
            }
            if (level == nullptr && k == "Biomes") {
                // Cleared first, so a later "Biomes" of another tag or of zero length leaves no
                // biomes.
                part.biomes = ChunkBiomes{};
                if (tag == NbtTag::ByteArray) {
                    std::span<const std::uint8_t> b;
                    if (!byte_array(b)) return false;
                    if (!b.empty()) part.biomes = ChunkBiomes::bytes(b);
                    return true;
                }
                if (tag == NbtTag::IntArray) {
                    const std::uint8_t* words = nullptr;
                    std::size_t n = 0;
                    if (!int_array(words, n)) return false;
                    if (n > 0) part.biomes = ChunkBiomes::big_endian_ints(words, n);
                    return true;
                }
                return skip(tag, inner);
            }
            if (level != nullptr && k == "Level") {
                // Read into a fresh part that replaces *level only once fully read, so a duplicate
                // "Level" replaces the earlier one whole.
                ChunkPart fresh;
                fresh.present = true;
                if (!(tag == NbtTag::Compound ? chunk_compound(inner, fresh, nullptr, nullptr) : skip(tag, inner)))
                    return false;
                *level = std::move(fresh);
                return true;
            }
            if (k == "Heightmaps") {
                // Slots not named in a later "Heightmaps" go back to absent, because the whole
                // array is replaced.
                std::array<HeightmapSlot, 3> maps{};
                if (!(tag == NbtTag::Compound ? heightmaps(inner, maps) : skip(tag, inner))) return false;
                part.heightmaps = maps;
                return true;
            }
            // Read at either depth; scan_chunk_columns uses the value from the part it picks.
            if (k == "yPos") return small_int(tag, inner, part.y_pos);
            if (k == "sections") {
                std::vector<SectionScan> list;
                if (!(tag == NbtTag::List ? sections(inner, list) : skip(tag, inner))) return false;
                part.has_sections = tag == NbtTag::List;
                part.sections = std::move(list);
                return true;
            }
            return skip(tag, inner);
        });
    }

    bool heightmaps(int depth, std::array<HeightmapSlot, 3>& maps) {
        return members(depth, [&](NbtTag tag, std::string_view k) {
            for (std::size_t i = 0; i < 3; ++i) {
                if (k != kHeightmapKeys[i]) continue;
                // The slot records the tag even when it is not a LongArray; only a LongArray gets
                // its words read.
                maps[i] = HeightmapSlot{true, tag == NbtTag::LongArray, {}};
                return tag == NbtTag::LongArray ? long_array(maps[i].words) : skip(tag, depth + 1);
            }
            return skip(tag, depth + 1);
        });
    }

    bool sections(int depth, std::vector<SectionScan>& out) {
        NbtTag element{};
        std::int32_t n = 0;
        if (!open_list(depth, element, n)) return false;
        // Reserve at most 64 up front, so a huge declared length costs nothing until its elements
        // are actually read.
        out.reserve(static_cast<std::size_t>(std::min(n, 64)));
        for (std::int32_t i = 0; i < n; ++i) {
            // The record is larger than the node a tree would hold here.
            if (!charge(sizeof(SectionScan))) return false;
            SectionScan& s = out.emplace_back();
            // Every element gets a record. Non-compound ones keep no Y, so scan_chunk_columns
            // warns about them and skips them.
            if (!(element == NbtTag::Compound ? section(depth + 1, s) : skip(element, depth + 1))) return false;
        }
        return true;
    }

    bool old_sections(int depth, std::vector<OldSectionScan>& out) {
        NbtTag element{};
        std::int32_t n = 0;
        if (!open_list(depth, element, n)) return false;
        out.reserve(static_cast<std::size_t>(std::min(n, 64)));
        for (std::int32_t i = 0; i < n; ++i) {
            // The record is larger than the node a tree would hold here.
            if (!charge(sizeof(OldSectionScan))) return false;
            OldSectionScan& s = out.emplace_back();
            if (!(element == NbtTag::Compound ? old_section(depth + 1, s) : skip(element, depth + 1))) return false;
        }
        return true;
    }

    bool old_section(int depth, OldSectionScan& s) {
        const int inner = depth + 1;
        return members(depth, [&](NbtTag tag, std::string_view k) {
            // Each member below resets its field before reading, so the last occurrence of a key
            // wins even when its tag is wrong.
            if (k == "Y") return small_int(tag, inner, s.y);
            if (k == "Palette") {
                PaletteScan fresh;
                fresh.is_list = tag == NbtTag::List;
                if (!(fresh.is_list ? palette(inner, fresh, true) : skip(tag, inner))) return false;
                s.palette = std::move(fresh);
                return true;
            }
            if (k == "BlockStates") {
                s.states = PackedLongs{};
                return tag == NbtTag::LongArray ? long_array(s.states) : skip(tag, inner);
            }
            // "Blocks", "Add" and "Data" share one path: cleared, then read as a view if the
            // member is a ByteArray.
            for (auto [key, field] : {std::pair{"Blocks", &s.blocks}, std::pair{"Add", &s.add}, std::pair{"Data", &s.data}}) {
                if (k != key) continue;
                *field = {};
                return tag == NbtTag::ByteArray ? byte_array(*field) : skip(tag, inner);
            }
            return skip(tag, inner);
        });
    }

    bool section(int depth, SectionScan& s) {
        const int inner = depth + 1;
        return members(depth, [&](NbtTag tag, std::string_view k) {
            if (k == "Y") return small_int(tag, inner, s.y);
            // Both keys have the same shape; `blocks` tells palette() whether Compound entries may
            // name a block.
            if (k == "block_states" || k == "biomes") {
                const bool blocks = k == "block_states";
                StatesScan fresh;
                fresh.is_compound = tag == NbtTag::Compound;
                if (!(fresh.is_compound ? states(inner, fresh, blocks) : skip(tag, inner))) return false;
                (blocks ? s.blocks : s.biomes) = std::move(fresh);
                return true;
            }
            return skip(tag, inner);
        });
    }

    bool states(int depth, StatesScan& st, bool blocks) {
        const int inner = depth + 1;
        return members(depth, [&](NbtTag tag, std::string_view k) {
            // The palette list and its packed data words, each replaced by its latest occurrence.
            if (k == "palette") {
                PaletteScan fresh;
                fresh.is_list = tag == NbtTag::List;
                if (!(fresh.is_list ? palette(inner, fresh, blocks) : skip(tag, inner))) return false;
                st.palette = std::move(fresh);
                return true;
            }
            if (k == "data") {
                st.data = PackedLongs{};
                return tag == NbtTag::LongArray ? long_array(st.data) : skip(tag, inner);
            }
            return skip(tag, inner);
        });
    }

    // Block palette entries are Strings or compounds naming the block;
    // biome palette entries count only as Strings.
    bool palette(int depth, PaletteScan& p, bool blocks) {
        NbtTag element{};
        std::int32_t n = 0;
        if (!open_list(depth, element, n)) return false;
        // `items` takes the declared length even when entries are skipped, so section_of can spot
        // entries that gave no name.
        p.items = static_cast<std::size_t>(n);
        p.names.reserve(static_cast<std::size_t>(std::min(n, 4096)));
        for (std::int32_t i = 0; i < n; ++i) {
            std::optional<std::string_view> entry;
            if (element == NbtTag::String) {
                std::string_view v;
                if (!name(v)) return false;
                entry = v;
            } else if (blocks && element == NbtTag::Compound) {
                if (!palette_entry(depth + 1, entry)) return false;
            } else if (!skip(element, depth + 1)) {
                return false;
            }
            if (entry) p.names.push_back(*entry);
        }
        return true;
    }

    // The first of "Name", "id" and "" that is a String.
    bool palette_entry(int depth, std::optional<std::string_view>& out) {
        // The priority is fixed whatever order the keys appear in. For example, with "id" before
        // "Name", "Name" still wins.
        static constexpr std::string_view kKeys[3] = {"Name", "id", ""};
        std::array<std::optional<std::string_view>, 3> found;
        const bool ok = members(depth, [&](NbtTag tag, std::string_view k) {
            for (std::size_t i = 0; i < 3; ++i) {
                if (k != kKeys[i]) continue;
                // A later duplicate of the key replaces the earlier one; when it is not a String
                // it leaves that key unset.
                found[i].reset();
                if (tag != NbtTag::String) return skip(tag, depth + 1);
                std::string_view v;
                if (!name(v)) return false;
                found[i] = v;
                return true;
            }
            return skip(tag, depth + 1);
        });
        if (!ok) return false;
        for (const auto& f : found)
            if (f) {
                out = f;
                break;
            }
        return true;
    }
};

// A section as the column choice reads it, with the warnings its tree
// counterpart reports; none without a usable block palette.
std::optional<ChunkSection> section_of(SectionScan& s) {
    const PaletteScan& blocks = s.blocks.palette;
    // Needs "block_states" as a Compound with a non-empty "palette" list. Missing data words are
    // still accepted; PackedLongs is then empty.
    if (!s.blocks.is_compound || !blocks.is_list || blocks.items == 0) return std::nullopt;
    ChunkSection out;
    out.block_palette = std::move(s.blocks.palette.names);
    // Some palette entries gave no name, which suggests a changed entry format. The section is
    // kept with the names found.
    if (out.block_palette.size() < blocks.items)
        warn_format_change(format_keys::kBlockPalette, format_keys::kBlockPaletteDetail);
    out.block_data = s.blocks.data;
    // At least 4 bits per block entry: 5 names give 4 bits, 17 give 5.
    out.block_bits = std::max(4, scan_bits_for(out.block_palette.size()));
    const PaletteScan& biomes = s.biomes.palette;
    if (s.biomes.is_compound && biomes.is_list && biomes.items > 0) {
        if (biomes.names.size() < biomes.items)
            warn_format_change(format_keys::kBiomePalette, format_keys::kBiomePaletteDetail);
        if (!biomes.names.empty()) {
            out.has_biome_palette = true;
            out.biome_palette = std::move(s.biomes.palette.names);
            out.biome_data = s.biomes.data;
            // Biome entries have no minimum width: a one-biome palette uses 0 bits, and 3 biomes
            // use 2.
            out.biome_bits = scan_bits_for(out.biome_palette.size());
        }
    }
    return out;
}

// A palette entry of "Sections", as its tree counterpart reads it.
std::optional<ChunkSection> old_section_of(OldSectionScan& s, bool spanning) {
    // Without a non-empty "Palette" list, the caller falls back to numeric ids.
    if (!s.palette.is_list || s.palette.items == 0) return std::nullopt;
    ChunkSection out;
    out.block_palette = std::move(s.palette.names);
    if (out.block_palette.size() < s.palette.items)
        warn_format_change(format_keys::kBlockPalette, format_keys::kBlockPaletteDetail);
    out.block_data = s.states;
    out.block_bits = std::max(4, scan_bits_for(out.block_palette.size()));
    out.block_spanning = spanning;
    return out;
}

}  // namespace

Result<bool> scan_chunk_columns(std::span<const std::uint8_t> nbt, const ColumnOptions& options,
                                std::span<ColumnView, 256> out, std::deque<std::string>& names,
                                std::size_t max_values) {
    // `top` is the root compound and `level` its "Level"; `status` records whether the root holds
    // "Status".
    ChunkPart top, level;
    bool status = false;
    Scanner scanner(nbt, max_values, names);
    // Malformed or over-budget input fails with the cursor's error. A readable chunk without
    // columns answers false.
    if (!scanner.root(top, level, status)) return fail(scanner.error());
    // A root "Status" marks the current layout, in which the root itself holds the chunk;
    // otherwise "Level" holds it.
    ChunkPart* chunk = status ? &top : (level.present ? &level : nullptr);
    if (chunk == nullptr) return false;
    const bool old_layout = chunk == &level;
    // Only "Level" chunks below kNonSpanningDataVersion pack across words. With DataVersion
    // missing, the non-spanning packing is assumed.
    const bool spanning = old_layout && top.data_version && *top.data_version < kNonSpanningDataVersion;

    ChunkContext ctx;
    ctx.hide_water = options.hide_water;
    // Slot indices into kHeightmapKeys. With water shown, MOTION_BLOCKING then WORLD_SURFACE; with
    // water hidden, OCEAN_FLOOR first, then WORLD_SURFACE, then MOTION_BLOCKING.
    static constexpr std::size_t kShown[] = {0, 1};
    static constexpr std::size_t kHidden[] = {2, 1, 0};
    const std::span<const std::size_t> order =
        options.hide_water ? std::span<const std::size_t>(kHidden) : std::span<const std::size_t>(kShown);
    for (std::size_t k : order) {
        const HeightmapSlot& slot = chunk->heightmaps[k];
        if (!slot.present) continue;
        // The first present slot decides, even when it is not a LongArray; the heightmap then
        // stays empty and unusable.
        if (slot.is_long_array) ctx.heightmap = slot.words;
        break;
    }
    ctx.heightmap_spanning = spanning;
    // 256 heights of 9 bits: spanning needs 256*9/64 = 36 words; otherwise 7 fit per word and
    // 256/7 rounds up to 37.
    ctx.heightmap_usable = ctx.heightmap.size() >= (spanning ? 36u : 37u);

    if (chunk->y_pos) {
        // For example, yPos -4 gives min_y -64. "Level" chunks without yPos start at 0; current
        // ones fall back to -64 with a warning.
        ctx.min_y = std::int64_t{16} * *chunk->y_pos;
    } else if (old_layout) {
        ctx.min_y = 0;
    } else {
        warn_format_change(format_keys::kChunkYPos, format_keys::kChunkYPosDetail);
        ctx.min_y = -64;
    }

    if (chunk->has_sections) {
        ctx.sections.reserve(std::min<std::size_t>(chunk->sections.size(), 64));
        for (SectionScan& s : chunk->sections) {
            // A section without a Y can't be placed; it is reported and skipped.
            if (!s.y) {
                warn_format_change(format_keys::kChunkSectionY, format_keys::kChunkSectionYDetail);
                continue;
            }
            if (auto parsed = section_of(s)) ctx.sections.insert(*s.y, std::move(*parsed));
        }
    }
    if (old_layout) {
        if (chunk->has_old_sections) {
            std::vector<NumericSection> numeric;
            for (OldSectionScan& s : chunk->old_sections) {
                if (!s.y) {
                    warn_format_change(format_keys::kChunkSectionY, format_keys::kChunkSectionYDetail);
                    continue;
                }
                // Palette sections are taken as they come. Entries without a usable palette but
                // with "Blocks" are kept aside as numeric sections.
                if (auto parsed = old_section_of(s, spanning)) ctx.sections.insert(*s.y, std::move(*parsed));
                else if (!s.blocks.empty()) numeric.push_back(NumericSection{*s.y, s.blocks, s.add, s.data});
            }
            // Numeric sections are inserted after every palette section of this list.
            insert_numeric_sections(ctx.sections, numeric);
        }
        // The chunk-wide "Biomes" is read only under "Level", so only the older layout sets it.
        ctx.chunk_biomes = chunk->biomes;
    }
    // Answers true with all 256 columns written to out, or false when the chunk has no columns.
    return choose_chunk_columns(ctx, options, out);
}

}  // namespace qm
