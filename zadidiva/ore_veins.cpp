#include "zadidiva/ore_veins.h"

#include <cmath>
#include <cstdio>
#include <climits>

#include "zadidiva/rng.h"

namespace {

struct VeinNoiseKey {
    uint64_t k1, k2;
    int firstOctave;
};

constexpr VeinNoiseKey kKeys[4] = {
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
        XoroshiroRandom r{o1 ^ kKeys[i].k1, o2 ^ kKeys[i].k2};
        used += xDualOctaveInit(noises[i], &r, p->lattices + used, amplitudes, kKeys[i].firstOctave, 1, 8 - used);
    }
    return 1;
}

namespace {

// Every test before the positional draws only rules a block out, so they run
// cheapest and most selective first: the toggle with the kind's band and edge
// ramp, then one ridge noise, then the other. The three noises come from the
// caller (per block, or from column samplers that give the same values).
template <class Toggle, class RidgeA, class RidgeB>
inline int32_t veinBlock(int32_t x, int32_t y, int32_t z, const OreVeinParameters* p, Toggle&& toggle, RidgeA&& ridgeA,
                         RidgeB&& ridgeB) {
    if (y < -60 || y > 50 || (y > -8 && y < 0)) return -1;
    double t = toggle(y * 1.5);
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
    const double y4 = double(int32_t(uint32_t(y) * 4u));
    const double a = ridgeA(y4);
    if (std::fabs(a) >= 0.07999999821186066) return -1;
    const double b = ridgeB(y4);
    if (std::fabs(b) >= 0.07999999821186066) return -1;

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

}  // namespace

int32_t oreVeinBlockAt(int32_t x, int32_t y, int32_t z, const OreVeinParameters* p) {
    const double x4 = double(int32_t(uint32_t(x) * 4u)), z4 = double(int32_t(uint32_t(z) * 4u));
    return veinBlock(
        x, y, z, p, [&](double ty) { return sampleDualOctave(&p->veinToggle, x * 1.5, ty, z * 1.5); },
        [&](double y4) { return sampleDualOctave(&p->veinRidgeA, x4, y4, z4); },
        [&](double y4) { return sampleDualOctave(&p->veinRidgeB, x4, y4, z4); });
}

// A column reads each noise through a column sampler: the same values as
// oreVeinBlockAt, with the work that depends on x and z done once.
OreVeinColumn oreVeinColumnAt(int32_t x, int32_t z, const OreVeinParameters* p) {
    OreVeinColumn c{0, INT32_MIN, INT32_MIN, 0, INT32_MIN, INT32_MIN};
    const double x4 = double(int32_t(uint32_t(x) * 4u)), z4 = double(int32_t(uint32_t(z) * 4u));
    DualOctaveColumn toggle, ridgeA, ridgeB;
    dualOctaveColumnInit(&toggle, &p->veinToggle, x * 1.5, z * 1.5);
    dualOctaveColumnInit(&ridgeA, &p->veinRidgeA, x4, z4);
    dualOctaveColumnInit(&ridgeB, &p->veinRidgeB, x4, z4);
    auto t = [&](double ty) { return sampleDualOctaveColumn(&toggle, ty); };
    auto a = [&](double y4) { return sampleDualOctaveColumn(&ridgeA, y4); };
    auto b = [&](double y4) { return sampleDualOctaveColumn(&ridgeB, y4); };
    for (int32_t y = -60; y <= 50; y++) {
        if (veinBlock(x, y, z, p, t, a, b) < 0) continue;
        if (y >= 0) {
            if (c.upperCount++ == 0) c.upperMin = y;
            c.upperMax = y;
        } else {
            if (c.lowerCount++ == 0) c.lowerMin = y;
            c.lowerMax = y;
        }
    }
    return c;
}
