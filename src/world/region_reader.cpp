/*
 * Finds a Java dimension's region files in the new and legacy folder layouts, lists the regions
 * that hold chunks, and reads one chunk out of a region file held in memory. A read runs
 * locate_region_chunk (location entry and record header), then decompress_chunk_payload_into, then
 * parse_nbt, with an optional RegionDamage bounding what one file costs. RegionDamage::claim must
 * run before note_failure or note_costly, because those act on the record it stored last. Costly
 * records are remembered in one process-wide CostlyRecordMemory behind a mutex; an atomic size
 * lets an empty memory be checked without locking. file_identity and mix_identity hash stat fields
 * into a source id.
 */
#include "world/region_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "world/inflate.h"
#include "common/file_io.h"
#include "common/decimal.h"
#include "common/dimension.h"

namespace qm {

namespace fs = std::filesystem;

std::array<fs::path, 2> dimension_dirs(const fs::path& world, const std::string& dimension, const char* kind) {
    const Dimension d = dimension_or_overworld(dimension);
    // The new-layout folder comes first and the legacy one second; callers search them in that
    // order.
    return {world / "dimensions" / "minecraft" / dimension_folder(d) / kind, world / legacy_dimension_folder(d) / kind};
}

std::array<fs::path, 2> dimension_region_dirs(const fs::path& world, const std::string& dimension) {
    return dimension_dirs(world, dimension, "region");
}

namespace {

std::optional<std::pair<std::int32_t, std::int32_t>> parse_region_name(const std::string& name) {
    // Six characters is the bare "r." plus ".mca"; "r..mca" passes this test but leaves an empty
    // middle with no dot and is refused below.
    if (name.size() < 6 || !name.starts_with("r.") || !name.ends_with(".mca")) return std::nullopt;
    std::string_view mid(name);
    mid = mid.substr(2, mid.size() - 6);
    const auto dot = mid.find('.');
    // Exactly one dot must separate x and z: "r.-1.2.mca" gives mid "-1.2" and yields (-1, 2),
    // while "r.1.2.3.mca" is refused.
    if (dot == std::string_view::npos || mid.find('.', dot + 1) != std::string_view::npos) return std::nullopt;
    auto x = parse_decimal_i32(mid.substr(0, dot));
    auto z = parse_decimal_i32(mid.substr(dot + 1));
    if (!x || !z) return std::nullopt;
    return std::make_pair(*x, *z);
}

// Reads at most the first 4096 bytes of a regular file with one read; true
// when any of the complete 4-byte words read is non-zero.
bool has_any_chunk(const fs::path& path) {
    // A file that cannot be opened as a regular file within the limit counts as holding no chunk.
    auto file = RegularFile::open(path, kRegionFileLimit);
    if (!file) return false;
    std::uint8_t buf[4096] = {};
    ssize_t n;
    // A read interrupted by a signal is retried; any other error counts as no chunk.
    do {
        n = ::read(file->fd(), buf, sizeof(buf));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    // Only whole 4-byte location entries are looked at: a short read of 4095 bytes checks 1023
    // entries, 4092 bytes, and ignores the last three.
    const std::size_t words = static_cast<std::size_t>(n) / 4;
    for (std::size_t i = 0; i < words * 4; ++i)
        if (buf[i] != 0) return true;
    return false;
}

RegionList list_folder(const fs::path& dir) {
    RegionList out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    // An unreadable folder, or an error partway through the listing, yields the regions found so
    // far, possibly none.
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        auto xz = parse_region_name(name);
        if (!xz) continue;
        if (has_any_chunk(it->path())) out.push_back(*xz);
    }
    return out;
}

}  // namespace

RegionList list_java_regions(const fs::path& world, const std::string& dimension) {
    const auto dirs = dimension_region_dirs(world, dimension);
    RegionList first = list_folder(dirs[0]);
    // The folders are not merged: the legacy folder is read only when the new-layout one yields no
    // region.
    if (!first.empty()) return first;
    return list_folder(dirs[1]);
}

std::optional<fs::path> kind_region_file_path(const fs::path& world, const std::string& dimension, const char* kind,
                                              std::int32_t rx, std::int32_t rz) {
    // std::to_string writes negatives as "-1", the same form parse_region_name accepts.
    const std::string name = "r." + std::to_string(rx) + "." + std::to_string(rz) + ".mca";
    for (const fs::path& dir : dimension_dirs(world, dimension, kind)) {
        fs::path p = dir / name;
        std::error_code ec;
        // An error while looking counts as the file not being there, and the search moves on to
        // the legacy folder.
        if (fs::exists(p, ec)) return p;
    }
    return std::nullopt;
}

std::optional<std::set<std::pair<std::int32_t, std::int32_t>>> kind_region_names(
    const fs::path& world, const std::string& dimension, std::initializer_list<const char*> kinds) {
    std::set<std::pair<std::int32_t, std::int32_t>> out;
    for (const char* kind : kinds) {
        for (const fs::path& dir : dimension_dirs(world, dimension, kind)) {
            std::error_code ec;
            fs::directory_iterator it(dir, ec);
            // A folder that is not there is skipped; any other listing error fails the whole call.
            if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) continue;
            if (ec) return std::nullopt;
            for (; it != fs::directory_iterator(); it.increment(ec)) {
                // Names are taken as they stand, so a region whose file holds no chunk is
                // included, unlike in list_java_regions.
                if (auto xz = parse_region_name(it->path().filename().string())) out.insert(*xz);
            }
            if (ec) return std::nullopt;
        }
    }
    return out;
}

std::optional<fs::path> region_file_path(const fs::path& world, const std::string& dimension, std::int32_t rx,
                                         std::int32_t rz) {
    return kind_region_file_path(world, dimension, "region", rx, rz);
}

std::optional<fs::path> entities_region_file_path(const fs::path& world, const std::string& dimension,
                                                  std::int32_t rx, std::int32_t rz) {
    return kind_region_file_path(world, dimension, "entities", rx, rz);
}

std::optional<FileIdentity> file_identity(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Times become nanoseconds as seconds × 1e9 plus the nanosecond part: 2 s and 5 ns give
    // 2,000,000,005.
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::uint64_t>(st.st_size),
                        std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
                        std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec};
}

std::uint64_t mix_identity(std::uint64_t hash, std::uint64_t value) {
    // Feeds the value's eight bytes lowest first, each XORed in and then multiplied by the 64-bit
    // FNV prime.
    for (int i = 0; i < 8; ++i) {
        hash ^= (value >> (8 * i)) & 0xff;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::uint64_t mix_identity(std::uint64_t hash, const FileIdentity& id) {
    hash = mix_identity(hash, id.device);
    hash = mix_identity(hash, id.inode);
    hash = mix_identity(hash, id.size);
    // The signed times are hashed by their bit pattern.
    hash = mix_identity(hash, static_cast<std::uint64_t>(id.mtime_ns));
    return mix_identity(hash, static_cast<std::uint64_t>(id.ctime_ns));
}

std::uint64_t file_source_id(const FileIdentity& id) {
    const std::uint64_t hash = mix_identity(kIdentityHashStart, id);
    // 0 means no file to callers of file_source_id, so a hash that happens to be 0 is moved to 1.
    return hash == 0 ? 1 : hash;
}

std::uint64_t file_source_id(const std::optional<fs::path>& file) {
    if (!file) return 0;
    const auto id = file_identity(*file);
    if (!id) return 0;
    return file_source_id(*id);
}

ChunkRecord locate_region_chunk(std::span<const std::uint8_t> region, int local_x, int local_z) {
    ChunkRecord rec;
    if (local_x < 0 || local_x > 31 || local_z < 0 || local_z > 31) return rec;
    const std::uint64_t size = region.size();
    // Entry index is z × 32 + x, 4 bytes each: x = 3, z = 2 gives (64 + 3) × 4 = 268.
    const std::uint64_t e = (static_cast<std::uint64_t>(local_z) * 32 + static_cast<std::uint64_t>(local_x)) * 4;
    if (size < e + 4) return rec;
    // The first three bytes are a big-endian sector number and the fourth a sector count; only its
    // zero value is used.
    const std::uint64_t offset = (std::uint64_t{region[e]} << 16) | (std::uint64_t{region[e + 1]} << 8) | region[e + 2];
    const std::uint8_t count = region[e + 3];
    if (offset == 0 || count == 0) return rec;
    // From here on a located entry that fails any check is Damaged rather than Absent.
    rec.slot = ChunkSlot::Damaged;
    const std::uint64_t start = offset * 4096;
    const std::uint64_t p = start + 5;
    // The record starts with a 4-byte length and a compression byte, so the payload begins 5 bytes
    // into the record's first sector.
    if (size < p) return rec;
    const std::uint64_t len = (std::uint64_t{region[start]} << 24) | (std::uint64_t{region[start + 1]} << 16) |
                              (std::uint64_t{region[start + 2]} << 8) | region[start + 3];
    // The length counts the compression byte, so the payload is len − 1 bytes: len = 100 needs
    // size ≥ start + 104 and gives 99 payload bytes; len 0 or 1 leaves no payload.
    if (len <= 1 || size < p + len - 1) return rec;
    rec.slot = ChunkSlot::Present;
    rec.first_sector = offset;
    // Sectors come from the record's real length plus its 4 length bytes, rounded up, not from the
    // entry's count: len 100 gives 1, len 4093 gives 2.
    rec.sector_count = (len + 4 + 4095) / 4096;
    rec.compression = region[start + 4];
    rec.payload = region.subspan(static_cast<std::size_t>(p), static_cast<std::size_t>(len - 1));
    return rec;
}

std::optional<std::vector<std::uint8_t>> decompress_chunk_payload(std::span<const std::uint8_t> payload,
                                                                  std::uint8_t compression) {
    switch (compression) {
        case 1: return inflate_capped(payload, InflateFormat::Gzip);
        case 2: return inflate_capped(payload, InflateFormat::Zlib);
        case 3: return std::vector<std::uint8_t>(payload.begin(), payload.end());
        default: return std::nullopt;
    }
}

std::optional<std::span<const std::uint8_t>> decompress_chunk_payload_into(std::span<const std::uint8_t> payload,
                                                                          std::uint8_t compression,
                                                                          std::vector<std::uint8_t>& buffer,
                                                                          bool* over_limit) {
    if (over_limit) *over_limit = false;
    std::optional<std::size_t> n;
    switch (compression) {
        case 1: n = inflate_capped_into(payload, InflateFormat::Gzip, buffer, kInflateLimit, over_limit); break;
        case 2: n = inflate_capped_into(payload, InflateFormat::Zlib, buffer, kInflateLimit, over_limit); break;
        // A stored payload is handed back as is; the span points into the region bytes and the
        // buffer is untouched.
        case 3: return payload;
        default: return std::nullopt;
    }
    if (!n) return std::nullopt;
    // The span covers the buffer's first n bytes and stays valid only while the buffer is not
    // changed.
    return std::span<const std::uint8_t>(buffer.data(), *n);
}

namespace {

// Remembered costly records: content hashes, and how many per payload length (a record whose
// length no remembered one has is not hashed).
struct CostlyRecordKey {
    std::uint64_t hash = 0;
    std::size_t length = 0;
    std::uint8_t compression = 0;
    bool operator==(const CostlyRecordKey&) const = default;
};
struct CostlyRecordKeyHash {
    // Only the content hash feeds the table; length and compression take part in equality.
    std::size_t operator()(const CostlyRecordKey& k) const { return static_cast<std::size_t>(k.hash); }
};

class CostlyRecordMemory {
public:
    bool contains(const ChunkRecord& record) {
        // With nothing remembered, the check takes no lock and hashes nothing.
        if (size_.load(std::memory_order_acquire) == 0) return false;
        {
            std::lock_guard lock(mutex_);
            // The lock is dropped before hashing, so a payload of a remembered length is hashed
            // outside the mutex.
            if (!lengths_.contains(record.payload.size())) return false;
        }
        const CostlyRecordKey key = key_of(record);
        // The memory may have been cleared between the two locks; the lookup then just answers
        // false.
        std::lock_guard lock(mutex_);
        return keys_.contains(key);
    }
    void add(const ChunkRecord& record) {
        if (record.slot != ChunkSlot::Present) return;
        const CostlyRecordKey key = key_of(record);
        std::lock_guard lock(mutex_);
        // At the cap the whole memory is dropped rather than one entry evicted.
        if (keys_.size() >= kRememberedCostlyChunks) clear_locked();
        // A length is counted only when its key is new, so adding the same record twice does not
        // inflate lengths_.
        if (keys_.insert(key).second) ++lengths_[key.length];
        size_.store(keys_.size(), std::memory_order_release);
    }
    void clear() {
        std::lock_guard lock(mutex_);
        clear_locked();
    }

private:
    static CostlyRecordKey key_of(const ChunkRecord& record) {
        std::uint64_t h = 1469598103934665603ull;  // FNV-1a, 64-bit
        for (const std::uint8_t b : record.payload) h = (h ^ b) * 1099511628211ull;
        return {h, record.payload.size(), record.compression};
    }
    void clear_locked() {
        keys_.clear();
        lengths_.clear();
        size_.store(0, std::memory_order_release);
    }

    std::mutex mutex_;
    std::unordered_set<CostlyRecordKey, CostlyRecordKeyHash> keys_;
    std::unordered_map<std::size_t, std::size_t> lengths_;
    std::atomic<std::size_t> size_{0};
};

CostlyRecordMemory& costly_record_memory() {
    // One memory for the whole process, shared by all threads; its first-use construction is
    // thread-safe by the language's rules for function-local statics.
    static CostlyRecordMemory memory;
    return memory;
}

}  // namespace

bool remembered_costly_chunk(const ChunkRecord& record) { return costly_record_memory().contains(record); }

void forget_costly_chunks() { costly_record_memory().clear(); }

bool RegionDamage::claim(const ChunkRecord& record) {
    // Absent and damaged records occupy no sectors and are always accepted.
    if (record.slot != ChunkSlot::Present) return true;
    const std::uint64_t end = record.first_sector + record.sector_count;  // inside the file
    if (claimed.size() < end) claimed.resize(static_cast<std::size_t>(end), false);
    // Any sector already taken refuses the record before anything is marked.
    for (std::uint64_t s = record.first_sector; s < end; ++s)
        if (claimed[static_cast<std::size_t>(s)]) return false;
    // A remembered record counts toward the costly limit without taking sectors or becoming last_.
    if (remembered_costly_chunk(record)) {
        ++costly;
        return false;
    }
    // Sectors are marked and last_ set only once every check passed, so note_costly remembers this
    // record.
    for (std::uint64_t s = record.first_sector; s < end; ++s) claimed[static_cast<std::size_t>(s)] = true;
    last_ = record;
    return true;
}

void RegionDamage::note_costly() {
    ++costly;
    costly_record_memory().add(last_);
}

void RegionDamage::note_failure(std::size_t decoded_bytes, bool over_limit, bool budget) {
    // A plain failure is costly only past kCostlyChunkBytes: 9 MiB decoded that then fails is
    // costly, 1 MiB is not, unless a cap or budget was hit.
    if (over_limit || budget || decoded_bytes > kCostlyChunkBytes) note_costly();
}

std::optional<std::string> RegionDamage::error() const {
    // Inflating exactly the budget is still no error; only going beyond it is.
    if (inflated <= inflate_budget) return std::nullopt;
    return "The chunks of this region file inflate to more than " + std::to_string(inflate_budget >> 20) +
           " MiB; the chunks past that are left out";
}

ChunkRead read_region_chunk_ex(std::span<const std::uint8_t> region, int local_x, int local_z, RegionDamage* damage) {
    ChunkRead out;
    const ChunkRecord rec = locate_region_chunk(region, local_x, local_z);
    out.slot = rec.slot;
    if (rec.slot != ChunkSlot::Present) return out;
    // The result stays Damaged until the NBT decode succeeds.
    out.slot = ChunkSlot::Damaged;
    // An exhausted file or a refused claim returns Damaged without inflating anything.
    if (damage && (damage->exhausted() || !damage->claim(rec))) return out;
    std::vector<std::uint8_t> buffer;
    bool over_limit = false;
    // Stored payloads are decoded in place.
    const auto bytes = decompress_chunk_payload_into(rec.payload, rec.compression, buffer, &over_limit);
    if (!bytes) {
        if (damage) {
            // A payload stopped at the cap is charged as the full cap toward the file's inflate
            // budget.
            if (over_limit) damage->note_inflated(kInflateLimit);
            // With no decoded size given, an inflate failure is costly only when it hit the cap.
            damage->note_failure(0, over_limit);
        }
        return out;
    }
    if (damage) damage->note_inflated(bytes->size());
    auto r = parse_nbt(*bytes);
    if (!r) {
        // nbt_budget_error tells from the error text whether the decoder stopped at one of its
        // budgets, which makes the failure costly at any size.
        if (damage) damage->note_failure(bytes->size(), false, nbt_budget_error(r.error()));
        return out;
    }
    out.root = std::move(r).value();
    out.slot = ChunkSlot::Present;
    return out;
}

std::optional<NbtValue> read_region_chunk(std::span<const std::uint8_t> region, int local_x, int local_z,
                                          RegionDamage* damage) {
    // The root is moved out of the temporary result; the Absent/Damaged distinction is dropped.
    return std::move(read_region_chunk_ex(region, local_x, local_z, damage).root);
}

}  // namespace qm
