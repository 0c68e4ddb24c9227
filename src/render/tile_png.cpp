/*
 * Encodes tiles as PNG with libspng, reads their text chunks back, and judges whether a cached
 * tile still matches its source. encode_tile_png builds the metadata texts and passes them through
 * encode_png_rgba to encode_square_png. On the way back, stored_source checks a file's IEND ending
 * and its "mca-mtime" and "source-id" texts. The two cached_tile_is_fresh forms compare those with
 * the caller's current source. Decoders come from open_decoder, which caps chunk and cache memory
 * at 64 MiB.
 */
#include "render/tile_png.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include <spng.h>

namespace qm {

namespace {

// Lets a unique_ptr free an spng context on every return path.
struct CtxDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using CtxPtr = std::unique_ptr<spng_ctx, CtxDeleter>;

constexpr size_t kDecoderMemoryLimit = size_t{64} << 20;

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// A failure while creating the context, setting its limits or attaching the buffer yields null,
// which callers turn into none.
CtxPtr open_decoder(std::span<const uint8_t> png) {
    CtxPtr ctx(spng_ctx_new(0));
    if (!ctx) return nullptr;
    if (spng_set_chunk_limits(ctx.get(), kDecoderMemoryLimit, kDecoderMemoryLimit) != 0) return nullptr;
    if (spng_set_png_buffer(ctx.get(), png.data(), png.size()) != 0) return nullptr;
    return ctx;
}

}  // namespace

uint64_t unix_seconds_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return secs > 0 ? static_cast<uint64_t>(secs) : 0;
}

Result<std::vector<uint8_t>> encode_square_png(std::span<const uint8_t> rgba, uint32_t edge,
                                               const std::vector<PngText>& texts) {
    // The expected size is computed in 64 bits: edge 128 needs 128 * 128 * 4 = 65,536 bytes, and
    // any other length is refused before an encoder is made.
    if (edge == 0 || rgba.size() != uint64_t(edge) * edge * 4) {
        return fail("PNG encoder: " + std::to_string(rgba.size()) + " bytes do not make a " + std::to_string(edge) +
                    "-pixel square RGBA image");
    }
    CtxPtr ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return fail("PNG encoder: out of memory");
    // Encoding to a buffer keeps the PNG in memory, to be fetched with spng_get_png_buffer below.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    // Tiles are local cache files: encoding speed matters more than a few bytes.
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
    // No row filter: map tiles are runs of flat colour with repeating rows,
    // which deflate finds on its own; filtering made them larger and slower.
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);

    spng_ihdr ihdr{};
    ihdr.width = edge;
    ihdr.height = edge;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (int rc = spng_set_ihdr(ctx.get(), &ihdr); rc != 0) return fail(std::string("PNG encoder: ") + spng_strerror(rc));

    std::vector<spng_text> chunks;
    for (const auto& [key, text] : texts) {
        // The encoder takes no empty text; a surface tile never has one (its region list is
        // empty only for a tile without chunks, which is never written).
        if (text.empty()) continue;
        spng_text chunk{};
        // The keyword must be non-empty and leave room in the zero-initialized keyword array for
        // its terminating NUL, which the copy never overwrites.
        if (key.empty() || key.size() >= sizeof chunk.keyword) return fail("PNG encoder: bad text keyword");
        std::copy(key.begin(), key.end(), chunk.keyword);
        chunk.type = SPNG_TEXT;
        chunk.length = text.size();
        // The chunk points into the caller's string, which outlives the encode call below.
        chunk.text = const_cast<char*>(text.data());
        chunks.push_back(chunk);
    }
    if (!chunks.empty()) {
        if (int rc = spng_set_text(ctx.get(), chunks.data(), static_cast<uint32_t>(chunks.size())); rc != 0) {
            return fail(std::string("PNG encoder: ") + spng_strerror(rc));
        }
    }
    if (int rc = spng_encode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE); rc != 0) {
        return fail(std::string("PNG encoder: ") + spng_strerror(rc));
    }
    size_t len = 0;
    int err = 0;
    void* buf = spng_get_png_buffer(ctx.get(), &len, &err);
    if (!buf || err != 0) return fail(std::string("PNG encoder: ") + spng_strerror(err));
    const auto* bytes = static_cast<const uint8_t*>(buf);
    std::vector<uint8_t> out(bytes, bytes + len);
    // The returned buffer is the caller's, so it is copied into the vector and released with free.
    std::free(buf);
    return out;
}

std::vector<uint8_t> encode_png_rgba(std::span<const uint8_t> rgba, const std::vector<PngText>& texts) {
    // Only a full 128 x 128 RGBA buffer is accepted; anything else stops the process.
    if (rgba.size() != kTileRgbaBytes) die("png data");
    auto png = encode_square_png(rgba, kTilePixels, texts);
    if (!png) die(png.error().c_str());
    return std::move(*png);
}

std::string source_id_text(uint64_t source_id) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(16, '0');
    // Fills from the last digit leftwards, four bits per step, so 255 gives "00000000000000ff"
    // with its leading zeros kept.
    for (int i = 15; i >= 0; --i, source_id >>= 4) out[static_cast<size_t>(i)] = kHex[source_id & 0xf];
    return out;
}

std::vector<uint8_t> encode_tile_png(std::span<const uint8_t> rgba, uint64_t mtime, const std::string& regions,
                                     const ChunkRect& chunks, int32_t x0, int32_t z0,
                                     std::optional<uint64_t> source_id) {
    // This order is the order of the chunks in the file; mtime is written in decimal, the form
    // parse_unsigned_decimal reads back.
    std::vector<PngText> texts = {
        {"mca-mtime", std::to_string(mtime)},
        {"rendered-at", std::to_string(unix_seconds_now())},
        {"regions", regions},
        {"chunk-bounds", std::to_string(chunks.min_cx) + "," + std::to_string(chunks.max_cx) + "," +
                             std::to_string(chunks.min_cz) + "," + std::to_string(chunks.max_cz)},
        {"block-origin", std::to_string(x0) + "," + std::to_string(z0)},
    };
    if (source_id) texts.emplace_back("source-id", source_id_text(*source_id));
    return encode_png_rgba(rgba, texts);
}

std::optional<std::vector<PngText>> read_png_texts(std::span<const uint8_t> png) {
    CtxPtr ctx = open_decoder(png);
    if (!ctx) return std::nullopt;
    uint32_t n = 0;
    // A first call with a null array only asks for the count; SPNG_ECHUNKAVAIL there means the
    // file has no text chunk, which is an empty list rather than a failure.
    int rc = spng_get_text(ctx.get(), nullptr, &n);
    if (rc == SPNG_ECHUNKAVAIL) return std::vector<PngText>{};
    if (rc != 0) return std::nullopt;
    std::vector<spng_text> chunks(n);
    if (spng_get_text(ctx.get(), chunks.data(), &n) != 0) return std::nullopt;
    std::vector<PngText> out;
    for (uint32_t i = 0; i < n; ++i) {
        // zTXt and iTXt chunks are dropped; the text is built from its stored length, and a null
        // text pointer becomes an empty string.
        if (chunks[i].type != SPNG_TEXT) continue;
        out.emplace_back(chunks[i].keyword, std::string(chunks[i].text ? chunks[i].text : "", chunks[i].length));
    }
    return out;
}

std::optional<DecodedPng> decode_png_rgba(std::span<const uint8_t> png) {
    CtxPtr ctx = open_decoder(png);
    if (!ctx) return std::nullopt;
    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return std::nullopt;
    size_t size = 0;
    // The buffer size is asked for in RGBA8, so the pixels come out as 8-bit RGBA whatever the
    // file's own format.
    if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0) return std::nullopt;
    DecodedPng out;
    out.width = ihdr.width;
    out.height = ihdr.height;
    out.rgba.resize(size);
    if (spng_decode_image(ctx.get(), out.rgba.data(), size, SPNG_FMT_RGBA8, 0) != 0) return std::nullopt;
    return out;
}

std::optional<uint64_t> parse_unsigned_decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests value * 10 + digit <= UINT64_MAX without overflowing: "18446744073709551615" is
        // accepted, "18446744073709551616" fails on its last digit.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool ends_with_iend(std::span<const uint8_t> png) {
    static constexpr uint8_t kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    // The last 12 bytes must be a whole IEND chunk (zero length, type, its fixed CRC), with room
    // before them for the 8-byte signature.
    return png.size() >= 8 + 12 && std::equal(std::begin(kIend), std::end(kIend), png.end() - 12);
}

namespace {

// What a cached tile says it was rendered from.
struct StoredSource {
    uint64_t mtime = 0;
    std::optional<std::string> identity;  // the "source-id" text
};

const std::string* first_text(const std::vector<PngText>& texts, std::string_view keyword) {
    for (const auto& t : texts) {
        // Only the first match counts; a later text with the same keyword is ignored.
        if (t.first == keyword) return &t.second;
    }
    return nullptr;
}

// None when the file is cut short or damaged before its image data, or has no positive
// "mca-mtime".
std::optional<StoredSource> stored_source(std::span<const uint8_t> png) {
    // A file cut short anywhere (a crash while the system wrote it out) lacks its closing
    // IEND chunk: stale, even though its texts before the image data may be whole.
    if (!ends_with_iend(png)) return std::nullopt;
    const auto texts = read_png_texts(png);
    if (!texts) return std::nullopt;
    const std::string* mtime = first_text(*texts, "mca-mtime");
    if (!mtime) return std::nullopt;
    const auto stored = parse_unsigned_decimal(*mtime);
    if (!stored || *stored == 0) return std::nullopt;
    StoredSource out{*stored, std::nullopt};
    if (const std::string* id = first_text(*texts, "source-id")) out.identity = *id;
    return out;
}

}  // namespace

Freshness cached_tile_is_fresh(std::span<const uint8_t> png, const ChunkRect& chunks,
                               const SourceTimeFn& source_time) {
    const auto stored = stored_source(png);
    if (!stored) return {};
    const uint64_t current = source_time(chunks);
    // The source must exist and be no newer than the tile: with a stored 1000, a current 990 is
    // fresh, while 1001 or 0 is stale.
    if (current >= 1 && current <= stored->mtime) return {true, stored->mtime};
    return {};
}

Freshness cached_tile_is_fresh(std::span<const uint8_t> png, const ChunkRect& chunks, const TileSourceFn& source) {
    const auto stored = stored_source(png);
    if (!stored || !stored->identity) return {};
    const TileSource current = source(chunks);
    if (current.mtime < 1 || current.mtime > stored->mtime) return {};
    // The identities are compared in text form, so only exactly 16 lower-case hex digits can
    // match.
    if (*stored->identity != source_id_text(current.identity)) return {};
    return {true, stored->mtime, current.identity};
}

}  // namespace qm
