/*
 * Turns tile pixels into PNG bytes by passing them to the square-PNG encoder, and reads tile files
 * back into pixels. Both loaders read at most kDecodeLimit bytes and share one decoder that
 * accepts only 8-bit RGBA and yields nothing on any failure.
 */
#include "exports/static_site_png.h"

#include <cstdlib>
#include <memory>
#include <string>

#include <spng.h>

#include "common/file_io.h"
#include "render/tile_png.h"

namespace qm {

namespace {

// Frees the spng context on every return path of the decoder.
struct CtxDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using CtxPtr = std::unique_ptr<spng_ctx, CtxDeleter>;

// Large enough for any tile the export writes (512 x 512 RGBA is 1 MiB), small enough that a
// hostile file cannot make the decoder allocate without bound.
constexpr size_t kDecodeLimit = size_t{64} << 20;

}  // namespace

Result<std::vector<uint8_t>> encode_png(std::span<const uint8_t> rgba, uint32_t edge) {
    return encode_square_png(rgba, edge);
}

namespace {

// Reads the header first, so other colour types or depths are refused before any pixel is decoded.
// The decoded size must stay under the limit and equal width x height x 4; for example, 256 x 256
// gives 262144 bytes.
std::optional<LoadedTile> decode_png_tile(const std::vector<uint8_t>& bytes) {
    CtxPtr ctx(spng_ctx_new(0));
    if (!ctx) return std::nullopt;
    // Bounds chunk sizes and the chunk cache by the same limit as the file read.
    if (spng_set_chunk_limits(ctx.get(), kDecodeLimit, kDecodeLimit) != 0) return std::nullopt;
    if (spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) != 0) return std::nullopt;
    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return std::nullopt;
    if (ihdr.color_type != SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || ihdr.bit_depth != 8) return std::nullopt;
    size_t size = 0;
    if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0 || size > kDecodeLimit) return std::nullopt;
    LoadedTile out;
    out.width = ihdr.width;
    out.height = ihdr.height;
    if (size != uint64_t(out.width) * out.height * 4) return std::nullopt;
    out.rgba.resize(size);
    if (spng_decode_image(ctx.get(), out.rgba.data(), size, SPNG_FMT_RGBA8, 0) != 0) return std::nullopt;
    return out;
}

}  // namespace

std::optional<LoadedTile> load_png_tile(const std::filesystem::path& path) {
    auto bytes = read_whole_file(path, kDecodeLimit);
    if (!bytes) return std::nullopt;
    return decode_png_tile(*bytes);
}

std::optional<LoadedTile> load_png_tile_in(const DirHandle& folder, const std::string& name) {
    auto bytes = read_file_in(folder, name, kDecodeLimit);
    if (!bytes) return std::nullopt;
    return decode_png_tile(*bytes);
}

}  // namespace qm
