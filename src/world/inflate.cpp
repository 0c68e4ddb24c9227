#include "world/inflate.h"

#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>

namespace qm {

namespace {

// One inflate stream writing into a growing, capped buffer.
class CappedInflater {
public:
    CappedInflater(InflateFormat format, std::size_t limit, std::size_t size_hint) : limit_(limit) {
        std::memset(&zs_, 0, sizeof(zs_));
        ok_ = inflateInit2(&zs_, format == InflateFormat::Gzip ? 16 + MAX_WBITS : MAX_WBITS) == Z_OK;
        // The first guess comes from the input's own size, never from a
        // length stored inside the data.
        const std::size_t cap = limit_ + 1;
        out_.resize(std::min(cap, std::max<std::size_t>(size_hint, 64 * 1024)));
    }
    ~CappedInflater() {
        if (ok_) inflateEnd(&zs_);
    }
    CappedInflater(const CappedInflater&) = delete;
    CappedInflater& operator=(const CappedInflater&) = delete;

    enum class Step { NeedInput, Done, Failed };

    // Feeds one piece of input; consumes all of it unless the stream ends.
    Step feed(const std::uint8_t* data, std::size_t size) {
        if (!ok_) return Step::Failed;
        while (true) {
            const std::size_t piece = std::min<std::size_t>(size, std::numeric_limits<uInt>::max() / 2);
            zs_.next_in = const_cast<Bytef*>(data);
            zs_.avail_in = static_cast<uInt>(piece);
            while (true) {
                if (produced_ == out_.size()) {
                    if (out_.size() >= limit_ + 1) return Step::Failed;  // more than the limit
                    out_.resize(std::min(limit_ + 1, out_.size() * 2));
                }
                const std::size_t room =
                    std::min<std::size_t>(out_.size() - produced_, std::numeric_limits<uInt>::max() / 2);
                zs_.next_out = out_.data() + produced_;
                zs_.avail_out = static_cast<uInt>(room);
                const int rc = inflate(&zs_, Z_NO_FLUSH);
                produced_ += room - zs_.avail_out;
                if (rc == Z_STREAM_END) {
                    if (produced_ > limit_) return Step::Failed;
                    out_.resize(produced_);
                    return Step::Done;
                }
                if (rc == Z_BUF_ERROR) {
                    if (zs_.avail_in == 0) break;  // wants more input
                    if (zs_.avail_out == 0) continue;
                    return Step::Failed;
                }
                if (rc != Z_OK) return Step::Failed;
                if (zs_.avail_in == 0 && zs_.avail_out != 0) break;
            }
            data += piece;
            size -= piece;
            if (size == 0) return Step::NeedInput;
        }
    }

    std::vector<std::uint8_t> take() { return std::move(out_); }

private:
    z_stream zs_;
    bool ok_ = false;
    std::size_t limit_;
    std::size_t produced_ = 0;
    std::vector<std::uint8_t> out_;
};

}  // namespace

// Whole-buffer inflate: libdeflate decodes into a buffer of known size. The
// first size comes from the input's own size, never from a length stored in
// the data; a buffer that proves too small is doubled, at most up to the
// limit, so the work stays bounded by a few times the limit.
std::optional<std::size_t> inflate_capped_into(std::span<const std::uint8_t> input, InflateFormat format,
                                               std::vector<std::uint8_t>& buffer, std::size_t limit,
                                               bool* over_limit) {
    if (over_limit) *over_limit = false;
    struct Free {
        void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    thread_local std::unique_ptr<libdeflate_decompressor, Free> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor) return std::nullopt;

    const std::size_t guess = std::min(limit, std::max<std::size_t>(input.size() * 8, 64 * 1024));
    if (buffer.size() < guess) buffer.resize(guess);
    for (;;) {
        const std::size_t size = std::min(buffer.size(), limit);
        std::size_t used_in = 0, produced = 0;
        const libdeflate_result rc =
            format == InflateFormat::Gzip
                ? libdeflate_gzip_decompress_ex(decompressor.get(), input.data(), input.size(), buffer.data(), size,
                                                &used_in, &produced)
                : libdeflate_zlib_decompress_ex(decompressor.get(), input.data(), input.size(), buffer.data(), size,
                                                &used_in, &produced);
        if (rc == LIBDEFLATE_SUCCESS) return produced;
        // Any other answer than "the buffer is full" is damaged data. A full
        // buffer of the limit's size means more than the limit.
        if (rc != LIBDEFLATE_INSUFFICIENT_SPACE) return std::nullopt;
        if (size >= limit) {
            if (over_limit) *over_limit = true;
            return std::nullopt;
        }
        buffer.resize(size > limit / 2 ? limit : size * 2);
    }
}

// Whole-buffer inflate: libdeflate decodes into a buffer of known size. The
// first size comes from the input's own size, never from a length stored in
// the data; a buffer that proves too small is doubled, at most up to the
// limit, so the work stays bounded by a few times the limit.
std::optional<std::vector<std::uint8_t>> inflate_capped(std::span<const std::uint8_t> input, InflateFormat format,
                                                        std::size_t limit) {
    std::vector<std::uint8_t> out;
    const auto produced = inflate_capped_into(input, format, out, limit);
    if (!produced) return std::nullopt;
    out.resize(*produced);
    return out;
}

// Only a regular file of at most file_limit bytes is read: a pipe, a device or a folder in
// place of the file answers at once.
GzipFileResult inflate_gzip_file(const std::filesystem::path& path, std::size_t limit, std::uint64_t file_limit) {
    GzipFileResult r;
    auto file = RegularFile::open(path, file_limit);
    if (!file) {
        r.status = GzipFileResult::Status::OpenFailed;
        r.os_error = file.error();
        return r;
    }
    const int fd = file->fd();
    const std::size_t hint = static_cast<std::size_t>(std::min<std::uint64_t>(file->size(), limit)) * 4;
    CappedInflater inf(InflateFormat::Gzip, limit, hint);
    std::uint8_t buf[32 * 1024];
    CappedInflater::Step step = CappedInflater::Step::NeedInput;
    while (step == CappedInflater::Step::NeedInput) {
        const ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n < 0) {
            if (errno == EINTR) continue;
            step = CappedInflater::Step::Failed;
            break;
        }
        if (n == 0) {
            step = CappedInflater::Step::Failed;  // the stream did not end
            break;
        }
        step = inf.feed(buf, static_cast<std::size_t>(n));
    }
    if (step != CappedInflater::Step::Done) {
        r.status = GzipFileResult::Status::DecodeFailed;
        return r;
    }
    r.bytes = inf.take();
    return r;
}

}  // namespace qm
