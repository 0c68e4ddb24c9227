// Reading a TIFF back for the tests: libtiff opens it as an independent reader and hands out
// its tags and the samples of every strip; and the raw directory entries (tag, type, count)
// straight from the file's bytes.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace qm::test {

struct TiffImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rows_per_strip = 0;
    uint16_t samples_per_pixel = 0;
    uint16_t bits_per_sample = 0;
    uint16_t compression = 0;
    uint16_t photometric = 0;
    uint16_t planar = 0;
    uint16_t sample_format = 0;
    uint16_t resolution_unit = 0;
    float x_resolution = 0;
    float y_resolution = 0;
    std::vector<uint16_t> extra_samples;
    std::vector<uint64_t> strip_bytes;
    std::string description;
    std::vector<uint8_t> rgba;  // width * height * 4, rows from the top
    bool more_directories = false;
};

// Returns a per-thread message slot, so a test thread sees only the libtiff error it caused
// itself; read_tiff clears it before each open.
inline std::string& tiff_last_error() {
    static thread_local std::string text;
    return text;
}

// Messages longer than the 512-byte buffer are cut short by vsnprintf, and a null module leaves
// the text starting with ": ".
inline void tiff_error_handler(const char* module, const char* fmt, va_list ap) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    tiff_last_error() = std::string(module ? module : "") + ": " + buf;
}

// None when libtiff refuses the file or a strip; tiff_last_error() then says why.
inline std::optional<TiffImage> read_tiff(const std::filesystem::path& path, bool with_pixels = true) {
    // libtiff's handlers are process-wide; errors are captured into tiff_last_error() and warnings
    // are dropped, so only a failure leaves a message.
    TIFFSetErrorHandler(tiff_error_handler);
    TIFFSetWarningHandler(nullptr);
    tiff_last_error().clear();
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return std::nullopt;
    TiffImage img;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &img.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &img.height);
    // TIFFGetFieldDefaulted supplies the TIFF default for an absent tag, while the plain
    // TIFFGetField calls leave the zero from TiffImage when width, height, photometric or a
    // resolution is missing.
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &img.rows_per_strip);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &img.samples_per_pixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &img.bits_per_sample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &img.compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &img.photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &img.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &img.sample_format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &img.resolution_unit);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &img.x_resolution);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &img.y_resolution);
    uint16_t extra_count = 0;
    uint16_t* extra = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra)) img.extra_samples.assign(extra, extra + extra_count);
    char* text = nullptr;
    if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text) && text) img.description = text;
    const uint32_t strips = TIFFNumberOfStrips(tif);
    uint64_t* counts = nullptr;
    // The byte counts are one 64-bit value per strip, so strip_bytes gets exactly
    // TIFFNumberOfStrips entries.
    if (TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) && counts) img.strip_bytes.assign(counts, counts + strips);
    if (with_pixels) {
        // Strips are decoded back to back into a buffer of four bytes a pixel, each strip limited
        // to the space still left, so a strip that overruns the buffer makes TIFFReadEncodedStrip
        // fail.
        img.rgba.resize(size_t(img.width) * img.height * 4);
        size_t at = 0;
        for (uint32_t s = 0; s < strips; ++s) {
            const tmsize_t n = TIFFReadEncodedStrip(tif, s, img.rgba.data() + at, tmsize_t(img.rgba.size() - at));
            if (n < 0) {
                TIFFClose(tif);
                return std::nullopt;
            }
            at += size_t(n);
        }
        // Only images whose strips decode to exactly width*height*4 bytes pass; a 2x2 image of
        // three 8-bit samples decodes to 12 bytes and is refused as "strips hold 12 bytes".
        if (at != img.rgba.size()) {
            tiff_last_error() = "strips hold " + std::to_string(at) + " bytes";
            TIFFClose(tif);
            return std::nullopt;
        }
    }
    // TIFFReadDirectory returns 1 only when another directory follows, which lets a test check
    // that the file holds a single image.
    img.more_directories = TIFFReadDirectory(tif) == 1;
    TIFFClose(tif);
    return img;
}

// (tag, type, count) of every entry of the first directory, in file order.
using RawEntry = std::tuple<uint16_t, uint16_t, uint32_t>;
// The bytes are read as little-endian only, and b.at throws std::out_of_range on a file too short
// for its offsets; u32(4) is the first directory's offset, and entry k sits 12*k bytes after its
// 2-byte count, e.g. a directory at 8 puts entry 1 at 22.
inline std::vector<RawEntry> raw_directory(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    std::vector<RawEntry> out;
    const size_t dir = u32(4);
    for (size_t k = 0; k < u16(dir); ++k) {
        const size_t e = dir + 2 + 12 * k;
        out.emplace_back(u16(e), u16(e + 2), u32(e + 4));
    }
    return out;
}

}  // namespace qm::test
