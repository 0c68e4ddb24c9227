/*
 * Reads Bedrock chunk data: it builds database keys for chunks and sub-chunks, decodes sub-chunk
 * values into block storages (palettes of normalised names plus packed indices), and finds the
 * visible block of each column of a chunk. read_bedrock_surface_columns drives the reading through
 * ChunkLayers, which fetches each sub-chunk value at most once with worldDbGetChecked, decodes it
 * and keeps the first storage as the block layer with an air flag per palette entry. Palette
 * entries are walked with the little-endian NBT cursor, keeping only the block name and the
 * end_portal_eye_bit state. Region listing is answered by the chunk index.
 */
#include "bedrock/chunk_reader.h"

#include <array>
#include <cstring>
#include <unordered_map>

#include "bedrock/le_nbt.h"
#include "bedrock/world_db.h"
#include "common/utf8.h"

namespace qm {

namespace {

// Little-endian assembly; the caller must make sure four bytes can be read. Example: bytes 01 02
// 00 00 give 513.
uint32_t u32_le(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
int32_t read_i32_le(const uint8_t* p) { return static_cast<int32_t>(u32_le(p)); }

// Bytes go out least significant first; the unsigned cast makes -1 come out as FF FF FF FF.
void put_i32_le(std::vector<uint8_t>& out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// A function-local static, so name_at can hand out a reference that outlives any storage.
const std::string& air_name() {
    static const std::string air = "air";
    return air;
}

// Old and special names -> the names the map colours know.
const std::unordered_map<std::string_view, std::string_view>& name_table() {
    // Built once on first use; the views point at string literals, so lookups allocate nothing.
    // Keys are matched after "minecraft:" has been dropped.
    static const std::unordered_map<std::string_view, std::string_view> table = {
        {"grass", "grass_block"},
        {"reeds", "sugar_cane"},
        {"fence", "oak_planks"},
        {"wood_slab", "oak_planks"},
        {"wooden_slab", "oak_planks"},
        {"log", "oak_log"},
        {"log2", "dark_oak_log"},
        {"leaves", "oak_leaves"},
        {"leaves2", "acacia_leaves"},
        {"waterlily", "lily_pad"},
        {"tallgrass", "grass"},
        {"double_plant", "tall_grass"},
        {"red_flower", "poppy"},
        {"yellow_flower", "dandelion"},
        {"snow_layer", "snow"},
        {"stonebrick", "stone_bricks"},
        {"cracked_stone_bricks", "stone_bricks"},
        {"chiseled_stone_bricks", "stone_bricks"},
        {"mossy_stonebrick", "mossy_stone_bricks"},
        {"stone_slab", "stone"},
        {"stone_slab2", "stone"},
        {"double_stone_slab", "stone"},
        {"double_stone_slab2", "stone"},
        {"stained_glass", "glass"},
        {"stained_glass_pane", "glass"},
        {"hard_stained_glass", "glass"},
        {"hard_stained_glass_pane", "glass"},
        {"concrete_powder", "sand"},
        {"cobblestone_wall", "cobblestone"},
        {"border_block", "bedrock"},
        {"allow", "air"},
        {"deny", "air"},
        {"movingBlock", "air"},
        {"movingblock", "air"},
        {"light_block", "air"},
        {"invisible_bedrock", "air"},
        {"pistonarmcollision", "air"},
        {"stickypistonarmcollision", "air"},
    };
    return table;
}

// Reads a tag byte and an entry name at the cursor; false when the value ends first.
bool read_entry_head(LeNbtCursor& c, int& tag, std::string& name) {
    if (c.left() == 0) return false;
    // An end tag (0) carries no name, so `name` is left as it was in that case.
    tag = c.data[c.pos++];
    if (tag == 0) return true;
    auto n = read_le_nbt_string(c);
    if (!n) return false;
    name = std::move(*n);
    return true;
}

// Walks one palette entry's compound contents. The cursor ends past the closing byte 0, or at
// the end of the value when the entry is cut short.
void read_palette_entry(LeNbtCursor& c, std::optional<std::string>& name, uint8_t& eye) {
    for (;;) {
        int tag = 0;
        std::string key;
        // A value cut short ends the walk; `name` keeps whatever was read before the cut.
        if (!read_entry_head(c, tag, key)) return;
        if (tag == 0) return;
        if (tag == 8 && key == "name") {
            auto s = read_le_nbt_string(c);
            if (!s) return;
            name = std::move(*s);
        } else if (tag == 10 && key == "states") {
            for (;;) {
                int st = 0;
                std::string sk;
                if (!read_entry_head(c, st, sk)) return;
                if (st == 0) break;
                // Byte states are read here so end_portal_eye_bit can be kept; any other state
                // type is skipped by its payload.
                if (st == 1) {
                    if (c.left() < 1) {
                        // Moving the cursor to the end tells the caller the value is used up.
                        c.pos = c.size;
                        return;
                    }
                    const uint8_t b = c.data[c.pos++];
                    if (sk == "end_portal_eye_bit") eye = b != 0 ? 1 : 0;
                } else {
                    skip_le_nbt_payload(c, st);
                }
                // A skip can carry the cursor to or past the end; the walk stops there.
                if (c.pos >= c.size) return;
            }
        } else {
            skip_le_nbt_payload(c, tag);
        }
        if (c.pos >= c.size) {
            c.pos = c.size;
            return;
        }
    }
}

}  // namespace

// The overworld (dimension 0) leaves the dimension out, so its keys are 9 bytes and others 13; 14
// also fits the sub-chunk index byte. Example: chunk (1, -1), overworld, tag 0x2F gives 01 00 00
// 00 FF FF FF FF 2F.
std::vector<uint8_t> bedrock_chunk_key(int32_t chunk_x, int32_t chunk_z, int32_t dimension, uint8_t tag) {
    std::vector<uint8_t> key;
    key.reserve(14);
    put_i32_le(key, chunk_x);
    put_i32_le(key, chunk_z);
    if (dimension != 0) put_i32_le(key, dimension);
    key.push_back(tag);
    return key;
}

std::vector<uint8_t> bedrock_subchunk_key(int32_t chunk_x, int32_t chunk_z, int32_t dimension, int8_t index) {
    auto key = bedrock_chunk_key(chunk_x, chunk_z, dimension, kSubChunkTag);
    // The signed index is stored as one byte, so index -4 becomes 0xFC.
    key.push_back(static_cast<uint8_t>(index));
    return key;
}

std::string normalize_bedrock_block_name(std::string_view stored) {
    constexpr std::string_view prefix = "minecraft:";
    // Example: "minecraft:grass" becomes "grass" and then "grass_block" through the table; a name
    // without the prefix goes to the table unchanged.
    if (stored.starts_with(prefix)) stored.remove_prefix(prefix.size());  // "minecraft:" alone gives ""
    const auto& table = name_table();
    if (auto it = table.find(stored); it != table.end()) return std::string(it->second);
    return std::string(stored);
}

uint32_t SubChunkStorage::index_at(int i) const {
    // With 0 bits every block has palette index 0.
    if (bits <= 0) return 0;
    // Indices never cross a word: each 32-bit word holds floor(32 / bits) of them from the low
    // bits up. Example: bits 5 gives 6 per word, so block 13 sits in word 2 at shift 5.
    const int per_word = 32 / bits;
    const size_t w = static_cast<size_t>(i / per_word);
    if (w >= words.size()) return 0;
    const int shift = (i % per_word) * bits;
    // The 32-bit case is masked apart because 1u << 32 is undefined.
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
    return (words[w] >> shift) & mask;
}

const std::string& SubChunkStorage::name_at(int i) const {
    const uint32_t idx = index_at(i);
    // An index past the palette, or an empty palette, answers "air".
    return idx < palette.size() ? palette[idx] : air_name();
}

std::optional<std::vector<SubChunkStorage>> decode_subchunk_storage(std::span<const uint8_t> value) {
    const uint8_t* d = value.data();
    const size_t n = value.size();
    // At least a version byte and one more byte are needed.
    if (n < 2) return std::nullopt;
    const uint8_t version = d[0];
    size_t pos = 0;
    int count = 0;
    // Version 1 holds one storage and has no count byte.
    if (version == 1) {
        count = 1;
        pos = 1;
    } else if (version == 8) {
        count = d[1];
        pos = 2;
    } else if (version == 9) {
        // Version 9 stores the sub-chunk's own index after the storage count.
        count = d[1];
        pos = 3;
    } else {
        return std::nullopt;
    }

    std::vector<SubChunkStorage> out;
    for (int s = 0; s < count; ++s) {
        // A count larger than the data ends the loop with the storages decoded so far instead of
        // failing.
        if (pos >= n) break;
        const uint8_t header = d[pos++];
        // The header's upper bits are the bits per block; a header above 65 would mean more than
        // 32 bits.
        if (header > 65) return std::nullopt;
        SubChunkStorage storage;
        storage.bits = header >> 1;
        // Headers 0 and 1 mean 0 bits and no words. Example: bits 3 gives 10 indices per word, so
        // 410 words and 1640 bytes must follow.
        if (header >= 2) {
            const size_t per_word = static_cast<size_t>(32 / storage.bits);
            const size_t words = (4096 + per_word - 1) / per_word;
            if (n - pos < words * 4) return std::nullopt;
            storage.words.resize(words);
            for (size_t w = 0; w < words; ++w) storage.words[w] = u32_le(d + pos + 4 * w);
            pos += words * 4;
        }
        int32_t palette_count = 1;
        // Byte 10 is the compound tag that opens a palette entry.
        if (header < 2 && pos < n && d[pos] == 10) {
            // A storage of one block kind written without its palette count (seen in 1.18
            // worlds): its single palette entry follows the header at once.
        } else {
            if (n - pos < 4) return std::nullopt;
            palette_count = read_i32_le(d + pos);
            pos += 4;
        }
        // Entries are read only while bytes for them are there; nothing is reserved from the count.
        for (int32_t e = 0; e < palette_count && pos < n && d[pos] == 10; ++e) {
            // Fewer than three bytes cannot hold the tag and the name length, so one byte is
            // passed and the palette ends.
            if (n - pos < 3) {
                pos += 1;
                break;
            }
            // The root compound's name length, a 16-bit little-endian value; the name itself is
            // skipped.
            const size_t name_len = d[pos + 1] | (size_t{d[pos + 2]} << 8);
            if (n - pos - 3 < name_len) {
                pos = n;
                break;
            }
            // A fresh cursor over the whole value, placed just past the root name.
            LeNbtCursor c(value);
            c.pos = pos + 3 + name_len;
            std::optional<std::string> name;
            uint8_t eye = 0;
            read_palette_entry(c, name, eye);
            // Clamped because the entry walk may leave the cursor past the end.
            pos = c.pos < n ? c.pos : n;
            // An entry without a name tag counts as air, which keeps palette and eye_flags aligned
            // with the indices.
            storage.palette.push_back(name ? normalize_bedrock_block_name(*name) : std::string("air"));
            storage.eye_flags.push_back(eye);
        }
        out.push_back(std::move(storage));
    }
    return out;
}

namespace {

bool is_bedrock_air(std::string_view name) { return name == "air" || name == "cave_air" || name == "void_air"; }
bool is_bedrock_water(std::string_view name) { return name == "water" || name == "flowing_water"; }

// The block layers of one chunk's sub-chunks, read from the database once each, when first asked
// for. A read that fails (not an absent key) with `error` given ends the reading: error is set
// and every later question answers air.
class ChunkLayers {
public:
    // Sub-chunk index ranges: -4..20 for dimension 0, 0..7 for dimension 1, 0..15 for dimension 2;
    // one cache slot per index, so 25 in the overworld.
    ChunkLayers(WorldDb* db, int32_t chunk_x, int32_t chunk_z, int32_t dimension, const BedrockChunkKeys* present,
                std::string* error)
        : db_(db), cx_(chunk_x), cz_(chunk_z), dim_(dimension), present_(present), error_(error),
          top_(dimension == 1 ? 7 : dimension == 2 ? 15 : 20), bottom_(dimension == 0 ? -4 : 0) {
        layers_.resize(static_cast<size_t>(top_ - bottom_ + 1));
    }

    int top() const { return top_; }
    int bottom() const { return bottom_; }
    bool failed() const { return failed_; }

    // The block layer of sub-chunk `index`; null when it is absent, undecodable or out of range.
    const SubChunkStorage* layer(int index) {
        // Once a read has failed, nothing more is read.
        if (index < bottom_ || index > top_ || failed_) return nullptr;
        Layer& l = layers_[static_cast<size_t>(index - bottom_)];
        // A sub-chunk found absent or undecodable stays so; it is not asked for again.
        if (l.looked) return l.blocks ? &*l.blocks : nullptr;
        l.looked = true;
        // With the chunk's index entry, sub-chunks it does not list are not read at all.
        if (present_ && !present_->has_subchunk(index)) return nullptr;
        const auto key = bedrock_subchunk_key(cx_, cz_, dim_, static_cast<int8_t>(index));
        int32_t len = 0;
        std::string failed;
        uint8_t* raw = worldDbGetChecked(db_, key.data(), static_cast<int32_t>(key.size()), &len, &failed);
        // A null value with empty `failed` is an absent key; with text it is a failed read.
        // Without `error_`, a failed read counts as absent.
        if (!raw && !failed.empty() && error_) {
            *error_ = std::move(failed);
            failed_ = true;
            return nullptr;
        }
        if (!raw) return nullptr;
        // Copied so the value outlives the buffer handed back by the database.
        std::vector<uint8_t> value(raw, raw + len);
        worldDbFree(raw);
        auto storages = decode_subchunk_storage(value);
        if (!storages || storages->empty()) return nullptr;
        l.blocks = std::move(storages->front());  // the block layer; the rest is water-logging etc.
        l.air.reserve(l.blocks->palette.size());
        for (const std::string& name : l.blocks->palette) l.air.push_back(is_bedrock_air(name) ? 1 : 0);
        return &*l.blocks;
    }

    // The block at local x, z and absolute y: its name, or null for an air kind (also where no
    // sub-chunk is stored).
    const std::string* solid_at(int x, int64_t y, int z) {
        // Floor division for negative y: y = -1 gives index -1, y = -16 gives -1, y = -17 gives
        // -2.
        const int64_t index = y >= 0 ? y / 16 : -((-y + 15) / 16);
        if (index < bottom_ || index > top_) return nullptr;
        const SubChunkStorage* s = layer(static_cast<int>(index));
        if (s == nullptr) return nullptr;
        const Layer& l = layers_[static_cast<size_t>(index - bottom_)];
        // y - index * 16 is the height inside the sub-chunk, 0..15; y = -1 gives 15 in sub-chunk
        // -1.
        const int i = x * 256 + z * 16 + static_cast<int>(y - index * 16);
        const uint32_t p = s->index_at(i);
        // A palette index past the palette counts as air, as in name_at.
        if (p >= s->palette.size() || l.air[p]) return nullptr;
        return &s->palette[p];
    }

private:
    struct Layer {
        bool looked = false;
        std::optional<SubChunkStorage> blocks;
        std::vector<uint8_t> air;  // per palette entry: 1 for an air kind
    };
    WorldDb* db_;
    int32_t cx_, cz_, dim_;
    const BedrockChunkKeys* present_;
    std::string* error_;
    int top_, bottom_;
    bool failed_ = false;
    std::vector<Layer> layers_;
};

}  // namespace

std::vector<BedrockColumn> read_bedrock_surface_columns(WorldDb* db, int32_t chunk_x, int32_t chunk_z,
                                                        int32_t dimension, bool hide_water,
                                                        std::optional<CaveWindow> cave,
                                                        const BedrockChunkKeys* present, std::string* error) {
    // Indexed z * 16 + x; a column left untouched keeps an empty block name.
    std::vector<BedrockColumn> columns(256);
    ChunkLayers layers(db, chunk_x, chunk_z, dimension, present, error);
    // The surface: each column's highest block that is not air (nor water when it is hidden),
    // from the top sub-chunk down until every column has one.
    std::array<bool, 256> resolved{};
    int unresolved = 256;
    for (int index = layers.top(); index >= layers.bottom() && unresolved > 0; --index) {
        const SubChunkStorage* blocks = layers.layer(index);
        // After a failed read the search stops and the unresolved columns stay empty.
        if (layers.failed()) break;
        if (blocks == nullptr) continue;
        for (int ly = 15; ly >= 0 && unresolved > 0; --ly) {
            const int32_t y = index * 16 + ly;
            for (int z = 0; z < 16; ++z) {
                for (int x = 0; x < 16; ++x) {
                    const int col = z * 16 + x;
                    if (resolved[col]) continue;
                    // The storage index of local x, z and height ly, as in the SubChunkStorage
                    // layout.
                    const std::string& name = blocks->name_at(x * 256 + z * 16 + ly);
                    if (is_bedrock_air(name)) continue;
                    if (hide_water && is_bedrock_water(name)) continue;
                    columns[col] = BedrockColumn{name, y};
                    resolved[col] = true;
                    --unresolved;
                }
            }
        }
    }
    // Without a cave window, or after a failed read, the surface columns are the answer.
    if (!cave || layers.failed()) return columns;

    // The cave view: the floor the window shows below each column's surface (cave_window.h).
    const int64_t min_y = int64_t{layers.bottom()} * 16;
    for (int col = 0; col < 256; ++col) {
        const int x = col % 16, z = col / 16;
        // A column with no surface is given a height just below the world.
        const int64_t surface = resolved[col] ? columns[col].y : min_y - 1;
        // Cleared first, so a column without a floor in its span ends up empty.
        columns[col] = BedrockColumn{};
        const auto span = cave_column_span(*cave, min_y, surface);
        if (!span) continue;
        // Scans y from `from` to `to` inclusive in the direction of `step`, answering the first
        // non-air block with air or nothing stored above it; a range pointing the wrong way
        // answers nothing. solid_at keeps each sub-chunk read at most once.
        auto find = [&](int64_t from, int64_t to, int step) -> std::optional<BedrockColumn> {
            if (step < 0 ? from < to : to < from) return std::nullopt;
            for (int64_t y = from;; y += step) {
                const std::string* here = layers.solid_at(x, y, z);
                if (here != nullptr && layers.solid_at(x, y + 1, z) == nullptr)
                    return BedrockColumn{*here, static_cast<int32_t>(y)};
                if (y == to) return std::nullopt;
            }
        };
        if (auto floor = find_floor_in_span(*span, find)) columns[col] = std::move(*floor);
        // A read that fails during the floor search ends the cave pass; later columns stay empty.
        if (layers.failed()) break;
    }
    return columns;
}

std::vector<RegionPair> list_bedrock_regions(const BedrockChunkIndex& index, int32_t dimension) {
    return index.listed_regions(dimension);
}

std::vector<RegionPair> list_bedrock_regions(WorldDb* db, int32_t dimension) {
    // Builds a whole index, reading every key of the database, on each call.
    return BedrockChunkIndex::scan(db).listed_regions(dimension);
}

}  // namespace qm
