/*
 * Gathers block-entity markers for a chunk rectangle of a Java or Bedrock world and adds end
 * portal frames found in block data as records of type "end_portal_frame" carrying an eye flag. On
 * the Java path, each chunk of a region file is parsed for its stored block entities, and its
 * sections are then scanned through the packed block-state palette. On the Bedrock path, each
 * chunk's block-entity value is adapted and parsed, and then its sub-chunks are decoded and each
 * storage is scanned. Results go through the marker cache and a marker budget, with a local budget
 * used when the caller passes none.
 */
#include "markers/block_entity_reader.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>

#include "bedrock/chunk_reader.h"
#include "markers/block_entity_parser.h"
#include "markers/item_stack.h"
#include "markers/region_walk.h"
#include "world/chunk_columns.h"
#include "world/region_reader.h"

namespace qm {

namespace {

// Compared against palette names after the namespace is stripped on the Java side. On the Bedrock
// side it is compared directly and also searched for as raw bytes.
constexpr std::string_view kFrame = "end_portal_frame";

// Block coordinates are computed in 64 bits because chunk and section numbers times 16 can leave
// the int32 range. Positions that do not fit are skipped rather than wrapped.
bool fits_i32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// Callers have already checked every coordinate with fits_i32, so these narrowing casts keep the
// value.
BlockEntity frame_record(std::int64_t x, std::int64_t y, std::int64_t z, bool eye) {
    BlockEntity be;
    be.type = std::string(kFrame);
    be.x = static_cast<std::int32_t>(x);
    be.y = static_cast<std::int32_t>(y);
    be.z = static_cast<std::int32_t>(z);
    be.eye = eye;
    return be;
}

}  // namespace

// Returns nothing for a chunk that is not a non-empty compound or lacks integer "xPos" or "zPos".
// Sections without an integer "Y" or a non-empty palette are passed over.
std::vector<BlockEntity> java_end_portal_frames(const NbtValue& chunk) {
    std::vector<BlockEntity> out;
    if (!nbt_is_nonempty_compound(&chunk)) return out;
    const auto x_pos = nbt_get_int(chunk, "xPos");
    const auto z_pos = nbt_get_int(chunk, "zPos");
    if (!x_pos || !z_pos) return out;
    const auto sections = nbt_get_list(chunk, "sections");
    for (const NbtValue& section : sections) {
        if (!nbt_is_nonempty_compound(&section)) continue;
        const auto section_y = nbt_get_int(section, "Y");
        if (!section_y) continue;
        const NbtValue* states = nbt_child(section, "block_states");
        const NbtList* palette = nbt_as_list(nbt_child(states, "palette"));
        if (palette == nullptr || palette->items.empty()) continue;
        // Names and eye flags are both taken entry for entry from the stored palette, so a
        // block index names the same entry for both, also when an entry has no readable name.
        const std::size_t n = palette->items.size();
        // Each palette entry is classified once, so the 4096-block loop below only looks up flags
        // by palette index.
        std::vector<bool> is_frame(n, false);
        std::vector<bool> eye(n, false);
        bool any_frame = false;
        for (std::size_t i = 0; i < n; ++i) {
            const NbtValue& entry = palette->items[i];
            if (auto name = palette_entry_name(entry); name && strip_minecraft_prefix(*name) == kFrame) {
                is_frame[i] = true;
                any_frame = true;
            }
            if (nbt_is_nonempty_compound(&entry)) {
                const NbtValue* props = nbt_child(entry, "Properties");
                if (nbt_is_nonempty_compound(props)) {
                    auto e = nbt_as_string(nbt_child(*props, "eye"));
                    eye[i] = e && *e == "true";
                }
            }
        }
        // A section whose palette holds no frame entry is skipped before its data array is
        // unpacked.
        if (!any_frame) continue;
        std::span<const std::int64_t> data;
        if (const auto* d = nbt_as_long_array(nbt_child(states, "data"))) data = *d;
        // At least 4 bits per index, otherwise the width of the largest palette index. For
        // example, n = 20 gives bit_width(19) = 5, and n = 5 gives bit_width(4) = 3, which is
        // raised to 4.
        const int bits = std::max(4, n < 2 ? 0 : static_cast<int>(std::bit_width(n - 1)));
        const std::int64_t base_x = std::int64_t{*x_pos} * 16;
        const std::int64_t base_y = std::int64_t{*section_y} * 16;
        const std::int64_t base_z = std::int64_t{*z_pos} * 16;
        // With one palette entry, or no "data" array, every index stays 0, so a single-entry frame
        // palette marks all 4096 positions. An index that cannot be unpacked also counts as 0.
        for (std::size_t k = 0; k < 4096; ++k) {
            std::uint64_t index = 0;
            if (n > 1 && !data.empty()) index = packed_entry(data, bits, k).value_or(0);
            if (index >= n || !is_frame[static_cast<std::size_t>(index)]) continue;
            // Index order is y, then z, then x. For example, k = 300 gives x = 12, z = (300 / 16)
            // % 16 = 2 and y = 300 / 256 = 1, each added to its chunk or section base. Y = -4
            // gives base_y = -64.
            const std::int64_t x = base_x + static_cast<std::int64_t>(k % 16);
            const std::int64_t y = base_y + static_cast<std::int64_t>(k / 256);
            const std::int64_t z = base_z + static_cast<std::int64_t>((k / 16) % 16);
            if (!fits_i32(x) || !fits_i32(y) || !fits_i32(z)) continue;
            out.push_back(frame_record(x, y, z, eye[static_cast<std::size_t>(index)]));
        }
    }
    return out;
}

namespace {

// Per chunk, the parsed block entities come first and the chunk's frames are appended after them.
MarkerList<BlockEntity> block_entity_region_list(const std::optional<std::filesystem::path>& file) {
    return collect_region_list(file, [](const NbtValue& chunk) {
        auto records = parse_block_entities(chunk);
        append_records(records, java_end_portal_frames(chunk));
        return records;
    });
}

}  // namespace

MarkerList<BlockEntity> read_block_entity_region(const std::filesystem::path& world, const std::string& dimension,
                                                  std::int32_t rx, std::int32_t rz) {
    return block_entity_region_list(region_file_path(world, dimension, rx, rz));
}

// The loader lambda ignores its region arguments and reads whatever `file` the key lambda stored
// last. It therefore depends on the key being computed for a region just before that region is
// loaded.
std::vector<BlockEntity> read_block_entity_markers(const std::string& world, const std::string& dimension,
                                                   std::int32_t min_cx, std::int32_t min_cz, std::int32_t max_cx,
                                                   std::int32_t max_cz, MarkerCache<BlockEntity>& cache, MarkerBudget* budget) {
    // Used only when the caller passes a null budget.
    MarkerBudget own;
    std::optional<std::filesystem::path> file;  // the region's file, found by its source
    return collect_region_keyed(cache, world, dimension, min_cx, min_cz, max_cx, max_cz,
                                [&](std::int32_t rx, std::int32_t rz) {
                                    file = region_file_path(world, dimension, rx, rz);
                                    return file_source_id(file);
                                },
                                [&](std::int32_t, std::int32_t) { return block_entity_region_list(file); },
                                budget ? *budget : own,
                                listed_region_files(world, dimension, {"region"}, min_cx, min_cz, max_cx, max_cz));
}

// Only a palette name equal to "end_portal_frame" matches. A storage whose palette lacks it is
// left without any index reads, and so is one whose bit width is outside 0 to 32.
void bedrock_end_portal_frames(const SubChunkStorage& s, std::int32_t cx, std::int32_t cz, std::int32_t index,
                               std::vector<BlockEntity>& out) {
    bool any = false;
    for (const std::string& name : s.palette) any = any || name == kFrame;
    if (!any || s.bits < 0 || s.bits > 32) return;
    for (int y = 0; y < 16; ++y) {
        for (int z = 0; z < 16; ++z) {
            for (int x = 0; x < 16; ++x) {
                // The sub-chunk decoder's block order: i = x*256 + z*16 + y.
                const std::uint64_t p = s.index_at(x * 256 + z * 16 + y);
                // An index past the palette, which corrupt data can produce, is skipped. A frame
                // whose palette index has no eye flag counts as having no eye.
                if (p >= s.palette.size() || s.palette[static_cast<std::size_t>(p)] != kFrame) continue;
                const bool eye = p < s.eye_flags.size() && s.eye_flags[static_cast<std::size_t>(p)] != 0;
                const std::int64_t bx = std::int64_t{cx} * 16 + x;
                const std::int64_t bz = std::int64_t{cz} * 16 + z;
                // Only x and z are range-checked. y comes from a sub-chunk index that is at most a
                // small byte value times 16.
                if (!fits_i32(bx) || !fits_i32(bz)) continue;
                out.push_back(frame_record(bx, std::int64_t{index} * 16 + y, bz, eye));
            }
        }
    }
}

// Roots that are not non-empty compounds, have no string "id", or whose id has no Java name are
// dropped.
std::vector<BlockEntity> bedrock_block_entities_of_roots(std::span<const NbtValue> roots) {
    std::vector<BlockEntity> out;
    for (const NbtValue& root : roots) {
        if (!nbt_is_nonempty_compound(&root)) continue;
        auto id_text = nbt_as_string(nbt_child(root, "id"));
        if (!id_text) continue;
        const std::string id = java_block_entity_id(*id_text);
        if (id.empty()) continue;
        // The parser sees the Java id and the Java forms of loot tables and item names.
        NbtValue entry = root;
        // The adaptation rewrites the copy, so the caller's roots stay unchanged.
        adapt_bedrock_block_entity(entry, id);
        if (auto be = parse_block_entity(entry)) {
            out.push_back(std::move(*be));
        } else {
            // When the full parse rejects the adapted entry, the entity is still listed by its
            // Java id and its integer x, y and z. Each coordinate that is missing becomes 0.
            BlockEntity bare;
            bare.type = id;
            bare.x = nbt_get_int(root, "x").value_or(0);
            bare.y = nbt_get_int(root, "y").value_or(0);
            bare.z = nbt_get_int(root, "z").value_or(0);
            out.push_back(std::move(bare));
        }
    }
    return out;
}

std::vector<BlockEntity> read_bedrock_block_entities(const BedrockValueGetter& get, const std::string& world,
                                                     const std::string& dimension, std::int32_t min_cx,
                                                     std::int32_t min_cz, std::int32_t max_cx, std::int32_t max_cz,
                                                     MarkerCache<BlockEntity>& cache, const BedrockChunkIndex* index, MarkerBudget* budget, std::uint64_t source) {
    // The sub-chunk range scanned is -4 to 20 for dimension code 0, 0 to 7 for code 1, and 0 to 15
    // for any other code.
    const std::int32_t dim = bedrock_dimension_code(dimension);
    const int first = dim == 0 ? -4 : 0;
    const int last = dim == 0 ? 20 : dim == 1 ? 7 : 15;
    return collect_bedrock_chunks(
        cache, world, dimension, dim, min_cx, min_cz, max_cx, max_cz, index, budget,
        [](const BedrockChunkKeys& keys) { return keys.block_entities; },
        [&](std::int32_t cx, std::int32_t cz, const BedrockChunkKeys* keys) {
                                   std::vector<BlockEntity> out;
                                   auto value = get(bedrock_chunk_key(cx, cz, dim, kBedrockBlockEntityTag));
                                   // When the chunk has no block-entity value, its sub-chunks are
                                   // not read either, so it yields no frames.
                                   if (!value) return out;
                                   const auto roots = le_nbt_roots_as_nbt(*value);
                                   out = bedrock_block_entities_of_roots(roots);
                                   // This loop variable shadows the chunk-index parameter inside
                                   // the lambda. Here it is the sub-chunk number used for keys and
                                   // y.
                                   for (int index = first; index <= last; ++index) {
                                       // The index knows which values name the frame block at all.
                                       if (keys != nullptr && !keys->may_hold_frames(index)) continue;
                                       auto sub = get(bedrock_subchunk_key(cx, cz, dim, static_cast<std::int8_t>(index)));
                                       // A palette entry named so stores the name's bytes: a value
                                       // without them holds no frame and is not decoded.
                                       if (!sub || std::search(sub->begin(), sub->end(), kFrame.begin(),
                                                               kFrame.end()) == sub->end())
                                           continue;
                                       // A sub-chunk value that fails to decode is skipped, and
                                       // the frames already found in the other sub-chunks are
                                       // kept.
                                       auto storages = decode_subchunk_storage(*sub);
                                       if (!storages) continue;
                                       for (const SubChunkStorage& s : *storages)
                                           bedrock_end_portal_frames(s, cx, cz, index, out);
                                   }
                                   return out;
                               }, source);
}

std::vector<BlockEntity> load_block_entity_markers(const std::string& world, const std::string& edition,
                                                   const std::string& dimension, std::int32_t min_cx,
                                                   std::int32_t min_cz, std::int32_t max_cx, std::int32_t max_cz,
                                                   BedrockDbCache& db_cache, MarkerCache<BlockEntity>& cache, MarkerBudget* budget) {
    // Only the exact edition string "bedrock" takes the database path. Any other value reads Java
    // region files.
    if (edition == "bedrock") {
        return records_or_open_error(with_db(db_cache, world, [&](BedrockDb& db) {
                                         return read_bedrock_block_entities(bedrock_db_getter(db), world, dimension,
                                                                            min_cx, min_cz, max_cx, max_cz, cache,
                                                                            &db.chunk_index(), budget, db.id());
                                     }),
                                     budget);
    }
    return read_block_entity_markers(world, dimension, min_cx, min_cz, max_cx, max_cz, cache, budget);
}

}  // namespace qm
