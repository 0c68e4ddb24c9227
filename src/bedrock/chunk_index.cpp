/*
 * Builds an in-memory index of a Bedrock world database's keys. scan feeds every key to add_key,
 * which reads the chunk coordinates, an optional dimension and a tag. Per chunk it records the
 * sub-chunk indices present, those whose values hold the frame name, and whether block-entity,
 * entity or region-list keys exist. Records are kept ordered by (dimension, cz, cx), and find,
 * chunks_in and listed_regions look them up or walk them.
 */
#include "bedrock/chunk_index.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "bedrock/world_db.h"

namespace qm {

namespace {

int32_t i32_le(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

constexpr uint8_t kBlockEntityTag = 49;
constexpr uint8_t kEntityTag = 50;
// A palette entry of this block stores these bytes (after "minecraft:" or alone).
constexpr std::string_view kFrameName = "end_portal_frame";

}  // namespace

BedrockChunkIndex BedrockChunkIndex::scan(WorldDb* db) {
    BedrockChunkIndex index;
    WorldDbIter* it = worldDbIterPrefix(db, nullptr, 0);
    // An iterator that cannot be made over a non-null database is recorded as a failure; otherwise
    // the iterator's error text is kept after the walk.
    if (db != nullptr && it == nullptr) index.failure_ = "the database's keys cannot be read (out of memory)";
    for (; worldDbIterValid(it); worldDbIterNext(it)) {
        int32_t len = 0;
        const uint8_t* k = worldDbIterKey(it, &len);
        if (k == nullptr || len <= 0) continue;
        int32_t value_len = 0;
        const uint8_t* v = worldDbIterValue(it, &value_len);
        index.add_key(std::span<const uint8_t>(k, static_cast<size_t>(len)),
                      v ? std::span<const uint8_t>(v, static_cast<size_t>(value_len)) : std::span<const uint8_t>());
    }
    if (it != nullptr) index.failure_ = worldDbIterError(it);
    worldDbIterFree(it);
    return index;
}

// Keys of 9 or 10 bytes hold the tag at byte 8. Keys of 13 or more hold a dimension at bytes 8 to
// 11 and the tag at byte 12. Keys of 11 or 12 bytes are dropped.
void BedrockChunkIndex::add_key(std::span<const uint8_t> key, std::span<const uint8_t> value) {
    const size_t n = key.size();
    if (n < 9) return;
    const uint8_t* k = key.data();
    const int32_t cx = i32_le(k);
    const int32_t cz = i32_le(k + 4);
    // Overworld keys leave the dimension out; the others carry it after the coordinates (and a
    // stored dimension 0 is not the overworld's key shape).
    int32_t dimension = 0;
    uint8_t tag = k[8];
    size_t tail = n - 9;  // bytes after the tag
    bool region_list = n == 10 && tag == kSubChunkTag;
    if (n >= 13) {
        const int32_t d = i32_le(k + 8);
        if (d == 0) return;
        dimension = d;
        tag = k[12];
        tail = n - 13;
        region_list = tag == kSubChunkTag;  // any length from 13 on, as the region list has it
    } else if (n > 10) {
        return;
    }
    const bool subchunk = tag == kSubChunkTag && tail == 1;
    const bool value_tag = tail == 0 && (tag == kBlockEntityTag || tag == kEntityTag);
    if (!subchunk && !value_tag && !region_list) return;

    BedrockChunkKeys& keys = chunks_[Key{dimension, cz, cx}];
    if (region_list) keys.listed = true;
    if (subchunk) {
        // The last key byte is a signed sub-chunk index, and adding 128 maps -128..127 onto bits
        // 0..255 of four words. For example, index -4 becomes bit 124, which is word 1, bit 60.
        const auto bit = static_cast<unsigned>(static_cast<int>(static_cast<int8_t>(key[n - 1])) + 128);
        keys.subchunks[bit >> 6] |= uint64_t{1} << (bit & 63);
        // Any occurrence of the name's bytes anywhere in the raw value sets the frame bit.
        if (std::search(value.begin(), value.end(), kFrameName.begin(), kFrameName.end()) != value.end()) {
            keys.frames[bit >> 6] |= uint64_t{1} << (bit & 63);
        }
    }
    if (value_tag && tag == kBlockEntityTag) keys.block_entities = true;
    if (value_tag && tag == kEntityTag) keys.entities = true;
}

const BedrockChunkKeys* BedrockChunkIndex::find(int32_t dimension, int32_t cx, int32_t cz) const {
    const auto it = chunks_.find(Key{dimension, cz, cx});
    return it == chunks_.end() ? nullptr : &it->second;
}

std::vector<BedrockChunkRef> BedrockChunkIndex::chunks_in(int32_t dimension, int32_t min_cx, int32_t min_cz,
                                                          int32_t max_cx, int32_t max_cz) const {
    std::vector<BedrockChunkRef> out;
    if (max_cx < min_cx || max_cz < min_cz) return out;
    // Keys sort by z then x, so the range from (min_cz, min_cx) to (max_cz, max_cx) holds every x
    // of the rows in between, and the x test drops those outside.
    const auto end = chunks_.upper_bound(Key{dimension, max_cz, max_cx});
    for (auto it = chunks_.lower_bound(Key{dimension, min_cz, min_cx}); it != end; ++it) {
        const auto& [d, cz, cx] = it->first;
        if (cx < min_cx || cx > max_cx) continue;
        out.push_back(BedrockChunkRef{cx, cz, &it->second});
    }
    return out;
}

std::vector<RegionPair> BedrockChunkIndex::listed_regions(int32_t dimension) const {
    std::set<RegionPair> regions;
    const auto end = chunks_.upper_bound(Key{dimension, INT32_MAX, INT32_MAX});
    for (auto it = chunks_.lower_bound(Key{dimension, INT32_MIN, INT32_MIN}); it != end; ++it) {
        // Chunk coordinates shifted right by 5 are floor divisions by 32, and the set sorts the
        // regions and drops duplicates.
        if (it->second.listed) regions.insert({std::get<2>(it->first) >> 5, std::get<1>(it->first) >> 5});
    }
    return {regions.begin(), regions.end()};
}

}  // namespace qm
