/*
 * Places strongholds on rings around the origin. startStrongholdSearch draws the first angle and
 * distance into a caller-owned record, and each advanceStrongholdSearch moves the current slot
 * onto a matching biome, then draws the next slot. The biome search goes over the cells of a
 * square. Chooser keeps one matching cell at random, by one of two counting rules picked by
 * version, and the draws come from the random the caller passes.
 */
#include "strongholds.h"

#include <cmath>
#include <cstdlib>

#include "biomes.h"
#include "block_range.h"
#include "generator.h"

namespace {

constexpr double kRingTwoPi = 6.283185307179586;

// Ids up to 127 read bit (id mod 64) of base; ids 128 to 191 read bit id-128 of modified. Negative
// ids and ids of 192 or more never match.
bool matches(int32_t id, uint64_t base, uint64_t modified) {
    if (id < 0) return false;
    if (id <= 127) return (base >> (id & 63)) & 1;
    if (id < 192) return (modified >> (id & 63)) & 1;
    return false;
}

int32_t nearest(double v) { return int32_t(std::llround(v)); }

// Turns an angle and a distance in chunks into the middle block of the nearest chunk. Example:
// angle 0 at distance 100 gives x 1608 and z 8.
BlockPos2 approximate(double angle, double distance) {
    return BlockPos2{nearest(std::cos(angle) * distance) * 16 + 8, nearest(std::sin(angle) * distance) * 16 + 8};
}

// Shared by both searches: the chosen cell among the matching ones.
struct Chooser {
    int32_t version;
    LcgRandom* random;
    int32_t taken = 0, seen = 0;
    bool found = false;
    int32_t x = 0, z = 0;

    // Below version 16, the first match is kept and each later one replaces it with chance
    // 1/(taken+1), where taken counts only kept matches. From 16 on, seen counts every match and
    // the n-th replaces the kept one with chance 1/n.
    void offer(int32_t cellX, int32_t cellZ) {
        bool take;
        if (version < 16) {
            take = taken == 0 || lcgNextInt(random, taken + 1) == 0;
            if (take) taken++;
        } else {
            seen++;
            take = seen == 1 || lcgNextInt(random, seen) == 0;
        }
        if (take) {
            found = true;
            x = cellX * 4;
            z = cellZ * 4;
        }
    }
    int32_t count() const { return version < 16 ? taken : seen; }
};

uint64_t search(const BiomeGenerator* g, int32_t x, int32_t y, int32_t z, int32_t radius, uint64_t base,
                uint64_t modified, LcgRandom* random, int32_t* matchCount) {
    // A circle reaching past the working block range finds nothing rather than wrapping.
    if (!zdBlockInRange(int64_t(x) - radius) || !zdBlockInRange(int64_t(x) + radius) ||
        !zdBlockInRange(int64_t(z) - radius) || !zdBlockInRange(int64_t(z) + radius)) {
        if (matchCount) *matchCount = 0;
        return packBlockPos2(x, z);
    }
    Chooser ch{g->version, random};
    // Below version 22, one biome fill at scale 4 covers the square and is read row by row (i%w is
    // the cell x, i/w the cell z). From 22 on, each cell is sampled from the climate, z outer and
    // x inner. Example: radius 112 around x=0 gives cells -28 to 28, which is 57 per row.
    if (g->version < 22) {
        const int32_t x0 = (x - radius) >> 2, z0 = (z - radius) >> 2;
        const int32_t w = ((x + radius) >> 2) - x0 + 1, h = ((z + radius) >> 2) - z0 + 1;
        ScaledRange r{4, x0, z0, w, h, y, 1};
        int32_t* buf = newBiomeBuffer(g, &r);
        if (buf && fillBiomeRange(g, buf, &r) == 0) {
            for (int64_t i = 0; i < int64_t(w) * h; i++)
                if (matches(buf[i], base, modified)) ch.offer(x0 + int32_t(i % w), z0 + int32_t(i / w));
        }
        // The buffer is freed on every path; when the fill fails, nothing is offered, so there is
        // no match.
        std::free(buf);
    } else {
        const int32_t r = radius >> 2;
        uint64_t hint = 0;
        for (int32_t cz = (z >> 2) - r; cz <= (z >> 2) + r; cz++)
            for (int32_t cx = (x >> 2) - r; cx <= (x >> 2) + r; cx++)
                if (matches(sampleClimate(&g->climate, nullptr, cx, y, cz, &hint, 0), base, modified))
                    ch.offer(cx, cz);
    }
    if (matchCount) *matchCount = ch.count();
    return ch.found ? packBlockPos2(ch.x, ch.z) : packBlockPos2(x, z);
}

}  // namespace

// Skips ids 64 to 127, biomes outside the overworld and oceans, then applies each version's
// exceptions by id.
void strongholdBiomeMasks(int32_t v, uint64_t* base, uint64_t* modified) {
    *base = 0;
    *modified = 0;
    for (int32_t id = 0; id < 192; id++) {
        if (id >= 64 && id < 128) continue;
        if (!biomeInOverworld(v, id) || isOceanBiome(id)) continue;
        bool ok = true;
        switch (id) {
            case plains: case mushroom_fields: case taiga_hills: ok = v >= 10; break;
            case swamp: ok = v < 10; break;
            case mushroom_field_shore: ok = v >= 16; break;
            case stone_shore: ok = v < 22; break;
            case bamboo_jungle: case bamboo_jungle_hills: ok = v < 19 || v > 21; break;
            case cherry_grove: ok = v >= 31; break;
            case river: case frozen_river: case beach: case snowy_beach: case swamp_hills: case deep_dark:
            case mangrove_swamp: case dappled_forest: ok = false; break;
        }
        if (!ok) continue;
        if (id < 64)
            *base |= 1ULL << id;
        else
            *modified |= 1ULL << (id - 128);
    }
}

uint64_t startStrongholdSearch(StrongholdSearch* s, int32_t version, uint64_t seed) {
    LcgRandom r = lcgSetSeed(seed);
    const double angle = lcgNextDouble(&r) * kRingTwoPi;
    const double d = lcgNextDouble(&r);
    // Distances are in chunks. Below version 12 the distance runs from 40 to 72; otherwise from 88
    // to 168. The first ring holds 3.
    const double distance = version < 12 ? (d + 1.25) * 32.0 : (d - 0.5) * 80.0 + 128.0;
    const BlockPos2 next = approximate(angle, distance);
    if (s) {
        *s = StrongholdSearch{};
        s->nextApproximate = next;
        s->ringSize = 3;
        s->angle = angle;
        s->distance = distance;
        s->random = r;
        s->version = version;
    }
    return packBlockPos2(next.x, next.z);
}

uint64_t searchStrongholdBiome(const BiomeGenerator* g, int32_t x, int32_t z, uint64_t base, uint64_t modified,
                               LcgRandom* random) {
    return search(g, x, 0, z, 112, base, modified, random, nullptr);
}

uint64_t searchBiomeInRadius(const BiomeGenerator* g, int32_t x, int32_t y, int32_t z, int32_t radius,
                             uint64_t base, uint64_t modified, LcgRandom* random, int32_t* matchCount) {
    if (g->version >= 22 && (radius >> 2) < 0) {
        if (matchCount) *matchCount = 0;
        return packBlockPos2(x, z);
    }
    return search(g, x, y, z, radius, base, modified, random, matchCount);
}

int32_t advanceStrongholdSearch(StrongholdSearch* s, const BiomeGenerator* g) {
    const int32_t v = s->version;
    if (v <= 1) return 0;
    uint64_t base, modified;
    strongholdBiomeMasks(v, &base, &modified);
    BlockPos2 found = s->nextApproximate;
    // From version 24 the biome search draws from its own random, seeded by one long of the ring
    // random, so the search's draws never shift the ring sequence. That long is drawn even when g
    // is null.
    if (v >= 24) {
        LcgRandom own = lcgSetSeed(uint64_t(lcgNextLong(&s->random)));
        if (g) found = unpackBlockPos2(searchStrongholdBiome(g, found.x, found.z, base, modified, &own));
    } else if (g) {
        found = unpackBlockPos2(searchStrongholdBiome(g, found.x, found.z, base, modified, &s->random));
    }
    s->position = BlockPos2{(found.x & ~15) + 4, (found.z & ~15) + 4};
    const int32_t indexBefore = s->index;
    s->ringIndex++;
    s->angle += kRingTwoPi / s->ringSize;
    // On a full ring, the size grows by 2*size/(ringNumber+1), capped at the strongholds left,
    // giving sizes 3, 6, 10, 15. The next ring also starts turned by a random angle.
    if (s->ringIndex == s->ringSize) {
        s->ringNumber++;
        s->ringIndex = 0;
        s->ringSize += (2 * s->ringSize) / (s->ringNumber + 1);
        if (s->ringSize > 128 - indexBefore) s->ringSize = 128 - indexBefore;
        s->angle += lcgNextDouble(&s->random) * kRingTwoPi;
    }
    const double d = lcgNextDouble(&s->random);
    // Each ring adds 192 chunks to the distance.
    s->distance = v < 12 ? (d + 1.25) * 32.0 : (d - 0.5) * 80.0 + (128.0 + 192.0 * s->ringNumber);
    s->nextApproximate = approximate(s->angle, s->distance);
    s->index++;
    // Answers the total, 3 or 128, minus the strongholds found before this one.
    return (v < 12 ? 3 : 128) - indexBefore;
}
