#include "zadidiva/ore_veins.h"

#include <cmath>
#include <cstdio>
#include <climits>

#include "zadidiva/floor_div.h"
#include "zadidiva/rng.h"

namespace {

struct VeinNoiseKey {
    uint64_t k1, k2;
    int firstOctave;
};

constexpr VeinNoiseKey kVeinKeys[4] = {
    {0x6B86C7820A307171ULL, 0xD87FB0FEFD9C1624ULL, -8},
    {0x4CD8D69B9A841649ULL, 0xCDD63F17BFE8F5EDULL, -7},
    {0x6B26220B31F7C6C9ULL, 0xAE077EDEBF6AAEC1ULL, -7},
    {0x9C4CC6B2FB0BE4BBULL, 0xBD5964705573BB5EULL, -5},
};

int64_t blockPositionSeed(int32_t x, int32_t y, int32_t z) {
    int64_t l = int64_t(int32_t(uint32_t(x) * 3129871u)) ^ int64_t(uint64_t(int64_t(z)) * 116129781ULL) ^ int64_t(y);
    uint64_t u = uint64_t(l);
    u = u * u * 42317861ULL + u * 11ULL;
    return int64_t(u) >> 16;
}

}  // namespace

int32_t initOreVeinNoise(OreVeinParameters* p, uint64_t seed, int32_t version) {
    if (version <= 21) return 0;
    XoroshiroRandom x = xoroshiroFromSeed(seed);
    uint64_t o1 = xNextLong(&x), o2 = xNextLong(&x);
    XoroshiroRandom pos{o1 ^ 0x9B88124DE600116DULL, o2 ^ 0x2AE68055AA4A7761ULL};
    p->positionalLo = xNextLong(&pos);
    p->positionalHi = xNextLong(&pos);
    DualOctaveNoise* noises[4] = {&p->veinToggle, &p->veinRidgeA, &p->veinRidgeB, &p->veinGap};
    const double amplitudes[1] = {1.0};
    int used = 0;
    for (int i = 0; i < 4; i++) {
        if (used >= 8) {
            std::fprintf(stderr, "initOreVeinNoise(): OreVeinParameters is malformed, buffer too small\n");
            return 0;
        }
        XoroshiroRandom r{o1 ^ kVeinKeys[i].k1, o2 ^ kVeinKeys[i].k2};
        used += xDualOctaveInit(noises[i], &r, p->lattices + used, amplitudes, kVeinKeys[i].firstOctave, 1, 8 - used);
    }
    return 1;
}

namespace {

// The game computes the toggle and the two ridge noises only at the corners
// of its noise cells (4 blocks wide, 8 high, the lowest level at y -64) and
// interpolates in between; outside y -60..50 a corner counts as 0. The gap
// noise and the random draws stay per block.
constexpr int32_t kVeinMinY = -60, kVeinMaxY = 50;
constexpr int32_t kCellBaseY = -64, kCellHeight = 8, kCellWidth = 4;
constexpr int32_t kLevels = 15;  // corner levels y -64 .. 48 (+8 for the top corner)

inline double lerp(double t, double a, double b) { return a + t * (b - a); }

// Scales of the three interpolated noises.
constexpr double kToggleScale = 1.5, kRidgeScale = 4.0;

inline bool cornerInRange(int32_t cy) { return cy >= kVeinMinY && cy <= kVeinMaxY; }

// The decision after the toggle value: its band and edge ramp, then the ridge
// test (the ridges come from the caller only when needed), then the per-block
// draws and the gap noise. Every test before the draws only rules a block out.
template <class RidgeA, class RidgeB>
inline int32_t veinDecision(int32_t x, int32_t y, int32_t z, const OreVeinParameters* p, double t, RidgeA&& ridgeA,
                            RidgeB&& ridgeB) {
    const bool copper = t > 0.0;
    const int32_t top = copper ? 50 : -8, bottom = copper ? 0 : -60;
    const int32_t up = top - y, down = y - bottom;
    if (up < 0 || down < 0) return -1;
    const int32_t d = up < down ? up : down;
    const double e = std::fabs(t);
    const double v = d * 0.05;
    double m;
    if (v <= 0.0) m = e - 0.2;
    else if (d > 19) m = e;
    else m = (v - 1.0) * 0.2 + e;
    if (m < 0.4000000059604645) return -1;
    // The ridge test: max(|a|, |b|) below 0.08 as a 32-bit float, a noise that
    // is not a number leaving the decision to the other one.
    if (std::fabs(ridgeA()) >= 0.07999999821186066) return -1;
    if (std::fabs(ridgeB()) >= 0.07999999821186066) return -1;

    XoroshiroRandom r{uint64_t(blockPositionSeed(x, y, z)) ^ p->positionalLo, p->positionalHi};
    if (float(xNextLong(&r) >> 40) > 11744051.0f) return -1;
    double g = sampleDualOctave(&p->veinGap, x, y, z);
    double k = (e - 0.4000000059604645) * 4.999999552965204;
    double c;
    if (k <= 0.0) c = 0.10000000149011612;
    else if (e >= 0.6000000238418579) c = 0.30000001192092896;
    else c = k * 0.20000001043081284 + 0.10000000149011612;
    double f = double(float(xNextLong(&r) >> 40) * 0x1.0p-24f);
    if (!(c > f && g > -0.30000001192092896)) return copper ? 13 : 27;
    if (float(xNextLong(&r) >> 40) < 335544.3125f) return copper ? 22 : 23;
    return copper ? 6 : 16;
}

// Where a block lies in its noise cell: the corner coordinates (64-bit, so
// that the cell past INT32_MAX has a corner) and the fractions towards the
// far corners.
struct CellPlace {
    int64_t x0, z0;
    int32_t y0;
    double fx, fy, fz;
};

inline CellPlace cellPlace(int32_t x, int32_t y, int32_t z) {
    CellPlace c;
    c.x0 = floorDiv(x, kCellWidth) * kCellWidth;
    c.z0 = floorDiv(z, kCellWidth) * kCellWidth;
    c.y0 = int32_t(kCellBaseY + floorDiv(int64_t(y) - kCellBaseY, kCellHeight) * kCellHeight);
    c.fx = double(int64_t(x) - c.x0) / kCellWidth;
    c.fz = double(int64_t(z) - c.z0) / kCellWidth;
    c.fy = double(y - c.y0) / kCellHeight;
    return c;
}

// The trilinear value of one noise at a block, in the game's order: along y
// first, then x, then z. A corner with weight 0 is not sampled (lerp by 0 is
// exact).
double interpolatedAt(const DualOctaveNoise* n, double scale, const CellPlace& c) {
    double zv[2] = {0.0, 0.0};
    for (int dz = 0; dz < 2; dz++) {
        if (dz && c.fz == 0.0) break;
        double xv[2] = {0.0, 0.0};
        for (int dx = 0; dx < 2; dx++) {
            if (dx && c.fx == 0.0) break;
            const double sx = double(c.x0 + dx * kCellWidth) * scale, sz = double(c.z0 + dz * kCellWidth) * scale;
            double yv[2] = {0.0, 0.0};
            for (int dy = 0; dy < 2; dy++) {
                if (dy && c.fy == 0.0) break;
                const int32_t cy = c.y0 + dy * kCellHeight;
                if (cornerInRange(cy)) yv[dy] = sampleDualOctave(n, sx, cy * scale, sz);
            }
            xv[dx] = lerp(c.fy, yv[0], yv[1]);
        }
        zv[dz] = lerp(c.fx, xv[0], xv[1]);
    }
    return lerp(c.fz, zv[0], zv[1]);
}

}  // namespace

int32_t oreVeinBlockAt(int32_t x, int32_t y, int32_t z, const OreVeinParameters* p) {
    if (y < kVeinMinY || y > kVeinMaxY || (y > -8 && y < 0)) return -1;
    const CellPlace c = cellPlace(x, y, z);
    const double t = interpolatedAt(&p->veinToggle, kToggleScale, c);
    return veinDecision(
        x, y, z, p, t, [&] { return interpolatedAt(&p->veinRidgeA, kRidgeScale, c); },
        [&] { return interpolatedAt(&p->veinRidgeB, kRidgeScale, c); });
}

namespace {

// One noise at the corner columns of a column's cell: level values sampled
// on first use through column samplers.
struct CornerLevels {
    DualOctaveColumn columns[2][2];  // [dz][dx]
    double values[2][2][kLevels + 1];
    bool ready[kLevels + 1] = {};
    const DualOctaveNoise* noise;
    double scale;
    int nx, nz;  // corner columns in use along x and z (1 when the fraction is 0)
    bool started = false;

    void start(const DualOctaveNoise* n, double s, const CellPlace& c) {
        noise = n;
        scale = s;
        nx = c.fx == 0.0 ? 1 : 2;
        nz = c.fz == 0.0 ? 1 : 2;
        for (int dz = 0; dz < nz; dz++)
            for (int dx = 0; dx < nx; dx++)
                dualOctaveColumnInit(&columns[dz][dx], n, double(c.x0 + dx * kCellWidth) * s,
                                     double(c.z0 + dz * kCellWidth) * s);
        started = true;
    }
    // The corner values of level l (y = -64 + 8 l) at the used corner columns.
    void level(int l) {
        if (ready[l]) return;
        const int32_t cy = kCellBaseY + l * kCellHeight;
        for (int dz = 0; dz < 2; dz++)
            for (int dx = 0; dx < 2; dx++)
                values[dz][dx][l] = dz < nz && dx < nx && cornerInRange(cy)
                                        ? sampleDualOctaveColumn(&columns[dz][dx], cy * scale)
                                        : 0.0;
        ready[l] = true;
    }
    // The interpolated value at fraction fy between levels l and l + 1.
    double at(int l, double fy, const CellPlace& c) {
        double zv[2] = {0.0, 0.0};
        for (int dz = 0; dz < nz; dz++) {
            double xv[2] = {0.0, 0.0};
            for (int dx = 0; dx < nx; dx++)
                xv[dx] = fy == 0.0 ? values[dz][dx][l] : lerp(fy, values[dz][dx][l], values[dz][dx][l + 1]);
            zv[dz] = lerp(c.fx, xv[0], xv[1]);
        }
        return lerp(c.fz, zv[0], zv[1]);
    }
    // The largest |corner value| of levels l and l + 1: no value in between exceeds it.
    double bound(int l) const {
        double m = 0.0;
        for (int dz = 0; dz < nz; dz++)
            for (int dx = 0; dx < nx; dx++)
                for (int k = l; k <= l + 1; k++) {
                    const double v = std::fabs(values[dz][dx][k]);
                    if (!(v <= m)) m = v;  // a value that is not a number keeps the level
                }
        return m;
    }
};

}  // namespace

// A column reads the corner columns of its cell once per level, and skips
// every level pair whose toggle corners cannot reach a vein.
OreVeinColumn oreVeinColumnAt(int32_t x, int32_t z, const OreVeinParameters* p) {
    OreVeinColumn out{0, INT32_MIN, INT32_MIN, 0, INT32_MIN, INT32_MIN};
    const CellPlace c = cellPlace(x, kVeinMinY, z);
    CornerLevels toggle, ridgeA, ridgeB;
    toggle.start(&p->veinToggle, kToggleScale, c);
    for (int l = 0; l < kLevels - 1; l++) {
        const int32_t yLow = kCellBaseY + l * kCellHeight;
        if (yLow + kCellHeight - 1 < kVeinMinY || yLow > kVeinMaxY) continue;
        toggle.level(l);
        toggle.level(l + 1);
        // The edge ramp needs |t| of at least 0.4; |t| in the cell is at most its largest corner.
        if (toggle.bound(l) < 0.4) continue;
        for (int32_t n = 0; n < kCellHeight; n++) {
            const int32_t y = yLow + n;
            if (y < kVeinMinY || y > kVeinMaxY || (y > -8 && y < 0)) continue;
            const double fy = double(n) / kCellHeight;
            const double t = toggle.at(l, fy, c);
            const int32_t b = veinDecision(
                x, y, z, p, t,
                [&] {
                    if (!ridgeA.started) ridgeA.start(&p->veinRidgeA, kRidgeScale, c);
                    ridgeA.level(l), ridgeA.level(l + 1);
                    return ridgeA.at(l, fy, c);
                },
                [&] {
                    if (!ridgeB.started) ridgeB.start(&p->veinRidgeB, kRidgeScale, c);
                    ridgeB.level(l), ridgeB.level(l + 1);
                    return ridgeB.at(l, fy, c);
                });
            if (b < 0) continue;
            if (y >= 0) {
                if (out.upperCount++ == 0) out.upperMin = y;
                out.upperMax = y;
            } else {
                if (out.lowerCount++ == 0) out.lowerMin = y;
                out.lowerMax = y;
            }
        }
    }
    return out;
}
