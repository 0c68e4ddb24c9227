// Whole gzip-compressed NBT files (level.dat, its side files, player files,
// chunk-ticket files).
// Free functions without shared state; safe to call from any thread.
#pragma once

#include <filesystem>

#include "common/result.h"
#include "world/nbt.h"

namespace qm {

// Error texts, each naming the path:
//   "Cannot open {path}: {os error}"
//   "GZ decode error for {path} (corrupt, or larger than 64 MiB when decompressed)"
//   "NBT parse error for {path}: {decoder error}"
Result<NbtValue> read_gzip_nbt_file(const std::filesystem::path& path);

}  // namespace qm
