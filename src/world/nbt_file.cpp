/*
 * Reads a whole gzip-compressed file with inflate_gzip_file, then decodes the bytes with
 * parse_nbt, turning each failing stage into an error text that names the path.
 */
#include "world/nbt_file.h"

#include "world/inflate.h"

namespace qm {

Result<NbtValue> read_gzip_nbt_file(const std::filesystem::path& path) {
    const std::string shown = sanitize_utf8(path.string());
    GzipFileResult raw = inflate_gzip_file(path);
    switch (raw.status) {
        case GzipFileResult::Status::OpenFailed:
            return fail("Cannot open " + shown + ": " + raw.os_error);
        case GzipFileResult::Status::DecodeFailed:
            // The shift turns the byte cap into MiB, so a cap of 67,108,864 bytes prints as 64.
            return fail("GZ decode error for " + shown + " (corrupt, or larger than " +
                        std::to_string(kInflateLimit >> 20) + " MiB when decompressed)");
        case GzipFileResult::Status::Ok: break;
    }
    Result<NbtValue> root = parse_nbt(raw.bytes);
    if (!root) return fail("NBT parse error for " + shown + ": " + root.error());
    return root;
}

}  // namespace qm
