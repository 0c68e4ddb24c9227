/*
 * Writes a world map as a classic little-endian TIFF and recognises such files later. The size
 * functions work out the file's layout before anything is written: the 8-byte header, the pixel
 * rows in strips of about a megabyte, then a 15-entry directory and the values too large for its
 * entries. check_tiff_size keeps the whole file within 32-bit offsets. WorldMapTiffWriter writes
 * the header with a zero directory offset in create and appends rows in order through write_rows.
 * finish then appends the directory and its values, patches the header's offset, syncs, closes and
 * commits the pending file. Any failure marks the writer failed, and every later call then fails.
 */
#include "exports/world_map_tiff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <utility>
#include <cstring>
#include <system_error>
#include <vector>

#include "render/biome_tiles.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// TIFF field type codes, used in the second field of each directory entry.
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint16_t kAscii = 2;
constexpr uint16_t kRational = 5;
// Must equal the number of entries finish writes. kDirectoryBytes is the 2-byte count, 12 bytes
// per entry and the 4-byte next-directory offset: 2 + 180 + 4 = 186.
constexpr uint16_t kEntryCount = 15;
constexpr uint64_t kHeaderBytes = 8;
constexpr uint64_t kDirectoryBytes = 2 + 12 * kEntryCount + 4;
// 2^32. A file of exactly this size is still accepted, since every offset inside it stays below
// the limit.
constexpr uint64_t kOffsetLimit = uint64_t(1) << 32;

// Rounds up to even (7 → 8, 8 → 8), so the value after a padded one starts at an even offset.
uint64_t even(uint64_t n) { return n + (n & 1); }

// Bytes of the values that do not fit into their directory entry.
uint64_t external_value_bytes(uint32_t strips, uint64_t description_length) {
    // Each term must match what finish writes after the directory. Four SHORTs of 8 bits take 8
    // bytes, too many for the 4-byte value field. The description and its NUL are padded to even.
    // Strip offsets and counts are outside the entry only with more than one strip. Example: 99
    // characters and 3 strips give 8 + 100 + 24 + 16 + 8 = 156.
    uint64_t n = 8;                         // BitsPerSample
    n += even(description_length + 1);      // ImageDescription
    if (strips > 1) n += 2 * 4 * uint64_t(strips);  // StripOffsets, StripByteCounts
    n += 8 + 8;                             // XResolution, YResolution
    n += 8;                                 // SampleFormat
    return n;
}

// The system's message for an errno value, e.g. EISDIR gives "Is a directory".
std::string os_error(int err) { return std::error_code(err, std::generic_category()).message(); }

// Collects the directory and its external values as little-endian bytes, to be written in one
// call.
class LeBuffer {
public:
    void u16(uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(v >> (8 * k)));
    }
    // A directory entry whose value sits in the entry itself (left-justified).
    void entry_inline_short(uint16_t tag, uint16_t value) {
        u16(tag);
        u16(kShort);
        u32(1);
        // The SHORT fills the low two bytes of the 4-byte value field, and the zero pads it to
        // full width.
        u16(value);
        u16(0);
    }
    void entry_inline_long(uint16_t tag, uint32_t value) {
        u16(tag);
        u16(kLong);
        u32(1);
        u32(value);
    }
    // The last field holds the value itself when it fits in 4 bytes, else the file offset where
    // the values begin.
    void entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value_or_offset) {
        u16(tag);
        u16(type);
        u32(count);
        u32(value_or_offset);
    }
    std::vector<uint8_t> bytes;
};

}  // namespace

uint32_t tiff_rows_per_strip(uint64_t width) {
    const uint64_t row = width * 4;
    // A zero width would divide by zero, so it gets one row per strip.
    if (row == 0) return 1;
    // Example: width 1000 gives 4000-byte rows and 250 rows per strip (1,000,000 bytes). A row
    // longer than a megabyte gives one row per strip.
    return uint32_t((row + 999999) / row);
}

uint32_t tiff_strip_count(uint64_t width, uint64_t height) {
    const uint64_t rps = tiff_rows_per_strip(width);
    // Ceiling division: height 600 with 250 rows per strip gives 3 strips of 250, 250 and 100
    // rows.
    return uint32_t((height + rps - 1) / rps);
}

uint64_t world_map_tiff_file_size(uint64_t width, uint64_t height, uint64_t description_length) {
    // The pixels lie between the header and the directory, and the external values follow the
    // directory, as finish lays them out.
    return kHeaderBytes + width * height * 4 + kDirectoryBytes +
           external_value_bytes(tiff_strip_count(width, height), description_length);
}

Status check_tiff_size(uint64_t width, uint64_t height, uint64_t description_length) {
    const uint64_t size = world_map_tiff_file_size(width, height, description_length);
    // Example: 32768×32768 pixels take exactly 2^32 bytes alone, so with the header the file is
    // over the limit and refused.
    if (size <= kOffsetLimit) return ok_status();
    return fail("Export dimensions " + std::to_string(width) + "\u00D7" + std::to_string(height) +
                " are too large: the TIFF file would take " + std::to_string(size) +
                " bytes, more than its format's limit of 4 GiB.");
}

std::string shortest_decimal(double value) {
    char buf[64];
    // Fixed format without a precision gives the shortest digits that read back as the same value.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

std::string world_map_description(uint64_t rendered, const WorldMapDescription& d) {
    // Joins the halves into one signed 64-bit seed: high in the upper 32 bits, low in the lower.
    // Example: high -1 and low -2 give -2.
    const int64_t seed = int64_t((uint64_t(uint32_t(d.seed_high)) << 32) | uint64_t(uint32_t(d.seed_low)));
    std::string s = "rendered=" + std::to_string(rendered);
    s += ";dimension=" + d.dimension;
    s += ";seed=" + std::to_string(seed);
    s += ";mc_version=" + mc_version_label(d.mc_version);
    s += ";world_flags=" + std::to_string(d.world_flags);
    // The box corners are written as region file names, e.g. "regions=r.-2.-1.mca..r.3.4.mca".
    s += ";regions=r." + std::to_string(d.min_rx) + "." + std::to_string(d.min_rz) + ".mca..r." +
         std::to_string(d.max_rx) + "." + std::to_string(d.max_rz) + ".mca";
    s += ";bpp=" + shortest_decimal(d.blocks_per_pixel);
    return s;
}

Status check_tiff_description(const std::string& description) {
    for (unsigned char c : description) {
        // The ASCII entry's count includes one terminating NUL, so a NUL inside the text would end
        // it early.
        if (c == 0 || c > 127) return fail("TIFF tag error: ImageDescription must be ASCII text without NUL bytes");
    }
    return ok_status();
}

// ---- the writer ----

bool is_world_map_tiff(const fs::path& path) {
    // O_NOFOLLOW makes a link at the path fail to open and so count as not a map. O_NONBLOCK keeps
    // the open of a FIFO from waiting.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return false;
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const uint64_t size = uint64_t(st.st_size);
    auto read_at = [&](uint64_t at, void* out, size_t n) {
        // Refuses any range past the file's end, so offsets read from the file cannot point
        // outside it. A short read also fails.
        return at + n <= size && ::pread(fd, out, n, off_t(at)) == ssize_t(n);
    };
    auto u16 = [](const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); };
    auto u32 = [](const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; };
    uint8_t header[kHeaderBytes];
    // Only the little-endian form ("II", 42) that the writer produces is recognised; a big-endian
    // TIFF is not.
    if (!read_at(0, header, sizeof header) || header[0] != 'I' || header[1] != 'I' || u16(header + 2) != 42) return false;
    const uint64_t directory = u32(header + 4);
    uint8_t count_bytes[2];
    if (!read_at(directory, count_bytes, 2)) return false;
    const uint16_t count = u16(count_bytes);
    // The writer's directory has 15 entries. The bound of 64 keeps the buffer read from an
    // untrusted offset small.
    if (count == 0 || count > 64) return false;
    std::vector<uint8_t> entries(size_t(count) * 12);
    if (!read_at(directory + 2, entries.data(), entries.size())) return false;
    for (uint16_t k = 0; k < count; ++k) {
        const uint8_t* e = entries.data() + size_t(k) * 12;
        // Only the first directory is searched, for tag 270 (ImageDescription).
        if (u16(e) != 270) continue;
        const uint32_t length = u32(e + 4);
        // The description this program writes is one short line.
        if (u16(e + 2) != kAscii || length <= 4 || length > 4096) return false;
        std::string text(length, '\0');
        if (!read_at(u32(e + 8), text.data(), length)) return false;
        // The text read includes its NUL. rfind at position 0 tests the prefix, and the two
        // markers must appear anywhere after it.
        return text.rfind("rendered=", 0) == 0 && text.find(";dimension=") != std::string::npos &&
               text.find(";bpp=") != std::string::npos;
    }
    return false;
}

namespace {

// The identity of what stands at the file's target in its open folder (not following a
// link); none when nothing does.
std::optional<std::pair<dev_t, ino_t>> target_identity(const PendingFile& file) {
    struct stat st {};
    // Looks up the name relative to the open folder without following a link. Device and inode
    // identify the file, so one replaced under the same name differs.
    if (::fstatat(file.folder_fd(), file.target_name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

}  // namespace

WorldMapTiffWriter::WorldMapTiffWriter(PendingFile file, uint64_t width, uint64_t height)
    : file_(std::move(file)), width_(width), height_(height), earlier_(target_identity(file_)) {}

WorldMapTiffWriter::~WorldMapTiffWriter() = default;

Result<std::unique_ptr<WorldMapTiffWriter>> WorldMapTiffWriter::create(const fs::path& output, uint64_t width,
                                                                       uint64_t height) {
    std::error_code ec;
    // An error from the check is ignored and treated as no directory. A folder at the output path
    // is reported with EISDIR's text.
    if (fs::is_directory(output, ec)) return fail("Cannot create output file: " + os_error(EISDIR));
    auto file = PendingFile::create(output);
    if (!file) return fail("Cannot create output file: " + file.error());
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<WorldMapTiffWriter> w(new WorldMapTiffWriter(std::move(file).value(), width, height));

    // "II", 42, and the directory offset, filled in by finish().
    const uint8_t header[kHeaderBytes] = {'I', 'I', 42, 0, 0, 0, 0, 0};
    // The header's offset bytes stay zero until finish patches them.
    if (Status st = w->file_.write(header); !st) return fail("TIFF init error: " + explain_file_too_large(st.error()));
    return w;
}

Status WorldMapTiffWriter::write_rows(std::span<const uint8_t> rows) {
    const uint64_t row_bytes = width_ * 4;
    if (failed_) return fail("TIFF write error: the file is no longer open");
    // An empty span passes these checks with a count of 0.
    if (rows.size() % row_bytes != 0) return fail("TIFF write error: rows must be whole");
    const uint64_t count = rows.size() / row_bytes;
    // Rows past the image's height are refused before anything is written.
    if (rows_written_ + count > height_) return fail("TIFF write error: more rows than the image has");
    if (Status st = file_.write(rows); !st) {
        // After a failed write the temporary file is discarded, and every later write_rows or
        // finish fails at once.
        failed_ = true;
        file_.discard();
        return fail("TIFF write error: " + explain_file_too_large(st.error()));
    }
    rows_written_ += count;
    return ok_status();
}

Status WorldMapTiffWriter::finish(const std::string& description) {
    // Marks the writer failed and discards the temporary file, so the output path is left as it
    // was.
    auto give_up = [this](std::string text) -> Status {
        failed_ = true;
        file_.discard();
        return fail(std::move(text));
    };
    if (failed_) return give_up("TIFF finish error: the file is no longer open");
    if (Status st = check_tiff_description(description); !st) return give_up(st.error());
    if (rows_written_ != height_) {
        return give_up("TIFF finish error: " + std::to_string(rows_written_) + " of " + std::to_string(height_) +
                       " rows were written");
    }
    // Checked again with the real description length. The format's detailed text is replaced by a
    // fixed one here.
    if (Status st = check_tiff_size(width_, height_, description.size()); !st) {
        return give_up("TIFF finish error: Platform or format size limits exceeded");
    }
    const uint32_t rps = tiff_rows_per_strip(width_);
    const uint32_t strips = tiff_strip_count(width_, height_);
    const uint64_t row_bytes = width_ * 4;
    const uint64_t pixels_end = kHeaderBytes + width_ * height_ * 4;
    // The size check passed, so every offset below fits in 32 bits. The directory starts right
    // after the pixels, at an even offset because 8 + w·h·4 is even.
    const uint32_t directory = uint32_t(pixels_end);

    // The values outside the directory, in this order after it.
    uint64_t at = pixels_end + kDirectoryBytes;
    const uint32_t bits_at = uint32_t(at);
    at += 8;
    const uint32_t description_at = uint32_t(at);
    at += even(description.size() + 1);
    const uint32_t offsets_at = uint32_t(at);
    const uint32_t counts_at = uint32_t(at + (strips > 1 ? 4 * uint64_t(strips) : 0));
    if (strips > 1) at += 8 * uint64_t(strips);
    const uint32_t xres_at = uint32_t(at);
    const uint32_t yres_at = uint32_t(at + 8);
    const uint32_t format_at = uint32_t(at + 16);

    // Only the last strip can be shorter: height 600 with 250 rows per strip leaves 100 rows for
    // strip 2.
    auto strip_rows = [&](uint32_t s) { return std::min<uint64_t>(rps, height_ - uint64_t(s) * rps); };
    // Strips lie back to back from byte 8: strip s starts at 8 + s × rows per strip × row bytes.
    auto strip_offset = [&](uint32_t s) { return uint32_t(kHeaderBytes + uint64_t(s) * rps * row_bytes); };

    LeBuffer b;
    // Entries go in ascending tag order, as TIFF requires. Compression 1 means none, photometric 2
    // means RGB, 4 samples per pixel, resolution unit 1 means none, and extra sample 2 means
    // unassociated alpha.
    b.u16(kEntryCount);
    b.entry_inline_long(256, uint32_t(width_));
    b.entry_inline_long(257, uint32_t(height_));
    b.entry(258, kShort, 4, bits_at);
    b.entry_inline_short(259, 1);
    b.entry_inline_short(262, 2);
    b.entry(270, kAscii, uint32_t(description.size() + 1), description_at);
    // With one strip its single offset, 8, fits in the entry.
    b.entry(273, kLong, strips, strips > 1 ? offsets_at : strip_offset(0));
    b.entry_inline_short(277, 4);
    b.entry_inline_long(278, rps);
    // With one strip its byte count fits in the entry. Example: 1000×200 gives one strip of 200 ×
    // 4000 = 800,000 bytes.
    b.entry(279, kLong, strips, strips > 1 ? counts_at : uint32_t(strip_rows(0) * row_bytes));
    b.entry(282, kRational, 1, xres_at);
    b.entry(283, kRational, 1, yres_at);
    b.entry_inline_short(296, 1);
    b.entry_inline_short(338, 2);
    b.entry(339, kShort, 4, format_at);
    b.u32(0);  // no further directory

    for (int k = 0; k < 4; ++k) b.u16(8);
    b.bytes.insert(b.bytes.end(), description.begin(), description.end());
    b.bytes.push_back(0);
    // The padding byte matches even(size + 1) in the layout.
    if ((description.size() + 1) & 1) b.bytes.push_back(0);
    if (strips > 1) {
        for (uint32_t s = 0; s < strips; ++s) b.u32(strip_offset(s));
        for (uint32_t s = 0; s < strips; ++s) b.u32(uint32_t(strip_rows(s) * row_bytes));
    }
    // XResolution and YResolution, each the rational 1/1.
    for (int k = 0; k < 2; ++k) {
        b.u32(1);
        b.u32(1);
    }
    // SampleFormat 1, unsigned integer, for each of the four samples.
    for (int k = 0; k < 4; ++k) b.u16(1);

    // The directory and its values are appended after the last pixel row, at pixels_end.
    Status st = file_.write(b.bytes);
    if (st) {
        const uint8_t offset[4] = {uint8_t(directory), uint8_t(directory >> 8), uint8_t(directory >> 16),
                                   uint8_t(directory >> 24)};
        // Patches bytes 4..7 of the header in little-endian order. pwrite leaves the file position
        // unchanged.
        if (::pwrite(file_.fd(), offset, 4, 4) != 4) st = fail(system_error_text(errno));
    }
    // The finished file replaces an earlier one only once it is on disk whole.
    if (st && ::fdatasync(file_.fd()) != 0) st = fail(system_error_text(errno));
    if (st) st = file_.close();
    if (!st) return give_up("TIFF finish error: " + explain_file_too_large(st.error()));
    // Only the file that stood at the output path when the writer began is replaced; a file
    // that appeared or took its place meanwhile stays and fails the export ("File exists").
    const auto now = target_identity(file_);
    // The argument is true only when something stands at the target now with the device and inode
    // recorded at create. When nothing stands there it is false.
    if (Status put = file_.commit(now && now == earlier_); !put) {
        failed_ = true;
        return fail("TIFF finish error: " + put.error());
    }
    return ok_status();
}

}  // namespace qm
