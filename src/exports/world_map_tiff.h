// The world-map image file: a classic little-endian TIFF (32-bit offsets), one image of
// 8-bit unsigned RGBA samples with unassociated alpha, uncompressed, in strips of whole rows,
// with a description text that records when, from which world data and at which scale the
// image was made.
//
// The writer streams: rows are handed over in order as they are finished and go to disk at
// once; only the directory and its values stay in memory until `finish`. The file is written
// through the program's atomic write (common/file_io.h: a unique temporary name beside the
// output, created exclusively and without following links) and renamed into place by `finish`,
// so a failed or abandoned write leaves neither a partial file nor a changed earlier file at the
// output path. `finish` replaces only the file that stood at the output path when the writer was
// created (the command allows that only for a map this program wrote, is_world_map_tiff), never
// one that appeared or took its place meanwhile.
//
// Ownership: a writer owns its open temporary file; destroying an unfinished writer removes it.
// Thread-safety: the free functions are pure; one writer is used by one thread at a time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <span>
#include <string>

#include "common/file_io.h"
#include "common/result.h"

namespace qm {

// Largest width or height of a world map.
inline constexpr uint64_t kMaxWorldMapEdge = 131072;

// Rows per strip for an image `width` pixels wide: about a megabyte per strip,
// ceil(1,000,000 / (4 * width)).
uint32_t tiff_rows_per_strip(uint64_t width);
uint32_t tiff_strip_count(uint64_t width, uint64_t height);

// Size in bytes of the whole file for an image of width x height and a description of
// `description_length` characters (without its terminating NUL).
uint64_t world_map_tiff_file_size(uint64_t width, uint64_t height, uint64_t description_length);

// Classic TIFF offsets are 32-bit: the whole file has to stay below 4 GiB. Nothing when it
// does, else the error text.
Status check_tiff_size(uint64_t width, uint64_t height, uint64_t description_length);

// What the description text records besides the time.
struct WorldMapDescription {
    std::string dimension;
    int32_t seed_low = 0;
    int32_t seed_high = 0;
    int32_t mc_version = 0;
    int32_t world_flags = 0;
    int32_t min_rx = 0, min_rz = 0, max_rx = 0, max_rz = 0;  // the region box of the image
    double blocks_per_pixel = 1;                             // after clamping
};

// "rendered=T;dimension=D;seed=S;mc_version=V;world_flags=F;regions=r.X.Z.mca..r.X.Z.mca;bpp=B"
std::string world_map_description(uint64_t rendered_unix_seconds, const WorldMapDescription& d);

// The shortest decimal that reads back as the same double, without exponent or trailing
// zeros ("1", "0.25", "2.5").
std::string shortest_decimal(double value);

// The description is stored as ASCII text: refused (with the error text) when it holds a byte
// outside ASCII or a NUL.
Status check_tiff_description(const std::string& description);

// Whether `path` is a regular file (not a link) holding a TIFF that this program wrote: a
// little-endian header and an ImageDescription in the form of world_map_description. Reads the
// header and the directory only.
bool is_world_map_tiff(const std::filesystem::path& path);

class WorldMapTiffWriter {
public:
    // Creates the temporary file beside `output` and writes the header. The folder of `output`
    // is opened once, here: the temporary file is created, renamed into place and removed
    // relative to that open folder, so a folder on the way replaced by a link meanwhile does not
    // carry it elsewhere; a program asked to stop removes it (common/temp_file_registry.h).
    // Errors: "Cannot create output file: " + the system's text (also for a folder at
    // `output`), "TIFF init error: ...". A write past the file-size limit fails with "File too
    // large: ..." after the step's prefix.
    static Result<std::unique_ptr<WorldMapTiffWriter>> create(const std::filesystem::path& output, uint64_t width,
                                                              uint64_t height);
    ~WorldMapTiffWriter();
    WorldMapTiffWriter(const WorldMapTiffWriter&) = delete;
    WorldMapTiffWriter& operator=(const WorldMapTiffWriter&) = delete;

    // Appends whole rows (a multiple of width * 4 bytes, row-major RGBA). Errors: "TIFF write
    // error: ..." (also for more rows than the image has).
    Status write_rows(std::span<const uint8_t> rows);

    // Once every row is written: writes the directory with the description, closes the file and
    // renames it to the output path, over the file that stood there when the writer was created
    // but over no other.
    // Errors: "TIFF tag error: ..." (description not ASCII), "TIFF finish error: ..." ("File
    // exists" when another file stands at the output path). After an error nothing is left at the
    // temporary name and the output path is as it was.
    Status finish(const std::string& description);

    uint64_t rows_written() const { return rows_written_; }
    const std::filesystem::path& temporary_path() const { return file_.temporary_path(); }
    // Where the folder that the writer opened for the file is now; empty when unknown.
    std::filesystem::path folder_now() const { return DirHandle::current_path_of(file_.folder_fd()); }

private:
    WorldMapTiffWriter(PendingFile file, uint64_t width, uint64_t height);

    PendingFile file_;
    uint64_t width_ = 0;
    uint64_t height_ = 0;
    uint64_t rows_written_ = 0;
    bool failed_ = false;
    std::optional<std::pair<dev_t, ino_t>> earlier_;  // what stood at the output path at the start
};

}  // namespace qm
