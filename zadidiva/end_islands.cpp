/*
 * Decides which small End islands a chunk holds by replaying the placement draws of three version
 * ranges. endIslandsInChunk seeds from the population seed of the chunk's corner block plus the
 * placement salt, then draws the chance, one or two spots and their radii. The shape helpers only
 * advance the random past the first island's shaping draws, so the second island's draws line up.
 * Versions up to 20 test one in rarity with an integer draw, version 21 tests a float chance with
 * the LCG, and later versions test the same float chance with xoroshiro.
 */
#include "end_islands.h"

#include "rng.h"
#include "structure_placement.h"

namespace {

// The shape draws of an island: they move the random past the island's layers.
void lcgShapeDraws(LcgRandom* r, int32_t radius) {
    // Each loop subtracts 0.5 plus a draw of 0 or 1, so a radius of 4 takes between 3 and 7 draws.
    float f = float(radius);
    while (f > 0.5f) f = float(double(f) - 0.5 - lcgNextInt(r, 2));
}

// The same draw loop on the xoroshiro random.
void xShapeDraws(XoroshiroRandom* r, int32_t radius) {
    float f = float(radius);
    while (f > 0.5f) f = float(double(f) - 0.5 - xNextIntJava(r, 2));
}

}  // namespace

int32_t endIslandsInChunk(EndIslandSpot spots[2], int32_t version, int64_t seed, int32_t chunkX, int32_t chunkZ) {
    StructurePlacement p;
    if (!lookupStructurePlacement(ST_END_ISLAND, version, &p)) return 0;
    // Multiplying as unsigned wraps instead of overflowing a signed int for far chunks.
    const int32_t bx = int32_t(uint32_t(chunkX) * 16u), bz = int32_t(uint32_t(chunkZ) * 16u);
    uint64_t s = populationSeed(version, seed, bx, bz) + uint64_t(int64_t(p.salt));
    // In this range rarity is a count: one chunk in rarity passes.
    if (version <= 20) {
        LcgRandom r = lcgSetSeed(s);
        if (lcgNextInt(&r, int32_t(p.rarity)) != 0) return 0;
        spots[0].x = bx + lcgNextInt(&r, 16);
        spots[0].y = 55 + lcgNextInt(&r, 16);
        spots[0].z = bz + lcgNextInt(&r, 16);
        if (lcgNextInt(&r, 4) != 0) {
            spots[0].radius = lcgNextInt(&r, 3) + 4;
            return 1;
        }
        // Here the second spot is drawn before the first radius, and the y draw comes between x
        // and z.
        spots[1].x = bx + lcgNextInt(&r, 16);
        spots[1].y = 55 + lcgNextInt(&r, 16);
        spots[1].z = bz + lcgNextInt(&r, 16);
        spots[0].radius = lcgNextInt(&r, 3) + 4;
        lcgShapeDraws(&r, spots[0].radius);
        spots[1].radius = lcgNextInt(&r, 3) + 4;
        return 2;
    }
    if (version == 21) {
        LcgRandom r = lcgSetSeed(s);
        // From version 21 rarity is a probability compared with a float draw.
        if (!(lcgNextFloat(&r) < p.rarity)) return 0;
        bool two = lcgNextFloat(&r) < 0.25f;
        spots[0].x = bx + lcgNextInt(&r, 16);
        spots[0].z = bz + lcgNextInt(&r, 16);
        spots[0].y = 55 + lcgNextInt(&r, 16);
        spots[0].radius = lcgNextInt(&r, 3) + 4;
        // In version 21 the shape draws come even for a lone island, before the count is checked;
        // the xoroshiro route makes them only when there are two.
        lcgShapeDraws(&r, spots[0].radius);
        if (!two) return 1;
        spots[1].x = bx + lcgNextInt(&r, 16);
        spots[1].z = bz + lcgNextInt(&r, 16);
        spots[1].y = 55 + lcgNextInt(&r, 16);
        spots[1].radius = lcgNextInt(&r, 3) + 4;
        return 2;
    }
    XoroshiroRandom x = xoroshiroFromSeed(s);
    if (!(xNextFloat(&x) < p.rarity)) return 0;
    bool two = xNextIntJava(&x, 4) == 3;
    spots[0].x = bx + xNextIntJava(&x, 16);
    spots[0].z = bz + xNextIntJava(&x, 16);
    spots[0].y = 55 + xNextIntJava(&x, 16);
    spots[0].radius = xNextIntJava(&x, 3) + 4;
    if (!two) return 1;
    xShapeDraws(&x, spots[0].radius);
    spots[1].x = bx + xNextIntJava(&x, 16);
    spots[1].z = bz + xNextIntJava(&x, 16);
    spots[1].y = 55 + xNextIntJava(&x, 16);
    spots[1].radius = xNextIntJava(&x, 3) + 4;
    return 2;
}
