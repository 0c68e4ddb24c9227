/*
 * Finds structure positions for a seed, dimension and version, either directly on a generator or
 * through the disk cache of structure_cache.h. find_structures walks placement regions and keeps
 * the positions the library accepts; from version number 22 on, the terrain must also fit, and End
 * cities must pass the height check. It then adds variant flags. scan_structure_region picks each
 * catalogue row's grid and turns the flat triples into hits with variant styles.
 * find_all_structures_job covers a block rectangle with 512-block cache regions plus a margin of
 * one, reads each region file or scans and writes it, and merges all hits without duplicates. The
 * bridge functions expose the placement and stronghold searches as plain integer buffers.
 */
#include "seedmap/structure_search.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "common/dimension.h"
#include "seedmap/generator_bridge.h"
#include "zadidiva/generator.h"
#include "zadidiva/strongholds.h"
#include "zadidiva/structures.h"
#include "zadidiva/surface_noise.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// Most placement regions one search may walk; find_structures, the region scan and the bridge all
// check it.
constexpr int64_t kMaxPlacementRegions = 65536;
constexpr int32_t kMaxVersion = 35;

// Rounds toward negative infinity, unlike plain division: floor_div(-1, 512) is -1 where -1 / 512
// is 0. Negative coordinates therefore fall in the region to their west or north.
int32_t floor_div(int32_t a, int32_t b) {
    int32_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
    return q;
}

// Clamps to int32, so region bounds with their margin and rx * 512 cannot wrap.
int32_t saturate(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Packs layout traits into bits: 1 for an igloo basement or a geode that is not cracked, 2 for a
// zombie village, and 4, 8 and 16 for a giant, underground or air-pocket ruined portal. A failed
// layout or any other type gives 0. Only villages and ruined portals sample the biome; igloo and
// geode layouts are passed -1.
int32_t variant_flags(const BiomeGenerator* g, int32_t type, int32_t x, int32_t z) {
    const int32_t v = g->version;
    const uint64_t seed = uint64_t(g->seed);
    StructureLayout l;
    switch (type) {
        case ST_IGLOO: return computeStructureLayout(&l, type, v, seed, x, z, -1) && l.basement ? 1 : 0;
        case ST_VILLAGE: {
            const int32_t biome = sampleBiomeAt(g, 4, x >> 2, 16, z >> 2);
            return computeStructureLayout(&l, type, v, seed, x, z, biome) && l.zombie ? 2 : 0;
        }
        case ST_RUINED_PORTAL:
        case ST_RUINED_PORTAL_NETHER: {
            const int32_t biome = sampleBiomeAt(g, 4, x >> 2, 16, z >> 2);
            if (!computeStructureLayout(&l, type, v, seed, x, z, biome)) return 0;
            return (l.giant ? 4 : 0) | (l.underground ? 8 : 0) | (l.airPocket ? 16 : 0);
        }
        case ST_GEODE: return computeStructureLayout(&l, type, v, seed, x, z, -1) && !l.cracked ? 1 : 0;
    }
    return 0;
}

}  // namespace

// Built once on first use. The scan reads each row's kind: 2 uses the stronghold search, 0 uses
// the library's placement grid with the listed region size as a fallback, and any other kind uses
// a 16-block grid.
const std::vector<StructureCatalogueRow>& structure_catalogue() {
    static const std::vector<StructureCatalogueRow> rows = {
        {0, 34, "village", 5, 0},          {0, 32, "desert_temple", 1, 0},
        {0, 32, "jungle_temple", 2, 0},    {0, 32, "witch_hut", 3, 0},
        {0, 32, "igloo", 4, 0},            {0, 20, "ocean_ruins", 6, 0},
        {0, 24, "shipwreck", 7, 0},        {0, 32, "ocean_monument", 8, 0},
        {0, 80, "mansion", 9, 0},          {0, 32, "outpost", 10, 0},
        {0, 40, "ruined_portal", 11, 0},   {0, 24, "ancient_city", 13, 0},
        {1, 0, "buried_treasure", 14, 0},  {1, 0, "mineshaft", 15, 0},
        {1, 0, "desert_well", 16, 0},      {1, 0, "geode", 17, 0},
        {0, 34, "trail_ruins", 24, 0},     {0, 34, "trial_chambers", 25, 0},
        {0, 37, "abandoned_camp", 26, 0},  {2, 0, "stronghold", -1, 0},
        {0, 27, "fortress", 18, -1},       {0, 27, "bastion", 19, -1},
        {0, 40, "ruined_portal_nether", 12, -1}, {0, 20, "end_city", 21, 1},
        {0, 1, "end_gateway", 22, 1},      {0, 1, "end_island", 23, 1},
    };
    return rows;
}

// The first style whose name matches and whose bit is set wins, so one tag is shown even when
// several bits are set: a ruined portal with flags 4 | 16 is tagged giant.
std::optional<std::pair<const char*, const char*>> structure_variant_style(const std::string& name, int32_t flags) {
    struct Style {
        const char* name;
        int32_t bit;
        const char* tag;
        const char* color;
    };
    static const Style kStyles[] = {
        {"igloo", 1, "basement", "#f59e0b"},
        {"geode", 1, "sealed", "#6b7280"},
        {"village", 2, "zombie", "#4ade80"},
        {"ruined_portal", 4, "giant", "#c084fc"},
        {"ruined_portal", 8, "underground", "#6b7280"},
        {"ruined_portal", 16, "air_pocket", "#38bdf8"},
        {"ruined_portal_nether", 4, "giant", "#c084fc"},
        {"ruined_portal_nether", 16, "air_pocket", "#38bdf8"},
    };
    for (const Style& s : kStyles)
        if (name == s.name && (flags & s.bit)) return std::make_pair(s.tag, s.color);
    return std::nullopt;
}

GeneratorRef structure_generator(uint64_t seed, int32_t mcVersion, int32_t dimension, int32_t worldFlags) {
    // Versions outside 1..35 give null; the 64-bit seed is split into its low and high 32-bit
    // halves for the key.
    if (mcVersion < 1 || mcVersion > kMaxVersion) return nullptr;
    return generator_for_key(make_generator_key(int32_t(uint32_t(seed)), int32_t(uint32_t(seed >> 32)), dimension,
                                                worldFlags, mcVersion));
}

std::vector<int32_t> find_structures(const BiomeGenerator* g, const SurfaceHeightNoise* endNoise, int32_t type,
                                     int32_t rx0, int32_t rz0,
                                     int32_t rx1, int32_t rz1) {
    std::vector<int32_t> out;
    const uint32_t n = uint32_t(rx1 - rx0 + 1) * uint32_t(rz1 - rz0 + 1);
    // A count of zero or one above the cap answers the empty list.
    if (n == 0 || n > uint32_t(kMaxPlacementRegions)) return out;
    const int32_t v = g->version;
    const uint64_t seed = uint64_t(g->seed);
    for (int64_t rx = rx0; rx <= rx1; rx++) {
        for (int64_t rz = rz0; rz <= rz1; rz++) {
            BlockPos2 p;
            // Only an answer of exactly 1 counts as a candidate in this region.
            if (getStructurePos(type, v, seed, int32_t(rx), int32_t(rz), &p) != 1) continue;
            if (!isViableStructurePos(type, g, p.x, p.z, 0)) continue;
            if (v >= 22 && !structureTerrainFits(type, g, p.x, p.z)) continue;
            int32_t flags = 0;
            if (type == ST_END_CITY) {
                // End cities need the End surface noise; without it, none are reported.
                if (!endNoise || !endCityHeightFits(g, endNoise, p.x, p.z)) continue;
            } else {
                flags = variant_flags(g, type, p.x, p.z);
            }
            // Results are flat triples: x, z, flags.
            out.insert(out.end(), {p.x, p.z, flags});
        }
    }
    return out;
}

std::vector<std::pair<int32_t, int32_t>> find_strongholds(const BiomeGenerator* g, int32_t max) {
    std::vector<std::pair<int32_t, int32_t>> out;
    StrongholdSearch search;
    startStrongholdSearch(&search, g->version, uint64_t(g->seed));
    while (int32_t(out.size()) < max && advanceStrongholdSearch(&search, g) > 0)
        out.emplace_back(search.position.x, search.position.z);
    return out;
}

std::vector<StructureHit> scan_structure_region(const SharedGenerator& gen, int32_t x0, int32_t z0, int32_t x1,
                                                int32_t z1, const std::vector<std::string>& names) {
    std::vector<StructureHit> hits;
    const int32_t mcVersion = gen.key().mcVersion, dimension = gen.key().dimension;
    // The End surface noise is only fetched in the End (dimension 1); End cities in other
    // dimensions find none.
    const SurfaceHeightNoise* end_noise = dimension == 1 ? &gen.end_surface_noise() : nullptr;
    for (const StructureCatalogueRow& row : structure_catalogue()) {
        if (row.dimension != dimension) continue;
        if (std::find(names.begin(), names.end(), row.name) == names.end()) continue;
        if (row.kind == 2) {
            // Strongholds ignore the rectangle: up to 128 for the whole world, each with flags 0.
            for (auto [x, z] : find_strongholds(&gen.generator(), 128)) hits.push_back({row.name, {}, {}, x, z, 0});
            continue;
        }
        int32_t block = 16;
        if (row.kind == 0) {
            // The library's own grid of the version; the catalogue's size where the type does not exist.
            StructurePlacement p;
            int32_t region = lookupStructurePlacement(row.structureType, mcVersion, &p) && p.regionSize > 0
                                 ? p.regionSize
                                 : row.regionSize;
            // Rows that are not kind 0 keep the 16-block default grid.
            block = 16 * region;
        }
        // One extra region on each side, so structures of neighbouring regions are included too:
        // x0 = 0, x1 = 512 with 512-block regions gives rx0 = -1 and rx1 = 2.
        const int32_t rx0 = saturate(int64_t(floor_div(x0, block)) - 1), rz0 = saturate(int64_t(floor_div(z0, block)) - 1);
        const int32_t rx1 = saturate(int64_t(floor_div(x1, block)) + 1), rz1 = saturate(int64_t(floor_div(z1, block)) + 1);
        const int64_t count = (int64_t(rx1) - rx0 + 1) * (int64_t(rz1) - rz0 + 1);
        // A row that would walk too many regions is skipped entirely, not cut short.
        if (rx1 < rx0 || rz1 < rz0 || count > kMaxPlacementRegions) continue;
        const std::vector<int32_t> found = find_structures(&gen.generator(), end_noise, row.structureType, rx0, rz0, rx1, rz1);
        // Steps in whole triples; an incomplete trailing triple would be ignored.
        for (size_t i = 0; i + 2 < found.size(); i += 3) {
            StructureHit h{row.name, {}, {}, found[i], found[i + 1], found[i + 2]};
            if (auto style = structure_variant_style(h.name, h.flags)) {
                h.variantTag = style->first;
                h.variantColor = style->second;
            }
            hits.push_back(std::move(h));
        }
    }
    return hits;
}

std::vector<StructureHit> scan_structure_region(uint64_t seed, int32_t mcVersion, int32_t dimension,
                                                int32_t worldFlags, int32_t x0, int32_t z0, int32_t x1, int32_t z1,
                                                const std::vector<std::string>& names) {
    const GeneratorRef gen = structure_generator(seed, mcVersion, dimension, worldFlags);
    // An unknown version gives no generator, so the scan answers nothing.
    if (!gen) return {};
    return scan_structure_region(*gen, x0, z0, x1, z1, names);
}

namespace {

// The variant tag and colour are not stored; they are derived again from the flags when the hits
// are read back.
std::vector<CachedHit> to_cached(const std::vector<StructureHit>& hits) {
    std::vector<CachedHit> out;
    out.reserve(hits.size());
    for (const StructureHit& h : hits) out.push_back({h.name, h.x, h.z, h.flags});
    return out;
}

// The file's hits; a missing or unreadable file is scanned again and, while `writes` (when
// given) has room, rewritten (counting it down).
std::vector<CachedHit> cached_or_scanned(const fs::path& file, const std::function<std::vector<StructureHit>()>& scan,
                                         int64_t* writes = nullptr) {
    // A readable cached file wins, and its hits are used exactly as stored.
    if (auto hits = read_structure_cache_file(file)) return *hits;
    std::vector<CachedHit> hits = to_cached(scan());
    // Without a counter every miss is written. With one, writes stop once it reaches 0, but the
    // scanned hits are still returned. A failed write does not use up the budget.
    if (!writes || *writes > 0) {
        if (write_structure_cache_file(file, hits) && writes) --*writes;
    }
    return hits;
}

}  // namespace

std::optional<std::string> structure_search_error(int32_t mcVersion, int32_t bx0, int32_t bz0, int32_t bx1,
                                                  int32_t bz1) {
    if (mcVersion < 1 || mcVersion > kMaxVersion) {
        return "mcVersion " + std::to_string(mcVersion) + " is not a version the generator knows";
    }
    // The walk: one region of margin on every side of the regions the rectangle meets.
    const int64_t nx = int64_t(bx1 >> 9) - (bx0 >> 9) + 3, nz = int64_t(bz1 >> 9) - (bz0 >> 9) + 3;
    // A reversed rectangle (nx or nz not positive) is not an error here; the job's loops then run
    // zero times.
    if (nx <= 0 || nz <= 0 || nx * nz <= kMaxStructureSearchRegions) return std::nullopt;
    return "the rectangle spans " + std::to_string(nx) + " x " + std::to_string(nz) +
           " structure cache regions of 512 blocks, more than the cap of " +
           std::to_string(kMaxStructureSearchRegions) + " regions per search";
}

uint64_t structure_search_cost_bytes(int32_t bx0, int32_t bz0, int32_t bx1, int32_t bz1) {
    const int64_t nx = int64_t(bx1 >> 9) - (bx0 >> 9) + 3, nz = int64_t(bz1 >> 9) - (bz0 >> 9) + 3;
    if (nx <= 0 || nz <= 0) return 0;
    // Capped before multiplying, so the product with the per-region cost cannot overflow.
    if (nx * nz > int64_t(kMaxStructureSearchBytes / kStructureSearchBytesPerRegion)) return kMaxStructureSearchBytes;
    return uint64_t(nx * nz) * kStructureSearchBytesPerRegion;
}

std::vector<StructureHit> find_all_structures_job(const fs::path& root, uint64_t seed, int32_t mcVersion,
                                                  int32_t dimension, int32_t worldFlags, int32_t bx0, int32_t bz0,
                                                  int32_t bx1, int32_t bz1, const std::vector<std::string>& enabled,
                                                  const StructureSearchCancel& cancelled,
                                                  int64_t max_region_writes) {
    // Any condition structure_search_error reports gives the empty list.
    if (structure_search_error(mcVersion, bx0, bz0, bx1, bz1)) return {};
    // The cancel callback is optional; an empty one never stops the search.
    auto stop = [&] { return cancelled && cancelled(); };
    if (stop()) return {};
    const fs::path folder = structure_cache_folder(root, seed, mcVersion, dimension, worldFlags);
    std::vector<StructureHit> result;
    // Deduplicates on name and position across the strongholds file and all region files, keeping
    // the flags seen first.
    std::set<std::tuple<std::string, int32_t, int32_t>> seen;
    auto take = [&](const CachedHit& c) {
        if (!seen.insert({c.t, c.x, c.z}).second) return;
        StructureHit h{c.t, {}, {}, c.x, c.z, c.f};
        if (auto style = structure_variant_style(h.name, h.flags)) {
            h.variantTag = style->first;
            h.variantColor = style->second;
        }
        result.push_back(std::move(h));
    };
    auto is_enabled = [&](const std::string& name) {
        return std::find(enabled.begin(), enabled.end(), name) != enabled.end();
    };

    if (is_enabled("stronghold")) {
        // One strongholds file per cache folder; the rectangle is ignored and no region-write
        // budget is used.
        const auto hits = cached_or_scanned(folder / "strongholds.json.gz", [&] {
            return scan_structure_region(seed, mcVersion, dimension, worldFlags, 0, 0, 0, 0, {"stronghold"});
        });
        for (const CachedHit& c : hits) take(c);
    }

    std::vector<std::string> names;
    for (const StructureCatalogueRow& row : structure_catalogue())
        if (row.dimension == dimension && row.kind != 2) names.emplace_back(row.name);
    const int32_t rx0 = (bx0 >> 9) - 1, rx1 = (bx1 >> 9) + 1, rz0 = (bz0 >> 9) - 1, rz1 = (bz1 >> 9) + 1;
    int64_t writes = max_region_writes;
    for (int64_t rx = rx0; rx <= rx1; rx++) {
        for (int64_t rz = rz0; rz <= rz1; rz++) {
            // Checked before each region; a cancelled search answers nothing rather than a partial
            // list.
            if (stop()) return {};
            const fs::path file = folder / structure_region_file_name(int32_t(rx), int32_t(rz));
            const auto hits = cached_or_scanned(file, [&] {
                // Region rx covers blocks rx * 512 to rx * 512 + 512; the scan adds its own margin
                // of placement regions around that.
                const int32_t x0 = saturate(rx * 512), z0 = saturate(rz * 512);
                return scan_structure_region(seed, mcVersion, dimension, worldFlags, x0, z0, saturate(rx * 512 + 512),
                                             saturate(rz * 512 + 512), names);
            }, &writes);
            for (const CachedHit& c : hits)
                if (is_enabled(c.t)) take(c);
        }
    }
    return result;
}

int32_t structure_dimension_number(const std::string& dimension) { return generator_dimension_code(dimension); }


int32_t* bridgeFindStructures(int32_t slot, int32_t type, int32_t rx0, int32_t rz0, int32_t rx1, int32_t rz1) {
    const BiomeGenerator* g = bridgeSlotGenerator(slot);
    if (!g) return nullptr;
    const uint32_t n = uint32_t(rx1 - rx0 + 1) * uint32_t(rz1 - rz0 + 1);
    if (n == 0 || n > uint32_t(kMaxPlacementRegions)) return nullptr;
    const SurfaceHeightNoise* endNoise = type == ST_END_CITY ? bridgeEndSurfaceNoise(slot) : nullptr;
    std::vector<int32_t> found = find_structures(g, endNoise, type, rx0, rz0, rx1, rz1);
    // Sized for a count plus one triple per region, the most results the walk can yield.
    int32_t* buf = static_cast<int32_t*>(std::malloc((size_t(n) * 3 + 1) * sizeof(int32_t)));
    if (!buf) return nullptr;
    // The header counts triples, not integers.
    buf[0] = int32_t(found.size() / 3);
    std::copy(found.begin(), found.end(), buf + 1);
    return buf;
}

// out must have room for 2 * max integers; the search stops after max strongholds.
int32_t bridgeStrongholds(int32_t slot, int32_t max, int32_t* out) {
    const BiomeGenerator* g = bridgeSlotGenerator(slot);
    if (!g || max <= 0) return 0;
    const auto found = find_strongholds(g, max);
    for (size_t i = 0; i < found.size(); i++) {
        out[2 * i] = found[i].first;
        out[2 * i + 1] = found[i].second;
    }
    return int32_t(found.size());
}

}  // namespace qm
