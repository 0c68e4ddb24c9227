// BedrockChunkIndex: which chunk keys a Bedrock world database holds, learnt once from its
// keys, so that tiles and markers read only the chunks that exist instead of asking the
// database for every chunk of a rectangle.
//
// Per dimension and chunk it records exactly the keys that the readers ask for: the sub-chunk
// values by index (tag 0x2F), the block-entity value (tag 49), the entity value (tag 50), and
// whether the chunk counts for the region list; and which sub-chunk values hold the bytes of
// the name "end_portal_frame" (only those can hold an end portal frame). A key of any other
// shape is ignored. The index describes the database it was built from; a database opened
// later gets its own.
//
// Ownership and threads: a plain value. Building it (add_key, scan) needs exclusive access;
// once built, any number of threads may read it at the same time.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/coords.h"

namespace qm {

struct WorldDb;

// The tag byte of a sub-chunk's key (after the chunk's coordinates and dimension).
inline constexpr uint8_t kSubChunkTag = 0x2F;

// What one chunk holds among the keys the readers ask for.
struct BedrockChunkKeys {
    std::array<uint64_t, 4> subchunks{};  // bit (index + 128): a sub-chunk value with that index
    std::array<uint64_t, 4> frames{};     // the same bits: its value holds "end_portal_frame"
    bool block_entities = false;          // tag 49
    bool entities = false;                // tag 50
    bool listed = false;                  // a key that puts the chunk's region in the region list

    bool has_subchunk(int index) const { return test(subchunks, index); }
    bool may_hold_frames(int index) const { return test(frames, index); }
    bool any_subchunk() const { return (subchunks[0] | subchunks[1] | subchunks[2] | subchunks[3]) != 0; }

private:
    static bool test(const std::array<uint64_t, 4>& bits, int index) {
        if (index < -128 || index > 127) return false;
        const auto bit = static_cast<unsigned>(index + 128);
        return (bits[bit >> 6] >> (bit & 63)) & 1u;
    }
};

struct BedrockChunkRef {
    int32_t cx = 0;
    int32_t cz = 0;
    const BedrockChunkKeys* keys = nullptr;
};

class BedrockChunkIndex {
public:
    // Reads every key and value of the database once and records the chunk keys. A scan that
    // meets a failed read (a damaged or cut table) passes over the keys there: the index is
    // then incomplete and `failure` says why.
    static BedrockChunkIndex scan(WorldDb* db);

    // Why the index lacks keys of its database (LevelDB's text of the read that failed during
    // the scan, or what its owner made of it); empty when the scan saw every key. Readers that
    // take "not in the index" for "absent" answer this text instead while it is set.
    const std::string& failure() const { return failure_; }
    void set_failure(std::string text) { failure_ = std::move(text); }

    // Records one key when it has the shape of a chunk key the readers use; `value` is looked
    // at for sub-chunk keys only.
    void add_key(std::span<const uint8_t> key, std::span<const uint8_t> value = {});

    // The keys of a chunk, or null when the database holds none of the recorded kinds for it.
    const BedrockChunkKeys* find(int32_t dimension, int32_t cx, int32_t cz) const;

    // The recorded chunks of the dimension inside the rectangle (inclusive bounds), chunk z
    // outer and chunk x inner, both ascending. Empty when a maximum is below its minimum.
    std::vector<BedrockChunkRef> chunks_in(int32_t dimension, int32_t min_cx, int32_t min_cz, int32_t max_cx,
                                           int32_t max_cz) const;

    // The regions (chunk >> 5) of the dimension holding a listed chunk, each once, sorted.
    std::vector<RegionPair> listed_regions(int32_t dimension) const;

    size_t size() const { return chunks_.size(); }

private:
    using Key = std::tuple<int32_t, int32_t, int32_t>;  // dimension, chunk z, chunk x
    std::map<Key, BedrockChunkKeys> chunks_;
    std::string failure_;
};

}  // namespace qm
