#include "markers/region_walk.h"

#include "world/inflate.h"
#include "world/region_reader.h"
#include "common/file_io.h"

namespace qm {

namespace {

// The size of a region file's location table: a shorter file holds no chunk.
constexpr std::size_t kWalkLocationTableBytes = 4096;

}  // namespace

std::optional<std::string> for_each_region_chunk_while(const std::optional<std::filesystem::path>& file,
                                                       const std::function<bool(const NbtValue& chunk)>& visit,
                                                       std::size_t inflate_budget) {
    if (!file) return std::nullopt;
    const auto bytes = read_whole_file(*file);
    if (!bytes || bytes->size() < kWalkLocationTableBytes) return std::nullopt;
    RegionDamage damage;  // a damaged file costs a bounded amount of work
    damage.inflate_budget = inflate_budget;
    for (int lz = 0; lz < 32; ++lz) {
        for (int lx = 0; lx < 32; ++lx) {
            const auto chunk = read_region_chunk(*bytes, lx, lz, &damage);
            if (chunk && !visit(*chunk)) return damage.error();
        }
    }
    return damage.error();
}

void for_each_region_chunk(const std::optional<std::filesystem::path>& file,
                           const std::function<void(const NbtValue& chunk)>& visit) {
    for_each_region_chunk_while(file, [&](const NbtValue& chunk) {
        visit(chunk);
        return true;
    });
}

}  // namespace qm
