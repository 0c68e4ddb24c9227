#include "end_islands.h"

#include "rng.h"

namespace {

inline int64_t xNextLongJava(XoroshiroRandom* x) {
    int32_t h = int32_t(uint32_t(xNextLong(x) >> 32));
    int32_t l = int32_t(uint32_t(xNextLong(x) >> 32));
    return int64_t((uint64_t(int64_t(h)) << 32) + uint64_t(int64_t(l)));
}

inline int32_t xNextIntJava(XoroshiroRandom* x, int32_t bound) {
    int32_t v = int32_t(xNextLong(x) >> 33);
    if ((bound & (bound - 1)) == 0) return int32_t((int64_t(bound) * v) >> 31);
    int32_t r = v % bound;
    while (int32_t(uint32_t(v) - uint32_t(r) + uint32_t(bound - 1)) < 0) {
        v = int32_t(xNextLong(x) >> 33);
        r = v % bound;
    }
    return r;
}

inline float xNextFloat(XoroshiroRandom* x) { return float(xNextLong(x) >> 40) * 0x1.0p-24f; }

// The shape draws of an island: they move the random past the island's layers.
void lcgShapeDraws(LcgRandom* r, int32_t radius) {
    float f = float(radius);
    while (f > 0.5f) f = float(double(f) - 0.5 - lcgNextInt(r, 2));
}

void xShapeDraws(XoroshiroRandom* r, int32_t radius) {
    float f = float(radius);
    while (f > 0.5f) f = float(double(f) - 0.5 - xNextIntJava(r, 2));
}

}  // namespace

uint64_t populationSeed(int32_t version, int64_t worldSeed, int32_t blockX, int32_t blockZ) {
    uint64_t a, b;
    if (version <= 21) {
        LcgRandom r = lcgSetSeed(uint64_t(worldSeed));
        int64_t sa = lcgNextLong(&r), sb = lcgNextLong(&r);
        if (version <= 15) {
            sa = (sa / 2) * 2 + 1;
            sb = (sb / 2) * 2 + 1;
        } else {
            sa |= 1;
            sb |= 1;
        }
        a = uint64_t(sa);
        b = uint64_t(sb);
    } else {
        XoroshiroRandom x = xoroshiroFromSeed(uint64_t(worldSeed));
        a = uint64_t(xNextLongJava(&x)) | 1;
        b = uint64_t(xNextLongJava(&x)) | 1;
    }
    return uint64_t(worldSeed) ^ (uint64_t(int64_t(blockX)) * a + uint64_t(int64_t(blockZ)) * b);
}

int32_t endIslandsInChunk(EndIslandSpot spots[2], int32_t version, int64_t seed, int32_t chunkX, int32_t chunkZ) {
    if (version < 16) return 0;
    const int32_t bx = int32_t(uint32_t(chunkX) * 16u), bz = int32_t(uint32_t(chunkZ) * 16u);
    uint64_t s = populationSeed(version, seed, bx, bz);  // the placement salt is 0
    if (version <= 20) {
        LcgRandom r = lcgSetSeed(s);
        if (lcgNextInt(&r, 14) != 0) return 0;
        spots[0].x = bx + lcgNextInt(&r, 16);
        spots[0].y = 55 + lcgNextInt(&r, 16);
        spots[0].z = bz + lcgNextInt(&r, 16);
        if (lcgNextInt(&r, 4) != 0) {
            spots[0].radius = lcgNextInt(&r, 3) + 4;
            return 1;
        }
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
        if (!(lcgNextFloat(&r) < 1.0f / 14.0f)) return 0;
        bool two = lcgNextFloat(&r) < 0.25f;
        spots[0].x = bx + lcgNextInt(&r, 16);
        spots[0].z = bz + lcgNextInt(&r, 16);
        spots[0].y = 55 + lcgNextInt(&r, 16);
        spots[0].radius = lcgNextInt(&r, 3) + 4;
        lcgShapeDraws(&r, spots[0].radius);
        if (!two) return 1;
        spots[1].x = bx + lcgNextInt(&r, 16);
        spots[1].z = bz + lcgNextInt(&r, 16);
        spots[1].y = 55 + lcgNextInt(&r, 16);
        spots[1].radius = lcgNextInt(&r, 3) + 4;
        return 2;
    }
    XoroshiroRandom x = xoroshiroFromSeed(s);
    if (!(xNextFloat(&x) < 1.0f / 14.0f)) return 0;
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
