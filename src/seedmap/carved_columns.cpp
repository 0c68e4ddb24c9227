/*
 * Counts, per block column over a rectangle of chunks, the blocks the library's cave and canyon
 * carvers remove and the ore vein blocks it places. Both functions check the rectangle with
 * area_chunks and allocate a zeroed flat answer with new_grid. They then fill each chunk's run of
 * counts, row by row. The carver pass first samples one biome per chunk centre with an 8-chunk
 * margin and gives each chunk a 17 x 17 window of those biomes.
 */
#include "seedmap/carved_columns.h"

#include <new>

#include "zadidiva/block_range.h"
#include "zadidiva/carvers.h"
#include "zadidiva/generator.h"
#include "zadidiva/ore_veins.h"

namespace qm {

namespace {

// The chunk counts of a rectangle, or 0 when it is empty, reversed or too large, or when a chunk
// within `margin` chunks of it lies outside the library's working block range.
int64_t area_chunks(int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1, int64_t margin, int64_t& w, int64_t& h) {
    // Widths are counted in 64 bits so that spans near the int32 extremes are measured before the
    // cap, not wrapped; cx0 = 3, cx1 = 5 gives w = 3.
    w = int64_t(cx1) - int64_t(cx0) + 1;
    h = int64_t(cz1) - int64_t(cz0) + 1;
    if (w <= 0 || h <= 0 || w * h > kMaxAreaChunks) return 0;
    if (!zdChunksInRange(cx0, margin) || !zdChunksInRange(cx1, margin) || !zdChunksInRange(cz0, margin) ||
        !zdChunksInRange(cz1, margin))
        return 0;
    return w * h;
}

std::optional<std::vector<int32_t>> new_grid(int64_t w, int64_t h, int64_t per_chunk) {
    try {
        // The two header entries come first, then per_chunk zeroed counts per chunk; a 3 x 2
        // rectangle at 256 per chunk takes 2 + 6 * 256 = 1538 ints. A failed allocation answers
        // none instead of throwing.
        std::vector<int32_t> out(size_t(2 + w * h * per_chunk), 0);
        out[0] = int32_t(w);
        out[1] = int32_t(h);
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// Frees the library's position list on every return, including the early ones inside the chunk
// loop.
struct ListGuard {
    Pos3List list{nullptr, 0, 0};
    ~ListGuard() { freePos3List(&list); }
};

}  // namespace

std::optional<std::vector<int32_t>> carved_columns(const BiomeGenerator& g, int32_t cx0, int32_t cz0, int32_t cx1,
                                                   int32_t cz1, const CancelCheck& cancelled) {
    int64_t w, h;
    // Carvers reach 8 chunks beyond the rectangle.
    if (!area_chunks(cx0, cz0, cx1, cz1, 8, w, h) || (cancelled && cancelled())) return std::nullopt;
    auto grid = new_grid(w, h, 256);
    if (!grid) return std::nullopt;
    ListGuard guard;
    if (!createPos3List(&guard.list, 1024)) return std::nullopt;
    const uint64_t seed = uint64_t(g.seed);
    bool anyCarver = false;
    // This pass only asks whether any carver exists for this version and dimension, so the cave
    // config gets biome -1. When there is none, the zero grid is answered and no biomes are
    // sampled.
    for (int32_t t = 0; t < kCanyonCarverTypes; t++) {
        CanyonCarverConfig cfg;
        anyCarver |= initCanyonCarverConfig(t, g.version, &cfg) && cfg.dimension == g.dimension;
    }
    for (int32_t t = 0; t < kCaveCarverTypes; t++) {
        CaveCarverConfig cfg;
        anyCarver |= initCaveCarverConfig(t, g.version, -1, &cfg) && cfg.dimension == g.dimension;
    }
    if (!anyCarver) return grid;
    // The biome at the centre of every chunk within 8 chunks of the rectangle,
    // sampled once and windowed per chunk.
    const int64_t bw = w + 16, bh = h + 16;
    std::vector<int32_t> centres;
    try {
        centres.resize(size_t(bw * bh));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    for (int64_t j = 0; j < bh; j++) {
        if (cancelled && cancelled()) return std::nullopt;
        for (int64_t i = 0; i < bw; i++)
            centres[size_t(j * bw + i)] = sampleBiomeAt(&g, 4, int32_t(((cx0 - 8 + i) * 16 + 8) >> 2), 15,
                                                        int32_t(((cz0 - 8 + j) * 16 + 8) >> 2));
    }
    int32_t biomes[17 * 17];
    for (int64_t r = 0; r < h; r++) {
        for (int64_t c = 0; c < w; c++) {
            if (cancelled && cancelled()) return std::nullopt;
            const int32_t cx = int32_t(cx0 + c), cz = int32_t(cz0 + r);
            int32_t* counts = grid->data() + 2 + 256 * (r * w + c);
            // Window rows r..r+16 and columns c..c+16 are chunks cz-8..cz+8 and cx-8..cx+8, so
            // biomes[8 * 17 + 8] is this chunk's own biome.
            for (int j = 0; j <= 16; j++)
                for (int i = 0; i <= 16; i++) biomes[j * 17 + i] = centres[size_t((r + j) * bw + c + i)];
            // Keeps only listed positions inside this chunk's 16 x 16 columns, so each chunk's
            // counts sum over all of its carvers.
            auto count = [&]() {
                for (int32_t k = 0; k < guard.list.count; k++) {
                    int32_t lx = guard.list.buffer[k].x - cx * 16, lz = guard.list.buffer[k].z - cz * 16;
                    if (lx >= 0 && lx < 16 && lz >= 0 && lz < 16) counts[lz * 16 + lx]++;
                }
            };
            for (int32_t t = 0; t < kCanyonCarverTypes; t++) {
                CanyonCarverConfig cfg;
                if (!initCanyonCarverConfig(t, g.version, &cfg) || cfg.dimension != g.dimension) continue;
                guard.list.count = 0;
                // Any result other than 1 drops the whole request rather than leaving a partial
                // grid.
                if (carveCanyonsInChunk(seed, g.version, cx, cz, &cfg, t, biomes, &guard.list) != 1)
                    return std::nullopt;
                count();
            }
            for (int32_t t = 0; t < kCaveCarverTypes; t++) {
                CaveCarverConfig cfg;
                // The plain cave's chance before 1.18 depends on the chunk's own biome.
                if (!initCaveCarverConfig(t, g.version, biomes[8 * 17 + 8], &cfg) || cfg.dimension != g.dimension)
                    continue;
                guard.list.count = 0;
                if (carveCavesInChunk(seed, g.version, cx, cz, &cfg, t, biomes, &guard.list) != 1)
                    return std::nullopt;
                count();
            }
        }
    }
    return grid;
}

std::optional<std::vector<int32_t>> ore_vein_columns(const BiomeGenerator& g, int32_t cx0, int32_t cz0, int32_t cx1,
                                                     int32_t cz1, const CancelCheck& cancelled) {
    int64_t w, h;
    if (!area_chunks(cx0, cz0, cx1, cz1, 0, w, h) || (cancelled && cancelled())) return std::nullopt;
    auto grid = new_grid(w, h, 512);
    if (!grid) return std::nullopt;
    OreVeinParameters params;
    // When the version has no vein noise, the zero grid is answered, not none.
    if (!initOreVeinNoise(&params, uint64_t(g.seed), g.version)) return grid;
    for (int64_t r = 0; r < h; r++) {
        for (int64_t c = 0; c < w; c++) {
            if (cancelled && cancelled()) return std::nullopt;
            const int32_t cx = int32_t(cx0 + c), cz = int32_t(cz0 + r);
            int32_t* out = grid->data() + 2 + 512 * (r * w + c);
            for (int32_t lz = 0; lz < 16; lz++)
                for (int32_t lx = 0; lx < 16; lx++) {
                    OreVeinColumn col = oreVeinColumnAt(cx * 16 + lx, cz * 16 + lz, &params);
                    // Two entries per column, upper then lower, so column (lx, lz) starts at (lz *
                    // 16 + lx) * 2.
                    out[(lz * 16 + lx) * 2] = col.upperCount;
                    out[(lz * 16 + lx) * 2 + 1] = col.lowerCount;
                }
        }
    }
    return grid;
}

}  // namespace qm
