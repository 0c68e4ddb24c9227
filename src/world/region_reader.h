// Java region files (r.X.Z.mca) and the two folder layouts of a Java
// dimension. Nothing here reports an error: a missing folder, an unreadable
// file or a damaged chunk yields no result and the caller goes on.
// Free functions without shared state; safe to call from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "world/coords.h"
#include "world/nbt.h"

namespace qm {

using RegionList = std::vector<std::pair<std::int32_t, std::int32_t>>;

// The dimension's folder of the given kind ("region", "entities", "poi") in
// the new layout (dimensions/minecraft/<id>/kind) and in the legacy layout
// (kind, DIM-1/kind, DIM1/kind). Every dimension name other than "nether" and
// "end" (exact, case-sensitive) is the overworld.
std::array<std::filesystem::path, 2> dimension_dirs(const std::filesystem::path& world, const std::string& dimension,
                                                    const char* kind);
std::array<std::filesystem::path, 2> dimension_region_dirs(const std::filesystem::path& world,
                                                           const std::string& dimension);

// The regions of one dimension that hold at least one chunk: the new-layout
// folder's when it yields any, else the legacy folder's. Directory order.
RegionList list_java_regions(const std::filesystem::path& world, const std::string& dimension);

// "r." + x + "." + z + ".mca" in the new-layout folder when it exists there,
// else in the legacy folder when it exists there, else none.
std::optional<std::filesystem::path> region_file_path(const std::filesystem::path& world, const std::string& dimension,
                                                      std::int32_t rx, std::int32_t rz);
std::optional<std::filesystem::path> entities_region_file_path(const std::filesystem::path& world,
                                                               const std::string& dimension, std::int32_t rx,
                                                               std::int32_t rz);
std::optional<std::filesystem::path> kind_region_file_path(const std::filesystem::path& world,
                                                           const std::string& dimension, const char* kind,
                                                           std::int32_t rx, std::int32_t rz);

// The regions named by a file of one of `kinds` in the dimension's folders (the names
// kind_region_file_path looks for), from one listing of each folder; the files themselves are
// not looked at. None when a folder that is there cannot be listed. For a wide rectangle of
// regions, where looking for each region's file would cost two looks at the disk a region.
std::optional<std::set<std::pair<std::int32_t, std::int32_t>>> kind_region_names(
    const std::filesystem::path& world, const std::string& dimension, std::initializer_list<const char*> kinds);

// Which file a path names now, and the state of its content: device, inode, size,
// modification time and change time (ns). A file the game rewrote, or another file put in its
// place (also a copy that kept the times, as cp -a and rsync -a make), has another identity; so
// has a file rewritten in place whose size and modification time were then set back (a backup
// tool restoring in place), as no one can set the change time back. One stat; none when the
// path cannot be looked at.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// A running 64-bit FNV-1a hash of identities; start from kIdentityHashStart.
inline constexpr std::uint64_t kIdentityHashStart = 0xcbf29ce484222325ULL;
std::uint64_t mix_identity(std::uint64_t hash, std::uint64_t value);
std::uint64_t mix_identity(std::uint64_t hash, const FileIdentity& id);

// The hash of the identity of the file a record set was read from, never 0; 0 when there is
// no file or it cannot be looked at.
std::uint64_t file_source_id(const std::optional<std::filesystem::path>& file);
// The same hash of an identity already looked at.
std::uint64_t file_source_id(const FileIdentity& id);

// Where a chunk's record stands in a region file held in memory.
enum class ChunkSlot {
    Absent,   // no location entry (or the table itself is cut short)
    Damaged,  // an entry, but the record is cut short or its length is 0 or 1
    Present,
};

struct ChunkRecord {
    ChunkSlot slot = ChunkSlot::Absent;
    std::uint8_t compression = 0;
    std::span<const std::uint8_t> payload;
    // The 4 KiB sectors the record occupies (length field, compression byte and payload),
    // from the location entry's offset; set for a present record.
    std::uint64_t first_sector = 0;
    std::uint64_t sector_count = 0;
};

// Steps 1-3 of reading a chunk: location entry, record bounds and length.
// local x and z are 0..31. All offsets are computed in 64 bits.
ChunkRecord locate_region_chunk(std::span<const std::uint8_t> region, int local_x, int local_z);

// Compression 1 (gzip) and 2 (zlib) are inflated (capped at 64 MiB), 3 is
// copied; other values and inflate failures give none.
std::optional<std::vector<std::uint8_t>> decompress_chunk_payload(std::span<const std::uint8_t> payload,
                                                                  std::uint8_t compression);
// The same into a reused buffer (see inflate_capped_into): the chunk's bytes,
// which for a stored payload are the payload itself. `over_limit`, when given,
// is set when the payload inflates past the cap.
std::optional<std::span<const std::uint8_t>> decompress_chunk_payload_into(std::span<const std::uint8_t> payload,
                                                                          std::uint8_t compression,
                                                                          std::vector<std::uint8_t>& buffer,
                                                                          bool* over_limit = nullptr);

// Bounds what one damaged region file costs a request. A chunk that fails only after
// inflating past the cap, or after decoding through one of the NBT decoder's budgets (a chunk
// of millions of tiny values: each such failure costs about a third of a second, however
// small the chunk), or to more than kCostlyChunkBytes that then do not decode, is costly;
// once kCostlyChunkLimit chunks of a file were, its other chunks count as damaged without
// being inflated.
//
// A costly chunk is also remembered for the life of the process, keyed by its record's bytes
// (compression byte and compressed payload), so no later request decodes it again: it counts
// as costly at once. Keyed by content, the memory holds for exactly as long as the chunk is
// the same: a chunk the game rewrites is a new record and is read afresh, in this file or any
// copy of it. The memory keeps at most kRememberedCostlyChunks records (it starts afresh when
// full); each costs a hash of its compressed bytes, and a request pays for hashing only the
// records whose length equals a remembered one's.
//
// And a request inflates at most kRegionInflateBudget bytes of one file: once its chunks have
// inflated to more, the file's further chunks count as damaged without being inflated, and
// `error()` says so. The largest region files of the game's worlds we keep inflate to about
// 25 MiB (455 chunks; a full region of such chunks about 57 MiB), and a region of 1,024 chunks
// of the largest ordinary size is a few hundred MiB. Chests whose stacks carry 60,000-letter
// names (which the markers still show, cut) make 31 chunks inflate to 1.8 GB. 4 GiB leaves a
// wide margin above all of these, while bounding a file of big but valid chunks (up to 1,024
// of 64 MiB each, 64 GiB) to a few seconds of inflating.
//
// One RegionDamage per region file and request; it belongs to one thread. The memory is
// shared by all threads.
inline constexpr std::size_t kCostlyChunkBytes = std::size_t{8} << 20;
inline constexpr int kCostlyChunkLimit = 3;
inline constexpr std::size_t kRegionInflateBudget = std::size_t{4} << 30;
inline constexpr std::size_t kRememberedCostlyChunks = 16384;
//
// It also keeps the sectors of the file's records already read: the game gives every chunk
// sectors of its own, so a location entry whose record overlaps one read before (a file whose
// 1,024 entries all point at one costly chunk) is damage, and the chunk is not inflated again.
struct RegionDamage {
    int costly = 0;
    std::size_t inflated = 0;   // bytes this request inflated from the file
    std::size_t inflate_budget = kRegionInflateBudget;
    std::vector<bool> claimed;  // per sector of the file, grown as records are claimed
    bool exhausted() const { return costly >= kCostlyChunkLimit || inflated > inflate_budget; }
    // Counts a failed chunk of the record claimed last when it was costly, and remembers it.
    // `budget` tells a failure at one of the NBT decoder's budgets (nbt_budget_error).
    void note_failure(std::size_t decoded_bytes, bool over_limit, bool budget = false);
    // The record claimed last failed in a costly way (for readers that decode it themselves).
    void note_costly();
    // Adds bytes inflated from the file.
    void note_inflated(std::size_t bytes) { inflated += bytes; }
    // Takes the sectors of a present record; false (and nothing taken) when one of them
    // belongs to a record claimed before, or when the record is remembered as costly (which
    // counts it as costly here).
    bool claim(const ChunkRecord& record);
    // Why chunks were left out past the inflate budget; none while within it.
    std::optional<std::string> error() const;

private:
    ChunkRecord last_;  // the record claimed last
};

// Whether a record's bytes are remembered as costly (see RegionDamage).
bool remembered_costly_chunk(const ChunkRecord& record);
// Forgets every remembered record (tests).
void forget_costly_chunks();

struct ChunkRead {
    ChunkSlot slot = ChunkSlot::Absent;  // Damaged also when inflate or NBT decoding failed
    std::optional<NbtValue> root;
};

// The whole chunk reading, telling an absent chunk from a damaged one. With
// `damage`, the file's costly chunks are counted there and, once it is
// exhausted, present chunks come back damaged without being inflated; so does
// a record that overlaps the sectors of one read before through it.
ChunkRead read_region_chunk_ex(std::span<const std::uint8_t> region, int local_x, int local_z,
                               RegionDamage* damage = nullptr);

// The decoded root of a chunk, or none when it is absent or unreadable.
std::optional<NbtValue> read_region_chunk(std::span<const std::uint8_t> region, int local_x, int local_z,
                                          RegionDamage* damage = nullptr);

}  // namespace qm
