// Test-only writers for NBT, gzip/zlib streams and region files, and a
// temporary folder that removes itself.
#pragma once

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../support/temp_dir.h"

namespace qm::test {

using Bytes = std::vector<std::uint8_t>;

// java_fixture only joins shared_dir()/fixtures/java/<name>; it does not check that the path
// exists.
inline std::filesystem::path shared_dir() { return QM_SHARED_DIR; }
inline std::filesystem::path java_fixture(const std::string& name) {
    return shared_dir() / "fixtures" / "java" / name;
}

// Writes big-endian NBT by hand, so tests can also build damaged data.
class NbtWriter {
public:
    // Output buffer that every writer appends to, in call order; tests read it directly once the
    // chain of calls is done.
    Bytes bytes;

    NbtWriter& u8(std::uint8_t v) { bytes.push_back(v); return *this; }
    // Signed values are cast to the unsigned type of the same width, so their two's-complement
    // bits are written unchanged; i16(-2) pushes FF FE.
    NbtWriter& i16(std::int16_t v) { return be(static_cast<std::uint16_t>(v), 2); }
    NbtWriter& i32(std::int32_t v) { return be(static_cast<std::uint32_t>(v), 4); }
    NbtWriter& i64(std::int64_t v) { return be(static_cast<std::uint64_t>(v), 8); }
    // The float's bits are copied out with memcpy and then written big-endian like an integer;
    // f32(1.0f) pushes 3F 80 00 00.
    NbtWriter& f32(float v) { std::uint32_t u; std::memcpy(&u, &v, 4); return be(u, 4); }
    NbtWriter& f64(double v) { std::uint64_t u; std::memcpy(&u, &v, 8); return be(u, 8); }
    // A string as raw bytes (tests pass Modified UTF-8 themselves).
    NbtWriter& str(std::string_view s) {
        // The length prefix is the byte count as an unsigned 16-bit value, so str("ab") pushes 00
        // 02 61 62.
        be(static_cast<std::uint16_t>(s.size()), 2);
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // Tag header of a named entry.
    NbtWriter& tag(std::uint8_t t, std::string_view name) { return u8(t).str(name); }
    // Tag 0 closes a compound opened by compound() or root(); nothing checks that opens and closes
    // are balanced, which lets tests write truncated data.
    NbtWriter& end() { return u8(0); }

    // Convenience named entries.
    NbtWriter& byte_(std::string_view n, std::int8_t v) { return tag(1, n).u8(static_cast<std::uint8_t>(v)); }
    NbtWriter& short_(std::string_view n, std::int16_t v) { return tag(2, n).i16(v); }
    NbtWriter& int_(std::string_view n, std::int32_t v) { return tag(3, n).i32(v); }
    NbtWriter& long_(std::string_view n, std::int64_t v) { return tag(4, n).i64(v); }
    NbtWriter& float_(std::string_view n, float v) { return tag(5, n).f32(v); }
    NbtWriter& double_(std::string_view n, double v) { return tag(6, n).f64(v); }
    NbtWriter& string_(std::string_view n, std::string_view v) { return tag(8, n).str(v); }
    // Only the header is written; the children follow as further named entries, closed by end().
    NbtWriter& compound(std::string_view n) { return tag(10, n); }
    NbtWriter& int_array(std::string_view n, const std::vector<std::int32_t>& v) {
        // The element count is written as a signed 32-bit value before the elements.
        tag(11, n).i32(static_cast<std::int32_t>(v.size()));
        for (auto x : v) i32(x);
        return *this;
    }
    NbtWriter& long_array(std::string_view n, const std::vector<std::int64_t>& v) {
        tag(12, n).i32(static_cast<std::int32_t>(v.size()));
        for (auto x : v) i64(x);
        return *this;
    }
    NbtWriter& list(std::string_view n, std::uint8_t element_tag, std::int32_t count) {
        // A list entry holds the element tag id and a count, followed by unnamed payloads that the
        // caller writes; the count is not checked against what follows.
        return tag(9, n).u8(element_tag).i32(count);
    }
    NbtWriter& string_list(std::string_view n, const std::vector<std::string>& v) {
        list(n, 8, static_cast<std::int32_t>(v.size()));
        for (const auto& s : v) str(s);
        return *this;
    }
    NbtWriter& double_list(std::string_view n, const std::vector<double>& v) {
        list(n, 6, static_cast<std::int32_t>(v.size()));
        for (double d : v) f64(d);
        return *this;
    }
    // Root compound header ("" name).
    NbtWriter& root() { return tag(10, ""); }

private:
    // Writes the low n bytes of v, most significant first; be(0x0102, 2) pushes 01 02.
    NbtWriter& be(std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
};

// gzip (window bits 31) or zlib (15) stream of the data.
inline Bytes deflate_bytes(const Bytes& in, bool gzip) {
    z_stream zs{};
    // Window bits 31 (15 + 16) make zlib add a gzip wrapper, and 15 gives a zlib header; the
    // return codes are not checked.
    deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY);
    // The buffer is sized from deflateBound plus a margin, so that the single deflate call with
    // Z_FINISH can finish the stream in one pass.
    Bytes out(deflateBound(&zs, static_cast<uLong>(in.size())) + 64);
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    // Trims the buffer to the bytes actually produced.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}
inline Bytes gzip_bytes(const Bytes& in) { return deflate_bytes(in, true); }
inline Bytes zlib_bytes(const Bytes& in) { return deflate_bytes(in, false); }

inline void write_text(const std::filesystem::path& p, const std::string& s) {
    // The characters of s are written as bytes, with no conversion or added terminator.
    write_file(p, Bytes(s.begin(), s.end()));
}
inline void write_gzip_nbt(const std::filesystem::path& p, const Bytes& nbt) { write_file(p, gzip_bytes(nbt)); }

// Builds a region file: chunks placed one after another from sector 2.
class RegionBuilder {
public:
    // compression: 1 gzip, 2 zlib, 3 stored, or anything else (payload as given)
    void add(int lx, int lz, const Bytes& nbt, std::uint8_t compression = 2) {
        // Compression 1 gzips and 2 zlib-compresses the data; any other value, including 3, keeps
        // the NBT bytes as they are.
        Bytes payload = compression == 1 ? gzip_bytes(nbt) : compression == 2 ? zlib_bytes(nbt) : nbt;
        raw(lx, lz, payload, compression);
    }
    // A record with the given payload bytes and compression byte, as is.
    void raw(int lx, int lz, const Bytes& payload, std::uint8_t compression) {
        Bytes rec;
        // The length counts the compression byte as well as the payload, so a 10-byte payload
        // writes 00 00 00 0B.
        const std::uint32_t len = static_cast<std::uint32_t>(payload.size() + 1);
        for (int i = 3; i >= 0; --i) rec.push_back(static_cast<std::uint8_t>(len >> (8 * i)));
        rec.push_back(compression);
        rec.insert(rec.end(), payload.begin(), payload.end());
        // Records are keyed by (lx, lz), so a later record for the same position replaces the
        // earlier one.
        chunks_[{lx, lz}] = rec;
    }
    Bytes build() const {
        // Two zeroed 4096-byte sectors come first: the location table and a timestamp table that
        // stays zero. This is why chunks start at sector 2.
        Bytes out(8192, 0);
        // The map iterates in (lx, lz) order, so records are laid out in that order rather than by
        // table index.
        for (const auto& [pos, rec] : chunks_) {
            // out is kept a whole number of 4096-byte sectors, so its size divided by 4096 is the
            // next free sector.
            const std::size_t sector = out.size() / 4096;
            // Rounds up, so a 5000-byte record takes 2 sectors.
            const std::size_t sectors = (rec.size() + 4095) / 4096;
            // The location entry is 4 bytes at index z*32+x; chunk (1, 2) uses bytes 260 to 263.
            const std::size_t e = static_cast<std::size_t>(pos.second * 32 + pos.first) * 4;
            out[e] = static_cast<std::uint8_t>(sector >> 16);
            out[e + 1] = static_cast<std::uint8_t>(sector >> 8);
            out[e + 2] = static_cast<std::uint8_t>(sector);
            // The sector count must fit in one byte, so it is capped at 255.
            out[e + 3] = static_cast<std::uint8_t>(std::min<std::size_t>(sectors, 255));
            out.insert(out.end(), rec.begin(), rec.end());
            // Pads with zeros to the next sector boundary so that the next record starts on a
            // sector.
            out.resize((out.size() + 4095) / 4096 * 4096, 0);
        }
        return out;
    }

private:
    std::map<std::pair<int, int>, Bytes> chunks_;
};


}  // namespace qm::test
