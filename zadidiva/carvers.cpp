/*
 * Replays cave and canyon carving for one target chunk. It scans the 17 x 17 chunks around the
 * target, decides from a seeded LCG which of them start a carver, walks each start's tunnel, and
 * records the blocks its ellipsoids clear inside the target chunk. The init functions fill a
 * config of sampling rules and ranges for each carver type and version; the carve functions take
 * that config, a 17 x 17 biome grid and an output list. A bitmask in Target ensures each block is
 * appended once per call. The order of random draws fixes the result, so no draw may be added,
 * dropped or moved.
 */
#include "zadidiva/carvers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "zadidiva/biomes.h"
#include "zadidiva/block_range.h"

namespace {

// Scales a 24-bit draw to [0, 1). Any 24-bit value converts to float exactly, so draw24 loses
// nothing.
constexpr float kInv24 = 0x1.0p-24f;
constexpr float kYawStep = 3.7450704e-7f;  // nearest float to 2 pi / 2^24

float draw24(LcgRandom* r) { return float(lcgNextBits(r, 24)); }

// The carve band of a target chunk and its one-bit-per-block mask.
struct Band {
    // The band covers y from minY to minY + height - 1, and its mask needs height * 256 bits.
    int32_t minY, height;
};

// State of the target chunk, shared by every walk in one carve call. failed latches once the
// output list refuses an append.
struct Target {
    int32_t cx, cz;
    Band band;
    uint8_t* mask;
    Pos3List* out;
    bool failed;
};

// Floors toward negative infinity, so -0.5 gives -1 where an int cast would give 0. Ellipsoid
// bounds that fall below zero depend on this.
int32_t floorInt(double v) { return int32_t(std::floor(v)); }

void carveBlock(Target& t, int32_t lx, int32_t y, int32_t lz) {
    // Bits are ordered by y, then z, then x. With minY -64, y = -60, lz = 2 and lx = 3, the bit is
    // 4*256 + 32 + 3 = 1059, which is byte 132, bit 3. Callers keep lx and lz in 0..15 and y
    // inside the band.
    int32_t bit = (y - t.band.minY) * 256 + lz * 16 + lx;
    uint8_t m = uint8_t(1u << (bit & 7));
    if (t.mask[bit >> 3] & m) return;
    t.mask[bit >> 3] |= m;
    Pos3 p{t.cx * 16 + lx, y, t.cz * 16 + lz};
    // After a failed append, the mask still records blocks but no further positions are appended.
    if (!t.failed && !appendPos3List(t.out, &p)) t.failed = true;
}

}  // namespace

// Draws two longs, a and b, from the seed and mixes them with the sign-extended chunk coordinates
// using wrapping 64-bit arithmetic. Chunk (0, 0) gives back the seed unchanged.
uint64_t carverChunkSeed(uint64_t seed, int32_t chunkX, int32_t chunkZ) {
    LcgRandom r = lcgSetSeed(seed);
    uint64_t a = uint64_t(lcgNextLong(&r));
    uint64_t b = uint64_t(lcgNextLong(&r));
    return (uint64_t(int64_t(chunkX)) * a) ^ (uint64_t(int64_t(chunkZ)) * b) ^ seed;
}

// A nested draw that favours lower heights: b lies in [extra, extra + s] and the result in [min,
// min + b). With min 20, max 67 and extra 8, s = 39, so b is 8..47 and the height is 20..66. When
// s is negative, nothing is drawn.
int32_t oldCarverHeight(LcgRandom* r, int32_t min, int32_t max, int32_t extra) {
    int32_t s = max - (min + extra);
    if (s < 0) return min;
    int32_t b = extra + lcgNextInt(r, s + 1);
    return min + lcgNextInt(r, b);
}

// The range is inclusive, so -56..180 draws nextInt(237). When max is below min, the answer is min
// and nothing is drawn.
int32_t uniformHeight(LcgRandom* r, int32_t min, int32_t max, int32_t) {
    if (max < min) return min;
    return min + lcgNextInt(r, max - min + 1);
}

// One 24-bit draw mapped to [min, max). The fourth argument is ignored so that every rule shares
// one signature.
float uniformFloat(LcgRandom* r, float min, float max, float) {
    float a = draw24(r);
    return ((max - min) * kInv24) * a + min;
}

// Consumes no draw. The old configs store their fixed value in min and -1 in max.
float constantFloat(LcgRandom*, float min, float, float) { return min; }

// Adds two scaled uniforms, giving a trapezoid between min and max with a flat middle. The canyon
// values (min 0, max 6, plateau 2) give g = 2 and h = 4, so the result is h times the first draw
// plus g times the second, each scaled to [0, 1).
float trapezoidFloat(LcgRandom* r, float min, float max, float plateau) {
    float range = max - min;
    float g = (range - plateau) * 0.5f;
    float h = range - g;
    float a = draw24(r);
    float b = draw24(r);
    return (g * b + h * a) * kInv24 + min;
}

// The base width (2a + b) / 2^24 lies in [0, 3). One time in ten, two more draws scale it by 1 +
// 3cd/2^48, up to four times larger. The nextInt(10) draw always happens, between the base draws
// and the bonus draws.
float caveThickness(LcgRandom* r) {
    float a = draw24(r);
    float b = draw24(r);
    float w = (2.0f * a + b) * kInv24;
    if (lcgNextInt(r, 10) == 0) {
        float c = draw24(r);
        float d = draw24(r);
        w = w + ((c * (3.0f * 0x1.0p-48f)) * d) * w;
    }
    return w;
}

// (2a + b) / 2^23 lies in [0, 6), with no bonus draw.
float netherCaveThickness(LcgRandom* r) {
    float a = draw24(r);
    float b = draw24(r);
    return (2.0f * a + b) * 0x1.0p-23f;
}

// Answers 1 when the normalised point lies at or below the floor level, or on or outside the unit
// sphere. The two unnamed arguments are ignored.
int32_t isOutsideCaveEllipsoid(double dx, double dy, double dz, double, double, const double* floorLevel) {
    if (dy <= *floorLevel) return 1;
    return dz * dz + dx * dx + dy * dy >= 1.0 ? 1 : 0;
}

const char* canyonCarverName(int32_t type) {
    static const char* const names[] = {"canyon", "underwater_canyon"};
    // Indexed by type; answers null for a type outside the table.
    return type >= 0 && type < kCanyonCarverTypes ? names[type] : nullptr;
}

const char* caveCarverName(int32_t type) {
    static const char* const names[] = {"cave", "cave_extra_underground", "ocean_cave", "underwater_cave",
                                        "nether_cave"};
    return type >= 0 && type < kCaveCarverTypes ? names[type] : nullptr;
}

// Zeroes the config, fills the values shared by both canyon types, then applies the per-type
// changes. The answer says whether the carver runs in this version, and the config is filled even
// when it answers 0. An unsupported type prints to stderr and leaves the config zeroed.
int32_t initCanyonCarverConfig(int32_t type, int32_t version, CanyonCarverConfig* c) {
    std::memset(c, 0, sizeof *c);
    if (type != CANYON_CARVER && type != UNDERWATER_CANYON_CARVER) {
        std::fprintf(stderr, "ERR initCanyonCarverConfig: unsupported canyon carver type %d\n", type);
        return 0;
    }
    c->dimension = 0;
    c->range = 4;
    c->yScale = 3.0f;
    c->pitchRule = uniformFloat;
    c->pitchMin = -0.125f;
    c->pitchMax = 0.125f;
    c->thicknessRule = trapezoidFloat;
    c->thicknessMin = 0.0f;
    c->thicknessMax = 6.0f;
    c->thicknessPlateau = 2.0f;
    c->widthSmoothness = 3;
    c->horizontalRule = uniformFloat;
    c->horizontalMin = 0.75f;
    c->horizontalMax = 1.0f;
    c->verticalDefaultFactor = 1.0f;
    c->verticalCentreFactor = 0.0f;
    c->distanceRule = uniformFloat;
    c->distanceMin = 0.75f;
    c->distanceMax = 1.0f;
    c->probability = 0.02f;
    c->heightRule = oldCarverHeight;
    c->heightMin = 20;
    c->heightMax = 67;
    c->heightExtra = 8;
    if (type == CANYON_CARVER) {
        c->salt = 1;
        if (version <= 20) {
            // Without a distance rule, canyon lengths come from span - nextInt(span / 4).
            c->distanceRule = nullptr;
            c->distanceMin = c->distanceMax = -1.0f;
        } else if (version >= 22) {
            c->probability = 0.01f;
            c->salt = 2;
            c->heightRule = uniformHeight;
            c->heightMin = 10;
            c->heightMax = 67;
            c->heightExtra = -1;
        }
        return version >= 16 ? 1 : 0;
    }
    // Underwater canyons keep salt 0 and run only in versions 16..21.
    c->salt = 0;
    return version >= 16 && version <= 21 ? 1 : 0;
}

int32_t initCaveCarverConfig(int32_t type, int32_t version, int32_t biome, CaveCarverConfig* c) {
    std::memset(c, 0, sizeof *c);
    if (type < 0 || type >= kCaveCarverTypes) {
        std::fprintf(stderr, "ERR initCaveCarverConfig: unsupported cave carver type %d\n", type);
        return 0;
    }
    // The extra underground carver always uses the modern uniform rules; the plain cave carver
    // uses them only from version 22.
    const bool modern = (type == CAVE_CARVER && version >= 22) || type == CAVE_EXTRA_UNDERGROUND_CARVER;
    c->dimension = type == NETHER_CAVE_CARVER ? -1 : 0;
    c->range = 4;
    c->bound = type == NETHER_CAVE_CARVER ? 10 : 15;
    c->thicknessRule = type == NETHER_CAVE_CARVER ? netherCaveThickness : caveThickness;
    // tunnelYScale stretches main nether tunnels vertically, but forked branches always use 1.0
    // (see carveTunnel).
    c->tunnelYScale = type == NETHER_CAVE_CARVER ? 5.0 : 1.0;
    if (modern) {
        c->heightRule = uniformHeight;
        c->heightMin = -56;
        c->heightMax = type == CAVE_CARVER ? 180 : 47;
        c->heightExtra = -1;
        c->roomYScaleRule = uniformFloat, c->roomYScaleMin = 0.1f, c->roomYScaleMax = 0.9f;
        c->horizontalRule = uniformFloat, c->horizontalMin = 0.7f, c->horizontalMax = 1.4f;
        c->verticalRule = uniformFloat, c->verticalMin = 0.8f, c->verticalMax = 1.3f;
        c->floorRule = uniformFloat, c->floorMin = -1.0f, c->floorMax = -0.4f;
    } else {
        if (type == NETHER_CAVE_CARVER) {
            c->heightRule = uniformHeight;
            c->heightMin = 0;
            c->heightMax = 126;
            c->heightExtra = -1;
        } else {
            c->heightRule = oldCarverHeight;
            c->heightMin = 0;
            c->heightMax = 127;
            c->heightExtra = 8;
        }
        // Constant rules keep their fixed value in min; the -1 in max is never read.
        c->roomYScaleRule = constantFloat, c->roomYScaleMin = 0.5f, c->roomYScaleMax = -1.0f;
        c->horizontalRule = constantFloat, c->horizontalMin = 1.0f, c->horizontalMax = -1.0f;
        c->verticalRule = constantFloat, c->verticalMin = 1.0f, c->verticalMax = -1.0f;
        c->floorRule = constantFloat, c->floorMin = -0.7f, c->floorMax = -1.0f;
    }
    const float oneIn15 = 1.0f / 15.0f, oneIn7 = 1.0f / 7.0f;
    switch (type) {
        case CAVE_CARVER:
            c->salt = 0;
            // Before version 22, caves start less often under id 10 (frozen_ocean in biomes.h) and
            // deep oceans: 1 in 15 rather than 1 in 7.
            if (version >= 22) c->probability = 0.15f;
            else c->probability = (biome == 10 || isDeepOceanBiome(biome)) ? oneIn15 : oneIn7;
            return version >= 16 ? 1 : 0;
        case CAVE_EXTRA_UNDERGROUND_CARVER:
            c->salt = 1;
            c->probability = 0.07f;
            return version >= 22 ? 1 : 0;
        case OCEAN_CAVE_CARVER:
            c->salt = 1;
            c->probability = oneIn15;
            return version == 20 || version == 21 ? 1 : 0;
        case UNDERWATER_CAVE_CARVER:
            c->salt = 1;
            c->probability = oneIn15;
            return version >= 16 && version <= 21 ? 1 : 0;
        // The nether cave type lands here, with salt 0 and probability 0.2.
        default:
            c->salt = 0;
            c->probability = 0.2f;
            return version >= 16 ? 1 : 0;
    }
}

// A plain canyon runs in any biome; an underwater canyon runs only in ocean biomes.
int32_t isViableCanyonBiome(int32_t type, int32_t biome) {
    if (type == CANYON_CARVER) return 1;
    if (type == UNDERWATER_CANYON_CARVER) return isOceanBiome(biome) ? 1 : 0;
    std::fprintf(stderr, "ERR isViableCanyonBiome: unsupported canyon carver type %d\n", type);
    return 0;
}

int32_t isViableCaveBiome(int32_t type, int32_t biome) {
    switch (type) {
        case CAVE_CARVER:
        case CAVE_EXTRA_UNDERGROUND_CARVER:
        case NETHER_CAVE_CARVER: return 1;
        case OCEAN_CAVE_CARVER: return isOceanBiome(biome) ? 1 : 0;
        // Underwater caves need a deep ocean or id 10.
        case UNDERWATER_CAVE_CARVER: return (isDeepOceanBiome(biome) || biome == 10) ? 1 : 0;
        default:
            std::fprintf(stderr, "ERR isViableCaveBiome: unsupported cave carver type %d\n", type);
            return 0;
    }
}

int32_t isCanyonStartChunk(uint64_t worldSeed, int32_t chunkX, int32_t chunkZ, const CanyonCarverConfig* c,
                           LcgRandom* out) {
    *out = lcgSetSeed(carverChunkSeed(worldSeed + uint64_t(int64_t(c->salt)), chunkX, chunkZ));
    return lcgNextFloat(out) <= c->probability ? 1 : 0;
}

int32_t isCaveStartChunk(uint64_t worldSeed, int32_t chunkX, int32_t chunkZ, const CaveCarverConfig* c,
                         LcgRandom* out) {
    *out = lcgSetSeed(carverChunkSeed(worldSeed + uint64_t(int64_t(c->salt)), chunkX, chunkZ));
    return lcgNextFloat(out) <= c->probability ? 1 : 0;
}

// ---- canyons ----

namespace {

// Carves the part of one canyon ellipsoid that lies inside the target chunk. Local x and z bounds
// start one block below the floored low edge and are clamped to 0..15; bx 32, x 40.3 and hr 3 give
// lx 4..11. Levels run from upper down to lower + 1, never below minY + 2 or above minY + height -
// 1.
void carveCanyonEllipsoid(Target& t, const float* factor, double x, double y, double z, double hr, double vr) {
    const int32_t bx = t.cx * 16, bz = t.cz * 16;
    int32_t xlo = std::max(floorInt(x - hr) - bx - 1, 0);
    int32_t xhi = std::min(floorInt(x + hr) - bx, 15);
    int32_t zlo = std::max(floorInt(z - hr) - bz - 1, 0);
    int32_t zhi = std::min(floorInt(z + hr) - bz, 15);
    if (xlo > xhi || zlo > zhi) return;
    const int32_t bottom = t.band.minY + 1, top = t.band.minY + t.band.height - 1;
    int32_t lower = std::max(bottom, floorInt(y - vr) - 1);
    int32_t upper = std::min(floorInt(y + vr) + 1, top);
    const double invH = 1.0 / hr, invV = 1.0 / vr;
    for (int32_t lx = xlo; lx <= xhi; lx++) {
        double ex = (double(bx + lx) + (0.5 - x)) * invH;
        for (int32_t lz = zlo; lz <= zhi; lz++) {
            double ez = (double(bz + lz) + (0.5 - z)) * invH;
            double h2 = ez * ez + ex * ex;
            if (h2 >= 1.0 || upper <= lower) continue;
            for (int32_t yy = upper; yy > lower; yy--) {
                double ey = (double(yy) + (-0.5 - y)) * invV;
                // Block centres sit 0.5 above the integer coordinate horizontally and 0.5 below it
                // vertically. The level's width factor scales the horizontal term, and the
                // vertical term is divided by 6.
                if (double(factor[yy - t.band.minY - 1]) * h2 + ey * ey * 0.16666666666666666 < 1.0)
                    carveBlock(t, lx, yy, lz);
            }
        }
    }
}

}  // namespace

int32_t carveCanyonsInChunk(uint64_t worldSeed, int32_t version, int32_t chunkX, int32_t chunkZ,
                            const CanyonCarverConfig* cfg, int32_t type, const int32_t* biomeGrid, Pos3List* out) {
    // Tunnels start up to 8 chunks away; all of those chunks must lie in the working range.
    if (!zdChunksInRange(chunkX, 8) || !zdChunksInRange(chunkZ, 8)) return -1;
    // Sized for the tallest band (384 levels, 12288 bytes); only the first height * 256 / 8 bytes
    // are cleared and used.
    uint8_t mask[384 * 256 / 8];
    // Holds the squared width factor for each level of the band, indexed by y - minY - 1, redrawn
    // for every start.
    float factor[384];
    Target t{chunkX, chunkZ, version >= 22 ? Band{-64, 384} : Band{0, 256}, mask, out, false};
    std::memset(mask, 0, size_t(t.band.height) * 256 / 8);
    // range 4 gives span 112, so lengths from the fallback formula are 112 - nextInt(28), that is
    // 85..112.
    const int32_t span = (2 * cfg->range - 1) * 16;
    const uint64_t salted = worldSeed + uint64_t(int64_t(cfg->salt));
    const double centreX = chunkX * 16 + 8, centreZ = chunkZ * 16 + 8;

    for (int32_t sx = chunkX - 8; sx <= chunkX + 8; sx++) {
        for (int32_t sz = chunkZ - 8; sz <= chunkZ + 8; sz++) {
            // biomeGrid is 17 x 17, stored row by z: start chunk (sx, sz) reads row sz - chunkZ +
            // 8 and column sx - chunkX + 8, so the target chunk itself is entry 144.
            if (!isViableCanyonBiome(type, biomeGrid[(sz - chunkZ + 8) * 17 + (sx - chunkX + 8)])) continue;
            LcgRandom r = lcgSetSeed(carverChunkSeed(salted, sx, sz));
            if (!(lcgNextFloat(&r) <= cfg->probability)) continue;

            // The draw order for a start is x offset, height, z offset, yaw, pitch, thickness,
            // length, then the walk seed.
            double x = double(sx * 16 + lcgNextInt(&r, 16));
            double y = double(cfg->heightRule(&r, cfg->heightMin, cfg->heightMax, cfg->heightExtra));
            double z = double(sz * 16 + lcgNextInt(&r, 16));
            float yaw = draw24(&r) * kYawStep;
            float pitch = cfg->pitchRule(&r, cfg->pitchMin, cfg->pitchMax, 0.0f);
            float thickness = cfg->thicknessRule(&r, cfg->thicknessMin, cfg->thicknessMax, cfg->thicknessPlateau);
            int32_t length;
            if (version <= 20 || !cfg->distanceRule) {
                length = span - lcgNextInt(&r, span / 4);
            } else {
                length = int32_t(cfg->distanceRule(&r, cfg->distanceMin, cfg->distanceMax, 0.0f) * float(span));
            }
            // The walk runs on its own generator, seeded from one long, so its draws never advance
            // r.
            LcgRandom cr = lcgSetSeed(uint64_t(lcgNextLong(&r)));

            float w = 0.0f;
            // The width is redrawn at level 0 and afterwards with chance 1 in widthSmoothness, as
            // w = 1 + ab/2^48 in [1, 2). These draws happen for every level, even when length is 0
            // or less.
            for (int32_t i = 0; i < t.band.height; i++) {
                if (i == 0 || lcgNextInt(&cr, cfg->widthSmoothness) == 0) {
                    float a = draw24(&cr);
                    float b = draw24(&cr);
                    w = (a * 0x1.0p-48f) * b + 1.0f;
                }
                factor[i] = w * w;
            }
            if (length <= 0) continue;

            // g and f are the pitch and yaw velocities. s is sin(pi * j / length), which is 0 at
            // the first step, so the first ellipsoids have radius 1.5.
            float g = 0.0f, f = 0.0f;
            double s = 0.0;
            const float inv = 1.0f / float(length);
            const float piStep = inv * 3.1415927f;
            const float reachF = thickness + 18.0f;
            const double reach = double(reachF) * double(reachF);
            for (int32_t j = 0; j < length; j++) {
                // Every step draws hf, v and six velocity values before deciding whether to carve,
                // so skipped steps advance the stream exactly as carving steps do.
                float hf = cfg->horizontalRule(&cr, cfg->horizontalMin, cfg->horizontalMax, 0.0f);
                float sp = std::sin(pitch), cp = std::cos(pitch);
                double sy = std::sin(double(yaw)), cy = std::cos(double(yaw));
                y += sp;
                x += cy * cp;
                z += cp * sy;
                float v = draw24(&cr);
                float g1 = draw24(&cr), g2 = draw24(&cr), g3 = draw24(&cr);
                float f1 = draw24(&cr), f2 = draw24(&cr), f3 = draw24(&cr);
                // One step in four carves nothing, but its position and direction still advance.
                if (lcgNextInt(&cr, 4) != 0) {
                    double dx = x - centreX, dz = z - centreZ;
                    double left = double(length - j);
                    // Once horizontal distance squared minus remaining steps squared exceeds
                    // (thickness + 18)^2, the whole walk ends, not just this step.
                    if (dx * dx + dz * dz - left * left > reach) break;
                    double radius = s * double(thickness) + 1.5;
                    double hr = double(hf) * radius;
                    // Only ellipsoids within 2 * hr + 16 of the chunk centre on both axes are
                    // carved.
                    if (std::fabs(dx) <= 2.0 * hr + 16.0 && std::fabs(dz) <= 2.0 * hr + 16.0) {
                        // tt runs from 0 at both ends of the walk to 1 at its middle. With centre
                        // factor 0 and default factor 1, as both canyon configs set them, gv stays
                        // 1.
                        float ab = std::fabs(0.5f - float(j) * inv);
                        float tt = float(1.0 - 2.0 * double(ab));
                        float gv = tt * cfg->verticalCentreFactor + cfg->verticalDefaultFactor;
                        // rv lies in [0.75, 1), and vr multiplies it by the radius and by yScale
                        // 3.
                        float rv = v * 1.4901161e-8f + 0.75f;
                        double vr = (double(gv) * double(rv)) * (radius * double(cfg->yScale));
                        carveCanyonEllipsoid(t, factor, x, y, z, hr, vr);
                    }
                }
                // Direction changes take effect from the next step, and the final step skips them.
                // For example, length 100 with j = 49 sets s = sin(pi / 2) = 1, so step 50 has
                // radius thickness + 1.5.
                if (j + 1 < length) {
                    pitch = g * 0.05f + pitch * 0.7f;
                    yaw = f * 0.05f + yaw;
                    g = g * 0.8f + (g1 - g2) * 0x1.0p-47f * g3;
                    f = f * 0.5f + (f1 - f2) * 0x1.0p-46f * f3;
                    s = std::sin(double(float(j + 1) * piStep));
                }
            }
        }
    }
    return t.failed ? 0 : 1;
}

// ---- caves ----

namespace {

// Shared by the room and every tunnel of one cave start, forks included. floorLevel cuts a flat
// floor, while hm and vm scale the horizontal and vertical radii.
struct CaveWalk {
    Target* t;
    double floorLevel;
    float hm, vm;
};

void carveCaveEllipsoid(CaveWalk& c, double x, double y, double z, double hr, double vr) {
    Target& t = *c.t;
    const int32_t bx = t.cx * 16, bz = t.cz * 16;
    // Rejects ellipsoids farther than 2 * hr + 16 from the chunk centre before computing bounds;
    // the bounds then match the canyon ones.
    if (std::fabs(x - double(bx + 8)) > 2.0 * hr + 16.0 || std::fabs(z - double(bz + 8)) > 2.0 * hr + 16.0) return;
    int32_t xlo = std::max(floorInt(x - hr) - bx - 1, 0);
    int32_t xhi = std::min(floorInt(x + hr) - bx, 15);
    int32_t zlo = std::max(floorInt(z - hr) - bz - 1, 0);
    int32_t zhi = std::min(floorInt(z + hr) - bz, 15);
    if (xlo > xhi || zlo > zhi) return;
    int32_t lower = std::max(t.band.minY + 1, floorInt(y - vr) - 1);
    int32_t upper = std::min(t.band.minY + t.band.height - 1, floorInt(y + vr) + 1);
    const double invH = 1.0 / hr, invV = 1.0 / vr;
    for (int32_t lx = xlo; lx <= xhi; lx++) {
        double ex = (double(bx + lx) + (0.5 - x)) * invH;
        for (int32_t lz = zlo; lz <= zhi; lz++) {
            double ez = (double(bz + lz) + (0.5 - z)) * invH;
            double h2 = ez * ez + ex * ex;
            if (h2 >= 1.0 || upper <= lower) continue;
            for (int32_t yy = upper; yy > lower; yy--) {
                double ey = (double(yy) + (-0.5 - y)) * invV;
                // Blocks at or below floorLevel in normalised y stay uncarved, which gives caves a
                // flat floor.
                if (ey <= c.floorLevel || ey * ey + h2 >= 1.0) continue;
                carveBlock(t, lx, yy, lz);
            }
        }
    }
}

void carveTunnel(CaveWalk& c, uint64_t tunnelSeed, double x, double y, double z, float thickness, float yaw,
                 float pitch, int32_t start, int32_t length, double yScale) {
    Target& t = *c.t;
    LcgRandom r = lcgSetSeed(tunnelSeed);
    // The fork step lies in [length / 4, length / 4 + length / 2). Pitch damping is 0.92 one time
    // in six, otherwise 0.7.
    const int32_t fork = lcgNextInt(&r, length / 2) + length / 4;
    const float pitchFactor = lcgNextInt(&r, 6) == 0 ? 0.92f : 0.7f;
    float g = 0.0f, f = 0.0f;
    const bool forks = thickness > 1.0f;
    const float q = 3.1415927f / float(length);
    const double centreX = t.cx * 16 + 8, centreZ = t.cz * 16 + 8;
    // Unlike canyons, the position moves first and the direction updates right after, using the
    // velocities from the previous step.
    for (int32_t i = start; i < length; i++) {
        float cp = std::cos(pitch);
        double sy = std::sin(double(yaw)), cy = std::cos(double(yaw)), sp = std::sin(double(pitch));
        x += cy * cp;
        y += sp;
        z += cp * sy;
        pitch = pitch * pitchFactor + g * 0.1f;
        yaw = yaw + f * 0.1f;
        float g1 = draw24(&r), g2 = draw24(&r), g3 = draw24(&r);
        float f1 = draw24(&r), f2 = draw24(&r), f3 = draw24(&r);
        // A tunnel thicker than 1 splits at the fork step into two branches, each turned a right
        // angle to one side with a third of the pitch, and then ends. Branch thickness lies in
        // [0.5, 1), so branches never fork again and the recursion is one level deep.
        if (i == fork && forks) {
            uint64_t s1 = uint64_t(lcgNextLong(&r));
            float t1 = (lcgNextFloat(&r) + 1.0f) * 0.5f;
            carveTunnel(c, s1, x, y, z, t1, yaw - 1.5707964f, pitch * 0.33333334f, i, length, 1.0);
            uint64_t s2 = uint64_t(lcgNextLong(&r));
            float t2 = (lcgNextFloat(&r) + 1.0f) * 0.5f;
            carveTunnel(c, s2, x, y, z, t2, yaw + 1.5707964f, pitch * 0.33333334f, i, length, 1.0);
            return;
        }
        if (lcgNextInt(&r, 4) != 0) {
            double dx = x - centreX, dz = z - centreZ;
            double left = double(length - i);
            float reachF = thickness + 18.0f;
            // Returning here ends only this tunnel; the caller's remaining tunnels still run.
            if (dz * dz + dx * dx - left * left > double(reachF) * double(reachF)) return;
            double radius = std::sin(double(float(i) * q)) * double(thickness) + 1.5;
            carveCaveEllipsoid(c, x, y, z, radius * double(c.hm), (yScale * double(c.vm)) * radius);
            // Stops as soon as an append has failed; carveCavesInChunk then answers 0.
            if (t.failed) return;
        }
        g = g * 0.9f + (g1 - g2) * 0x1.0p-47f * g3;
        f = f * 0.75f + (f1 - f2) * 0x1.0p-46f * f3;
    }
}

}  // namespace

int32_t carveCavesInChunk(uint64_t worldSeed, int32_t version, int32_t chunkX, int32_t chunkZ,
                          const CaveCarverConfig* cfg, int32_t type, const int32_t* biomeGrid, Pos3List* out) {
    // Tunnels start up to 8 chunks away; all of those chunks must lie in the working range.
    if (!zdChunksInRange(chunkX, 8) || !zdChunksInRange(chunkZ, 8)) return -1;
    uint8_t mask[384 * 256 / 8];
    // The nether band is y 0..127. Other dimensions use -64..319 from version 22, and 0..255
    // before that.
    Band band = cfg->dimension == -1 ? Band{0, 128} : version >= 22 ? Band{-64, 384} : Band{0, 256};
    Target t{chunkX, chunkZ, band, mask, out, false};
    std::memset(mask, 0, size_t(band.height) * 256 / 8);
    const int32_t span = (2 * cfg->range - 1) * 16;
    const uint64_t salted = worldSeed + uint64_t(int64_t(cfg->salt));

    for (int32_t sx = chunkX - 8; sx <= chunkX + 8; sx++) {
        for (int32_t sz = chunkZ - 8; sz <= chunkZ + 8; sz++) {
            if (!isViableCaveBiome(type, biomeGrid[(sz - chunkZ + 8) * 17 + (sx - chunkX + 8)])) continue;
            LcgRandom r = lcgSetSeed(carverChunkSeed(salted, sx, sz));
            if (!(lcgNextFloat(&r) <= cfg->probability)) continue;
            // A triply nested draw skewed toward few caves. With bound 15 the count is 0..14, and
            // a count of 0 starts nothing.
            int32_t count = lcgNextInt(&r, lcgNextInt(&r, lcgNextInt(&r, cfg->bound) + 1) + 1);
            for (int32_t k = 0; k < count; k++) {
                double x = double(sx * 16 + lcgNextInt(&r, 16));
                double y = double(cfg->heightRule(&r, cfg->heightMin, cfg->heightMax, cfg->heightExtra));
                double z = double(sz * 16 + lcgNextInt(&r, 16));
                // Each start gets a fresh walk. The old configs' constant rules give hm 1, vm 1
                // and floor -0.7 without drawing.
                CaveWalk walk{&t, 0.0, 0.0f, 0.0f};
                walk.hm = cfg->horizontalRule(&r, cfg->horizontalMin, cfg->horizontalMax, 0.0f);
                walk.vm = cfg->verticalRule(&r, cfg->verticalMin, cfg->verticalMax, 0.0f);
                walk.floorLevel = double(cfg->floorRule(&r, cfg->floorMin, cfg->floorMax, 0.0f));
                int32_t tunnels = 1;
                // One start in four opens with a room of radius [2.5, 8.5), centred one block
                // further along x, with vertical radius ry times that. Such a start then carves
                // 1..4 tunnels instead of 1.
                if (lcgNextInt(&r, 4) == 0) {
                    float ry = cfg->roomYScaleRule(&r, cfg->roomYScaleMin, cfg->roomYScaleMax, 0.0f);
                    float rf = draw24(&r) * 3.5762787e-7f + 1.0f;
                    double radius = double(rf) + 1.5;
                    if (version < 22) {
                        // Versions before 22 consume two more 24-bit draws here; dropping them
                        // would shift every later draw of this start.
                        lcgNextBits(&r, 24);
                        lcgNextBits(&r, 24);
                    }
                    carveCaveEllipsoid(walk, x + 1.0, y, z, radius, double(ry) * radius);
                    tunnels = 1 + lcgNextInt(&r, 4);
                }
                for (int32_t n = 0; n < tunnels; n++) {
                    float yaw = draw24(&r) * kYawStep;
                    // Pitch lies in [-0.125, 0.125). The thickness is drawn from its rule before
                    // the length and the seed.
                    float pitch = (draw24(&r) * kInv24 - 0.5f) * 0.25f;
                    float thickness = cfg->thicknessRule(&r);
                    int32_t length = span - lcgNextInt(&r, span / 4);
                    uint64_t seed = uint64_t(lcgNextLong(&r));
                    carveTunnel(walk, seed, x, y, z, thickness, yaw, pitch, 0, length, cfg->tunnelYScale);
                }
                // Stops all further starts once an append has failed.
                if (t.failed) return 0;
            }
        }
    }
    return t.failed ? 0 : 1;
}
