// Capped inflate of gzip and zlib data: whole buffers in memory (chunk
// payloads, through libdeflate) and streamed files (through zlib). Output
// beyond kInflateLimit bytes means the input counts as corrupt; the streamed
// inflate stops at the extra byte, the in-memory one never writes past the
// limit.
// Pure functions over caller-owned buffers; safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/file_io.h"


namespace qm {

inline constexpr std::size_t kInflateLimit = std::size_t{64} << 20;  // 64 MiB

enum class InflateFormat { Gzip, Zlib };

// Inflates one gzip member or zlib stream held in memory. None on any error
// (bad header, corrupt data, bad checksum, truncated stream) and when the
// output would exceed `limit` bytes. Bytes after the end of the stream are
// ignored.
std::optional<std::vector<std::uint8_t>> inflate_capped(std::span<const std::uint8_t> input, InflateFormat format,
                                                        std::size_t limit = kInflateLimit);

// The same into a caller's buffer, which is reused from call to call: the
// output is the buffer's first n bytes, n the answer. The buffer only grows
// (and is then cleared once), so a buffer kept for many inputs costs nothing
// after the first ones.
// When `over_limit` is given it tells a failure because the output would pass the
// limit (the costly kind) from damaged data.
std::optional<std::size_t> inflate_capped_into(std::span<const std::uint8_t> input, InflateFormat format,
                                               std::vector<std::uint8_t>& buffer, std::size_t limit = kInflateLimit,
                                               bool* over_limit = nullptr);

struct GzipFileResult {
    enum class Status { Ok, OpenFailed, DecodeFailed } status = Status::Ok;
    std::string os_error;  // for OpenFailed: the operating system's text
    std::vector<std::uint8_t> bytes;
};

// Streams a gzip file through a 32 KiB read buffer into the capped inflater. Only a regular
// file of at most `file_limit` bytes is read; anything else is OpenFailed with the reader's
// text ("Is a directory", "not a regular file", "larger than 8 MiB").
GzipFileResult inflate_gzip_file(const std::filesystem::path& path, std::size_t limit = kInflateLimit,
                                 std::uint64_t file_limit = kSmallFileLimit);

}  // namespace qm
