/*
 * Builds the depth spline and seeds the six climate noises that choose a biome, then samples them
 * per cell or over an area. setupBiomeNoise fills the spline stack of a BiomeNoise with a tree of
 * nodes and leaves, built bottom-up by the builder functions. It sets neither the noises nor the
 * selector, so setBiomeSeed or setClimateParamSeed must follow before any sampling. Both pack the
 * parameters' lattices into one shared buffer and set the selector. A selector below zero makes
 * the samplers quantise six climate values (x 10000), look them up in the climate tree and settle
 * ties through earlier cells; any other selector makes them return that one parameter.
 */
#include "climate.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <limits>

#include "climate_tree.h"
#include "report.h"
#include "voronoi.h"

namespace {

// Seeding data of one climate parameter: xor masks for the normal and the large variant, their
// first octaves, the first count entries of amplitudes, and how many slots of the shared lattice
// buffer the parameter takes, which latticesFit checks.
struct NoiseKey {
    uint64_t lo, hi, largeLo, largeHi;
    int firstOctave, largeFirstOctave;
    double amplitudes[9];
    int count;
    int lattices;
};

// Order: temperature, humidity, continentalness, erosion, shift, weirdness.
const NoiseKey kKeys[6] = {
    {0x5c7e6b29735f0d7fULL, 0xf7d86f1bbc734988ULL, 0x944b0073edf549dbULL, 0x4ff44347e9d22b96ULL, -10, -12,
     {1.5, 0, 1, 0, 0, 0}, 6, 4},
    {0x81bb4d22e8dc168eULL, 0xf1c8b4bea16303cdULL, 0x71b8ab943dbd5301ULL, 0xbb63ddcf39ff7a2bULL, -8, -10,
     {1, 1, 0, 0, 0, 0}, 6, 4},
    {0x83886c9d0ae3a662ULL, 0xafa638a61b42e8adULL, 0x9a3f51a113fce8dcULL, 0xee2dbd157e5dcdadULL, -9, -11,
     {1, 1, 2, 2, 2, 1, 1, 1, 1}, 9, 18},
    {0xd02491e6058f6fd8ULL, 0x4792512c94c17a80ULL, 0x8c984b1f8702a951ULL, 0xead7b1f92bae535fULL, -9, -11,
     {1, 1, 0, 1, 1}, 5, 8},
    {0x080518cf6af25384ULL, 0x3f3dfb40a54febd5ULL, 0x080518cf6af25384ULL, 0x3f3dfb40a54febd5ULL, -3, -3,
     {1, 1, 1, 0}, 4, 6},
    {0xefc8ef4d36102b34ULL, 0x1beeeb324a0f24eaULL, 0xefc8ef4d36102b34ULL, 0x1beeeb324a0f24eaULL, -7, -7,
     {1, 2, 1, 0, 0, 0}, 6, 6},
};

// Slots in bn->lattices. The six kKeys lattice counts add up to 4 + 4 + 18 + 8 + 6 + 6 = 46, so
// seeding every parameter fills the buffer exactly.
constexpr int kLatticeCapacity = 46;

// The noise state is base xored with the parameter's mask, and its lattices start at slot used.
// The callers add the answer of xDualOctaveInit to used as the number of slots consumed, so the
// parameters are packed one after another.
int seedParameter(BiomeNoise* bn, const XoroshiroRandom& base, int p, bool large, int used, int limit) {
    const NoiseKey& k = kKeys[p];
    XoroshiroRandom state{base.lo ^ (large ? k.largeLo : k.lo), base.hi ^ (large ? k.largeHi : k.hi)};
    return xDualOctaveInit(&bn->climate[p], &state, bn->lattices + used, k.amplitudes,
                           large ? k.largeFirstOctave : k.firstOctave, k.count, limit);
}

int64_t trunc10k(float v) { return int64_t(v * 10000.0f); }

// A positive limit caps the need. For example, used 40 with continentalness (18 slots) and no
// limit needs 58 > 46 and fails.
bool latticesFit(int used, int p, int limit) {
    int need = kKeys[p].lattices;
    if (limit > 0 && limit < need) need = limit;
    return used + need <= kLatticeCapacity;
}

}  // namespace

float foldedWeirdness(float w) { return (0.33333334f - std::fabs(std::fabs(w) - 0.6666667f)) * 3.0f; }

// ---- spline builders ----

namespace {
// Takes the next free node slot. Its count is zero because setupBiomeNoise zeroes the whole stack
// before building.
ClimateSpline* newNode(ClimateSplineStack* ss, int32_t input) {
    ClimateSpline* n = &ss->nodes[ss->nodeCount++];
    n->input = input;
    return n;
}
}  // namespace

// Points go in the order of the calls. getSpline scans locations upward, so each node's locations
// must be added in ascending order. The stack argument is not used.
ClimateSpline* addSplinePoint(ClimateSplineStack*, ClimateSpline* node, float location, const void* child,
                              float derivative) {
    node->location[node->count] = location;
    node->derivative[node->count] = derivative;
    node->child[node->count] = child;
    node->count++;
    return node;
}

// getSpline reads the first int32 of any child and treats a count of 1 as a leaf, so this count is
// what tells a leaf from a node.
const FixedSplineLeaf* fixedSplineLeaf(ClimateSplineStack* ss, float value) {
    FixedSplineLeaf* l = &ss->leaves[ss->leafCount++];
    l->count = 1;
    l->value = value;
    return l;
}

// Five points on folded weirdness, at -1, -0.4, 0, 0.4 and 1, with slopes taken from neighbouring
// differences. For example, q1 = -0.15 and q2 = 0.05 give s1 = 0.1, which minSlope 0.5 then raises
// to 0.5.
ClimateSpline* flatOffsetSpline(ClimateSplineStack* ss, float q1, float q2, float q3, float q4, float q5,
                                float minSlope) {
    ClimateSpline* n = newNode(ss, ZD_SPLINE_FOLDED);
    float s1 = 0.5f * (q2 - q1);
    if (s1 < minSlope) s1 = minSlope;
    const float s2 = 5.0f * (q3 - q2);
    addSplinePoint(ss, n, -1.0f, fixedSplineLeaf(ss, q1), s1);
    addSplinePoint(ss, n, -0.4f, fixedSplineLeaf(ss, q2), s1 < s2 ? s1 : s2);
    addSplinePoint(ss, n, 0.0f, fixedSplineLeaf(ss, q3), s2);
    addSplinePoint(ss, n, 0.4f, fixedSplineLeaf(ss, q4), 2.0f * (q4 - q3));
    addSplinePoint(ss, n, 1.0f, fixedSplineLeaf(ss, q5), 0.7f * (q5 - q4));
    return n;
}

// With x = (c - 1) / 2: c = 1 gives x = 0, f0 = 1 and t = 0, which takes the else branch with lo ≈
// 0.0783, hi = 1 and u ≈ 0.4608.
ClimateSpline* ridgeOffsetSpline(ClimateSplineStack* ss, float c, int extended) {
    ClimateSpline* n = newNode(ss, ZD_SPLINE_FOLDED);
    const float x = (c - 1.0f) * 0.5f;
    const float f0 = 1.0f + x;
    const float t = (-2.17f * x) / f0;
    float lo = 0.07834099f * f0 + x;
    if (lo < -0.2222f) lo = -0.2222f;
    float hi = x + f0;
    if (hi < 0.0f) hi = 0.0f;
    // A t inside (0.52, 2.17) adds a flat shelf of value z between t - 1.18 and t - 1.17. For
    // example, c = 0.1 gives x = -0.45, f0 = 0.55 and t ≈ 1.775, so the shelf sits near 0.595.
    if (0.52f < t && t < 2.17f) {
        float p75 = 0.19354835f * f0 + x;
        if (p75 < -0.2222f) p75 = -0.2222f;
        float p65 = 0.23963131f * f0 + x;
        if (p65 < 0.0f) p65 = 0.0f;
        float z = (0.46082947f * f0) * t + x;
        if (z < 0.0f) z = 0.0f;
        const float slope = (hi - z) / (2.17f - t);
        addSplinePoint(ss, n, -1.0f, fixedSplineLeaf(ss, lo), 4.0f * (p75 - lo));
        addSplinePoint(ss, n, -0.75f, fixedSplineLeaf(ss, p75), 0.0f);
        addSplinePoint(ss, n, -0.65f, fixedSplineLeaf(ss, p65), 0.0f);
        addSplinePoint(ss, n, t - 1.18f, fixedSplineLeaf(ss, z), 0.0f);
        addSplinePoint(ss, n, t - 1.17f, fixedSplineLeaf(ss, z), slope);
        addSplinePoint(ss, n, 1.0f, fixedSplineLeaf(ss, hi), slope);
    } else {
        const float u = (hi - lo) * 0.5f;
        // The extended form lifts the first value to at least 0.2 and adds a middle point at 0
        // holding the mean of lo and hi.
        if (extended) {
            const double first = 0.2 > double(lo) ? 0.2 : double(lo);
            addSplinePoint(ss, n, -1.0f, fixedSplineLeaf(ss, float(first)), 0.0f);
            addSplinePoint(ss, n, 0.0f, fixedSplineLeaf(ss, float(double(lo) + double(hi - lo) * 0.5)), u);
        } else {
            addSplinePoint(ss, n, -1.0f, fixedSplineLeaf(ss, lo), u);
        }
        addSplinePoint(ss, n, 1.0f, fixedSplineLeaf(ss, hi), u);
    }
    return n;
}

// Erosion node that picks ridge splines for low erosion and flat splines above -0.35. r1 and r2
// scale p4 down from 0.6 (with p4 = 1, r1 gets c = 1.5). f3 and f4 take the same arguments but are
// separate nodes. The extended form inserts four points from 0.4 to 0.58 around the middle node m.
ClimateSpline* landOffsetSpline(ClimateSplineStack* ss, float p1, float p2, float p3, float p4, float p5, float p6,
                                int extended) {
    ClimateSpline* r1 = ridgeOffsetSpline(ss, float(0.6000000238418579 + double(p4) * 0.8999999761581421), extended);
    ClimateSpline* r2 = ridgeOffsetSpline(ss, float(0.6000000238418579 + double(p4) * 0.3999999761581421), extended);
    ClimateSpline* r3 = ridgeOffsetSpline(ss, p4, extended);
    const float h = 0.5f * p4;
    ClimateSpline* f1 = flatOffsetSpline(ss, p1 - 0.15f, h, h, h, p4 * 0.6f, 0.5f);
    ClimateSpline* f2 = flatOffsetSpline(ss, p1, p5 * p4, p2 * p4, h, p4 * 0.6f, 0.5f);
    ClimateSpline* f3 = flatOffsetSpline(ss, p1, p5, p5, p2, p3, 0.5f);
    ClimateSpline* f4 = flatOffsetSpline(ss, p1, p5, p5, p2, p3, 0.5f);
    ClimateSpline* m = newNode(ss, ZD_SPLINE_FOLDED);
    addSplinePoint(ss, m, -1.0f, fixedSplineLeaf(ss, p1), 0.0f);
    addSplinePoint(ss, m, -0.4f, f3, 0.0f);
    addSplinePoint(ss, m, 0.0f, fixedSplineLeaf(ss, p3 + 0.07f), 0.0f);
    ClimateSpline* f5 = flatOffsetSpline(ss, -0.02f, p6, p6, p2, p3, 0.0f);
    ClimateSpline* e = newNode(ss, ZD_SPLINE_EROSION);
    addSplinePoint(ss, e, -0.85f, r1, 0.0f);
    addSplinePoint(ss, e, -0.7f, r2, 0.0f);
    addSplinePoint(ss, e, -0.4f, r3, 0.0f);
    addSplinePoint(ss, e, -0.35f, f1, 0.0f);
    addSplinePoint(ss, e, -0.1f, f2, 0.0f);
    addSplinePoint(ss, e, 0.2f, f3, 0.0f);
    if (extended) {
        addSplinePoint(ss, e, 0.4f, f4, 0.0f);
        addSplinePoint(ss, e, 0.45f, m, 0.0f);
        addSplinePoint(ss, e, 0.55f, m, 0.0f);
        addSplinePoint(ss, e, 0.58f, f4, 0.0f);
    }
    addSplinePoint(ss, e, 0.7f, f5, 0.0f);
    return e;
}

// q, r and s are two-point weirdness steps between 6.3 and v, or between 6.3 and 2.67. The erosion
// node res reuses them, so one child can sit under several locations. The extended and plain forms
// differ only at erosion above 0.03.
ClimateSpline* erosionFactorSpline(ClimateSplineStack* ss, float v, int extended) {
    ClimateSpline* q = newNode(ss, ZD_SPLINE_WEIRDNESS);
    addSplinePoint(ss, q, -0.2f, fixedSplineLeaf(ss, 6.3f), 0.0f);
    addSplinePoint(ss, q, 0.2f, fixedSplineLeaf(ss, v), 0.0f);
    ClimateSpline* r = newNode(ss, ZD_SPLINE_WEIRDNESS);
    addSplinePoint(ss, r, -0.05f, fixedSplineLeaf(ss, 6.3f), 0.0f);
    addSplinePoint(ss, r, 0.05f, fixedSplineLeaf(ss, 2.67f), 0.0f);
    ClimateSpline* s = newNode(ss, ZD_SPLINE_WEIRDNESS);
    addSplinePoint(ss, s, -0.05f, fixedSplineLeaf(ss, 2.67f), 0.0f);
    addSplinePoint(ss, s, 0.05f, fixedSplineLeaf(ss, 6.3f), 0.0f);
    ClimateSpline* res = newNode(ss, ZD_SPLINE_EROSION);
    addSplinePoint(ss, res, -0.6f, q, 0.0f);
    addSplinePoint(ss, res, -0.5f, r, 0.0f);
    addSplinePoint(ss, res, -0.35f, q, 0.0f);
    addSplinePoint(ss, res, -0.25f, q, 0.0f);
    addSplinePoint(ss, res, -0.1f, s, 0.0f);
    addSplinePoint(ss, res, 0.03f, q, 0.0f);
    if (extended) {
        ClimateSpline* p = newNode(ss, ZD_SPLINE_WEIRDNESS);
        addSplinePoint(ss, p, 0.0f, fixedSplineLeaf(ss, v), 0.0f);
        addSplinePoint(ss, p, 0.1f, fixedSplineLeaf(ss, 0.625f), 0.0f);
        ClimateSpline* k = newNode(ss, ZD_SPLINE_FOLDED);
        addSplinePoint(ss, k, -0.9f, fixedSplineLeaf(ss, v), 0.0f);
        addSplinePoint(ss, k, -0.69f, p, 0.0f);
        addSplinePoint(ss, res, 0.35f, fixedSplineLeaf(ss, v), 0.0f);
        addSplinePoint(ss, res, 0.45f, k, 0.0f);
        addSplinePoint(ss, res, 0.55f, k, 0.0f);
        addSplinePoint(ss, res, 0.62f, fixedSplineLeaf(ss, v), 0.0f);
    } else {
        ClimateSpline* p = newNode(ss, ZD_SPLINE_FOLDED);
        addSplinePoint(ss, p, -0.7f, q, 0.0f);
        addSplinePoint(ss, p, -0.15f, fixedSplineLeaf(ss, 1.37f), 0.0f);
        ClimateSpline* k = newNode(ss, ZD_SPLINE_FOLDED);
        addSplinePoint(ss, k, 0.45f, q, 0.0f);
        addSplinePoint(ss, k, 0.7f, fixedSplineLeaf(ss, 1.56f), 0.0f);
        addSplinePoint(ss, res, 0.05f, k, 0.0f);
        addSplinePoint(ss, res, 0.4f, k, 0.0f);
        addSplinePoint(ss, res, 0.45f, p, 0.0f);
        addSplinePoint(ss, res, 0.55f, p, 0.0f);
        addSplinePoint(ss, res, 0.58f, fixedSplineLeaf(ss, v), 0.0f);
    }
    return res;
}

namespace {
// The !(v > 0) form also sends NaN to the zero leaf, so only positive v builds a weirdness node.
const void* jaggedPeak(ClimateSplineStack* ss, float v) {
    if (!(v > 0.0f)) return fixedSplineLeaf(ss, 0.0f);
    ClimateSpline* w = newNode(ss, ZD_SPLINE_WEIRDNESS);
    addSplinePoint(ss, w, -0.01f, fixedSplineLeaf(ss, 0.63f * v), 0.0f);
    addSplinePoint(ss, w, 0.01f, fixedSplineLeaf(ss, 0.3f * v), 0.0f);
    return w;
}
}  // namespace

// Folded-weirdness node that is 0 at loc0 and rises to the jagged peaks of b and then a. The two
// locations are copied from exact bit patterns, so their float values do not depend on how a
// decimal literal rounds.
const void* ridgeJaggednessSpline(ClimateSplineStack* ss, float a, float b) {
    ClimateSpline* n = newNode(ss, ZD_SPLINE_FOLDED);
    uint32_t bits;
    float loc0, loc1;
    bits = 0x3E4CCCCCu;
    std::memcpy(&loc0, &bits, 4);
    bits = 0x3EE66665u;
    std::memcpy(&loc1, &bits, 4);
    addSplinePoint(ss, n, loc0, fixedSplineLeaf(ss, 0.0f), 0.0f);
    addSplinePoint(ss, n, loc1, jaggedPeak(ss, b), 0.0f);
    addSplinePoint(ss, n, 1.0f, jaggedPeak(ss, a), 0.0f);
    return n;
}

// j keeps only the a peak, while first uses 1 and b. From -0.375 on, the last point is a zero leaf
// with zero derivative, so all higher erosion extrapolates to 0.
ClimateSpline* erosionJaggednessSpline(ClimateSplineStack* ss, float a, float b) {
    const void* j = ridgeJaggednessSpline(ss, a, 0.0f);
    const void* first = ridgeJaggednessSpline(ss, 1.0f, b);
    ClimateSpline* n = newNode(ss, ZD_SPLINE_EROSION);
    addSplinePoint(ss, n, -1.0f, first, 0.0f);
    addSplinePoint(ss, n, -0.78f, j, 0.0f);
    addSplinePoint(ss, n, -0.5775f, j, 0.0f);
    addSplinePoint(ss, n, -0.375f, fixedSplineLeaf(ss, 0.0f), 0.0f);
    return n;
}

// The count comes from the first four bytes of the child: 1 means a leaf, 2 to 11 a node, and
// anything else reports an error and gives NaN. A node reads inputs[input], where 0 =
// continentalness, 1 = erosion, 2 = folded and 3 = raw weirdness, the same layout its callers
// build.
float getSpline(const void* node, const float inputs[4]) {
    int32_t count = 0;
    if (node) std::memcpy(&count, node, sizeof count);
    if (!node || count < 1 || count > 11) {
        zdReportError("getSpline(): bad parameters");
        return std::numeric_limits<float>::quiet_NaN();
    }
    if (count == 1) return static_cast<const FixedSplineLeaf*>(node)->value;
    const ClimateSpline* s = static_cast<const ClimateSpline*>(node);
    if (s->input < 0 || s->input > 3) {
        zdReportError("getSpline(): bad parameters");
        return std::numeric_limits<float>::quiet_NaN();
    }
    const float f = inputs[s->input];
    int i = 0;
    while (i < count && s->location[i] < f) i++;
    // i == 0 means f is at or below the first location, and i == count means it is above the last.
    // Both extrapolate linearly from that end point with its derivative, so an f equal to the
    // first location gives that child's value exactly.
    if (i == 0 || i == count) {
        if (i == count) i = count - 1;
        return getSpline(s->child[i], inputs) + s->derivative[i] * (f - s->location[i]);
    }
    // The points are blended with derivatives in Hermite form. For example, locations -1 and 1,
    // children 0 and 1, zero derivatives and f = 0 give k = 0.5, p = -1, q = 1 and w = 0.25, so
    // the result is 0.5 + 0.25 * (-1 + 0.5 * 2) = 0.5.
    const float g = s->location[i - 1], h = s->location[i];
    const float d0 = s->derivative[i - 1], d1 = s->derivative[i];
    const float n = getSpline(s->child[i - 1], inputs);
    const float o = getSpline(s->child[i], inputs);
    const float k = (f - g) / (h - g);
    const float p = (d0 * (h - g) + n) - o;
    const float q = (d1 * (g - h) + o) - n;
    const float w = k * (1.0f - k);
    // The final mix runs in double and rounds to float only once, at the return.
    const double dn = n, dk = k, dw = w, dp = p, dq = q, dout = o;
    return float((dn + dk * (dout - dn)) + dw * (dp + dk * (dq - dp)));
}

// ---- set-up and seeding ----

void setupBiomeNoise(BiomeNoise* bn, int32_t version) {
    // The memset clears the node and leaf counts, so a second call rebuilds the tree from an empty
    // stack instead of adding to it.
    ClimateSplineStack* ss = &bn->splines;
    std::memset(ss, 0, sizeof *ss);
    ClimateSpline* root = newNode(ss, ZD_SPLINE_CONTINENTALNESS);
    ClimateSpline* l1 = landOffsetSpline(ss, -0.15f, 0.0f, 0.0f, 0.1f, 0.0f, -0.03f, 0);
    ClimateSpline* l2 = landOffsetSpline(ss, -0.1f, 0.03f, 0.1f, 0.1f, 0.01f, -0.03f, 0);
    ClimateSpline* l3 = landOffsetSpline(ss, -0.1f, 0.03f, 0.1f, 0.7f, 0.01f, -0.03f, 1);
    ClimateSpline* l4 = landOffsetSpline(ss, -0.05f, 0.03f, 0.1f, 1.0f, 0.01f, 0.01f, 1);
    // Deep ocean values below -0.18 are fixed leaves. From -0.16 the four land offset splines take
    // over, and only l3 and l4 use the extended forms. l1 stands at both -0.16 and -0.15, so the
    // value holds between them.
    addSplinePoint(ss, root, -1.1f, fixedSplineLeaf(ss, 0.044f), 0.0f);
    addSplinePoint(ss, root, -1.02f, fixedSplineLeaf(ss, -0.2222f), 0.0f);
    addSplinePoint(ss, root, -0.51f, fixedSplineLeaf(ss, -0.2222f), 0.0f);
    addSplinePoint(ss, root, -0.44f, fixedSplineLeaf(ss, -0.12f), 0.0f);
    addSplinePoint(ss, root, -0.18f, fixedSplineLeaf(ss, -0.12f), 0.0f);
    addSplinePoint(ss, root, -0.16f, l1, 0.0f);
    addSplinePoint(ss, root, -0.15f, l1, 0.0f);
    addSplinePoint(ss, root, -0.1f, l2, 0.0f);
    addSplinePoint(ss, root, 0.25f, l3, 0.0f);
    addSplinePoint(ss, root, 1.0f, l4, 0.0f);
    bn->root = root;
    bn->version = version;
}

// The base state comes from the first two longs of the seed's generator, and every parameter xors
// its own mask into it. A limit of -1 means no lattice cap. On overflow the call answers
// ZD_ERR_RANGE, and the parameters seeded before it stay seeded.
int32_t setBiomeSeed(BiomeNoise* bn, uint64_t seed, int32_t large) {
    XoroshiroRandom xr = xoroshiroFromSeed(seed);
    XoroshiroRandom base;
    base.lo = xNextLong(&xr);
    base.hi = xNextLong(&xr);
    int used = 0;
    for (int p = 0; p < 6; p++) {
        if (!latticesFit(used, p, 0)) {
            zdReportError("setBiomeSeed(): BiomeNoise is malformed, buffer too small");
            return ZD_ERR_RANGE;
        }
        used += seedParameter(bn, base, p, large != 0, used, -1);
    }
    // Selector -1 makes the samplers do full biome lookup.
    bn->selector = -1;
    return 0;
}

// Seeds only what the chosen parameter needs and answers the number of lattice slots used. A
// latticeLimit of zero or below means no cap.
int32_t setClimateParamSeed(BiomeNoise* bn, uint64_t seed, int32_t large, int32_t parameter, int32_t latticeLimit) {
    if (parameter < 0 || parameter > 5) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "unsupported climate parameter %d", int(parameter));
        zdReportError(msg);
        return -1;
    }
    XoroshiroRandom xr = xoroshiroFromSeed(seed);
    XoroshiroRandom base;
    base.lo = xNextLong(&xr);
    base.hi = xNextLong(&xr);
    const int limit = latticeLimit > 0 ? latticeLimit : -1;
    int used = 0;
    // As a selector, shift stands for depth. Depth reads the spline's three inputs, so those three
    // are seeded, and weirdness always takes its normal key even when large is set.
    if (parameter == ZD_CLIMATE_SHIFT) {
        const int order[3] = {ZD_CLIMATE_CONTINENTALNESS, ZD_CLIMATE_EROSION, ZD_CLIMATE_WEIRDNESS};
        for (int p : order) used += seedParameter(bn, base, p, large != 0 && p != ZD_CLIMATE_WEIRDNESS, used, limit);
    } else {
        used = seedParameter(bn, base, parameter, large != 0, 0, limit);
    }
    bn->selector = parameter;
    return used;
}

// ---- samplers ----

namespace {
// The six climate values of a cell; -1 when the spline failed.
int computeSample(const BiomeNoise* bn, int64_t out[6], int32_t x, int32_t y, int32_t z, uint32_t flags) {
    // Unless ZD_SAMPLE_NO_SHIFT is given, x and z move by 4 times the shift noise, sampled at (x,
    // 0, z) and (z, x, 0) respectively.
    double px = x, pz = z;
    if (!(flags & ZD_SAMPLE_NO_SHIFT)) {
        px = x + 4.0 * sampleDualOctave(&bn->climate[ZD_CLIMATE_SHIFT], x, 0, z);
        pz = z + 4.0 * sampleDualOctave(&bn->climate[ZD_CLIMATE_SHIFT], z, x, 0);
    }
    const float c = float(sampleDualOctave(&bn->climate[ZD_CLIMATE_CONTINENTALNESS], px, 0, pz));
    const float e = float(sampleDualOctave(&bn->climate[ZD_CLIMATE_EROSION], px, 0, pz));
    const float w = float(sampleDualOctave(&bn->climate[ZD_CLIMATE_WEIRDNESS], px, 0, pz));
    int64_t depth = 0;
    if (!(flags & ZD_SAMPLE_NO_DEPTH)) {
        const float in[4] = {c, e, foldedWeirdness(w), w};
        const float s = getSpline(bn->root, in);
        // A NaN spline makes the whole sample fail before any entry of out is written.
        if (std::isnan(s)) return -1;
        // Quantised from the double: a depth lying on a 1/10000 step must not round up through float.
        const double d = (0.48124999999999996 - double(4 * y) * 0.0078125) + double(s + 0.015f);
        // With y = 16 the y term is 4 * 16 * 0.0078125 = 0.5, so d = s + 0.015 - 0.01875, and each
        // step in y lowers d by 0.03125.
        depth = int64_t(d * 10000.0);
    }
    const float t = float(sampleDualOctave(&bn->climate[ZD_CLIMATE_TEMPERATURE], px, 0, pz));
    const float h = float(sampleDualOctave(&bn->climate[ZD_CLIMATE_HUMIDITY], px, 0, pz));
    out[0] = trunc10k(t);
    out[1] = trunc10k(h);
    out[2] = trunc10k(c);
    out[3] = trunc10k(e);
    out[4] = depth;
    out[5] = trunc10k(w);
    return 0;
}

// The cell the game's chunk generation visits just before (x, y, z): sections
// bottom to top, inside a section x, then y, then z.
void previousCell(int32_t& x, int32_t& y, int32_t& z) {
    // Worked examples: (4, 0, 8) has all three coordinates on a multiple of 4, so it steps back to
    // (7, -1, 11); (5, 2, 8) gives (5, 1, 11).
    if (z & 3) {
        z -= 1;
    } else if (y & 3) {
        y -= 1;
        z += 3;
    } else if (x & 3) {
        x -= 1;
        y += 3;
        z += 3;
    } else {
        x += 3;
        y -= 1;
        z += 3;
    }
}

// How many earlier cells cellLeaf may visit to settle a tie.
constexpr int kTieDepth = 4;

// Leaf of the cell; *failed is set when the spline failed.
uint64_t cellLeaf(const BiomeNoise* bn, const ClimateTree* tree, int32_t x, int32_t y, int32_t z, uint64_t hint,
                  int budget, bool* failed) {
    // On a tie, the earlier cell is searched with the current leaf as its hint, and its leaf
    // becomes the preference for this cell. Once the budget is spent, the preference is 0. A
    // failed sample anywhere on the chain sets *failed.
    int64_t s[6];
    if (computeSample(bn, s, x, y, z, 0)) {
        *failed = true;
        return 0;
    }
    bool tie = false;
    const uint64_t leaf = climateTreeNearestTie(tree, s, hint, &tie);
    if (!tie) return leaf;
    // Several boxes lie equally near. The game keeps the leaf of the cell it
    // looked up before, when that leaf is among them.
    if (budget == 0) return climateTreeNearest(tree, s, 0, nullptr);
    previousCell(x, y, z);
    const uint64_t before = cellLeaf(bn, tree, x, y, z, leaf, budget - 1, failed);
    return climateTreeNearest(tree, s, before, nullptr);
}
}  // namespace

// The six values go to sample, or to a local buffer when sample is null. ZD_SAMPLE_NO_BIOME
// answers -1 after filling them. leafCache is passed to the tree lookup, which may update it.
int32_t sampleClimateFull(const BiomeNoise* bn, int64_t* sample, int32_t x, int32_t y, int32_t z,
                          uint64_t* leafCache, uint32_t flags) {
    int64_t local[6];
    int64_t* out = sample ? sample : local;
    if (computeSample(bn, out, x, y, z, flags)) return -1;
    if (flags & ZD_SAMPLE_NO_BIOME) return -1;
    return climateTreeLookup(bn->version, out, leafCache);
}

// The biome is bits 48 to 55 of the leaf's node word. The hint is written only when no sample
// failed.
int32_t climateBiomeAt(const BiomeNoise* bn, int32_t x, int32_t y, int32_t z, uint64_t* hint) {
    const ClimateTree* tree = climateTreeFor(bn->version);
    bool failed = false;
    const uint64_t leaf = cellLeaf(bn, tree, x, y, z, hint ? *hint : 0, kTieDepth, &failed);
    if (failed) return -1;
    if (hint) *hint = leaf;
    return int32_t((tree->nodes[leaf] >> 48) & 0xFF);
}

// Depth without a y term, that is the y = 0 case of computeSample. Entries 2 to 5 are written only
// when d is not NaN, and the answer is rounded to float before it is widened.
double sampleClimateDepth(const BiomeNoise* bn, int64_t* sample, double x, double z) {
    const float c = float(sampleDualOctave(&bn->climate[ZD_CLIMATE_CONTINENTALNESS], x, 0, z));
    const float e = float(sampleDualOctave(&bn->climate[ZD_CLIMATE_EROSION], x, 0, z));
    const float w = float(sampleDualOctave(&bn->climate[ZD_CLIMATE_WEIRDNESS], x, 0, z));
    const float in[4] = {c, e, foldedWeirdness(w), w};
    const float s = getSpline(bn->root, in);
    const double d = double(s + 0.015f) + 0.48124999999999996;
    if (sample && !std::isnan(d)) {
        sample[2] = trunc10k(c);
        sample[3] = trunc10k(e);
        sample[4] = int64_t(d * 10000.0);
        sample[5] = trunc10k(w);
    }
    return double(float(d));
}

// Answers the raw noise value. Only the sample entry is scaled by 10000 and truncated.
double sampleClimateParam(const BiomeNoise* bn, int64_t* sample, double x, double z) {
    if (bn->selector == ZD_CLIMATE_SHIFT) return sampleClimateDepth(bn, sample, x, z);
    if (bn->selector < 0 || bn->selector > 5) {
        zdReportError("sampleClimateParam(): no climate parameter selected");
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double v = sampleDualOctave(&bn->climate[bn->selector], x, 0, z);
    if (sample) sample[bn->selector] = int64_t(v * 10000.0);
    return v;
}

namespace {
// The value of the selected parameter x 10000 (no shift); 0 for a failed spline.
int32_t parameterValue(const BiomeNoise* bn, int64_t* sample, int32_t x, int32_t z) {
    // A NaN answers 0. For the shift selector, sampleClimateDepth has already written entries 2 to
    // 5, so only other selectors write one entry here.
    double v;
    if (bn->selector == ZD_CLIMATE_SHIFT)
        v = sampleClimateDepth(bn, sample, x, z);
    else
        v = sampleDualOctave(&bn->climate[bn->selector], x, 0, z);
    if (std::isnan(v)) return 0;
    const int64_t r = int64_t(v * 10000.0);
    if (sample && bn->selector != ZD_CLIMATE_SHIFT) sample[bn->selector] = r;
    return int32_t(r);
}
}  // namespace

int32_t sampleClimate(const BiomeNoise* bn, int64_t* sample, int32_t x, int32_t y, int32_t z, uint64_t* leafCache,
                      uint32_t flags) {
    // With a selector set, every entry of sample is zeroed first and the parameter value is
    // answered in place of a biome. y is ignored.
    if (bn->selector < 0) return sampleClimateFull(bn, sample, x, y, z, leafCache, flags);
    if (sample) std::memset(sample, 0, 6 * sizeof(int64_t));
    return parameterValue(bn, sample, x, z);
}

// ---- area fill ----

namespace {
// Whether a cell coordinate fits in int32_t.
bool cellOk(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
}  // namespace

// sy < 0 writes nothing and sy == 0 counts as 1. Output runs y, then z, then x. For scales other
// than 1, cells lie at offset + coordinate * step: scale 4 gives step 1 and offset 0, and scale 16
// gives step 4 and offset 2.
int32_t fillClimateBiomes(const BiomeNoise* bn, int32_t* out, ScaledRange r, uint64_t zoomHash) {
    if (r.sy < 0) return 0;
    if (r.sy == 0) r.sy = 1;
    const int64_t sx = r.sx, sy = r.sy, sz = r.sz;
    if (r.scale != 1) {
        int64_t step = 1, offset = 0;
        if (r.scale > 4) step = r.scale >> 2, offset = r.scale >> 3;
        // Checks the first and the one-past-last cell on each axis, so every cell of the loops
        // fits in int32_t.
        if (!cellOk(offset + int64_t(r.x) * step) || !cellOk(offset + (int64_t(r.x) + sx) * step) ||
            !cellOk(offset + int64_t(r.z) * step) || !cellOk(offset + (int64_t(r.z) + sz) * step) ||
            !cellOk(int64_t(r.y) + sy)) {
            zdReportError("fillClimateBiomes(): cells outside the supported coordinates");
            return ZD_ERR_RANGE;
        }
        uint64_t cache = 0;
        // Scales above 4 use full samples without shift and without tie settling. Scale 4 goes
        // through climateBiomeAt, which settles ties. Every lookup shares one cache.
        const bool coarse = r.scale > 4;
        int32_t* p = out;
        for (int64_t k = 0; k < sy; k++) {
            const int32_t y = int32_t(r.y + k);
            for (int64_t j = 0; j < sz; j++) {
                const int32_t z = int32_t(offset + (r.z + j) * step);
                for (int64_t i = 0; i < sx; i++) {
                    const int32_t x = int32_t(offset + (r.x + i) * step);
                    if (bn->selector >= 0)
                        *p++ = parameterValue(bn, nullptr, x, z);
                    else if (coarse)
                        *p++ = sampleClimateFull(bn, nullptr, x, y, z, &cache, ZD_SAMPLE_NO_SHIFT);
                    else
                        *p++ = climateBiomeAt(bn, x, y, z, &cache);
                }
            }
        }
        return 0;
    }

    // Scale 1 samples a coarse grid of 4-block cells into out + n and then zooms it, so out must
    // hold n plus wx * wy * wz entries.
    const int64_t n = sx * sy * sz;
    uint64_t cache = 0;
    auto sampleCell = [bn, &cache](int32_t x, int32_t y, int32_t z) {
        if (bn->selector >= 0) return parameterValue(bn, nullptr, x, z);
        return climateBiomeAt(bn, x, y, z, &cache);
    };
    // Zero cells write nothing. A single cell needs one zoom lookup and no scratch grid.
    if (n <= 1) {
        if (n == 1) {
            int32_t x4, y4, z4;
            voronoiCellAt(zoomHash, r.x, r.y, r.z, &x4, &y4, &z4);
            out[0] = sampleCell(x4, y4, z4);
        }
        return 0;
    }
    // The arithmetic shift floors negative values. For r.x = 0 and sx = 16, x0 = -1 and wx = (14
    // >> 2) + 1 + 2 = 6.
    const int32_t x0 = (r.x - 2) >> 2, z0 = (r.z - 2) >> 2, y0 = (r.y - 2) >> 2;
    const int64_t wx = ((int32_t(r.x + sx) - 2) >> 2) - x0 + 2;
    const int64_t wz = ((int32_t(r.z + sz) - 2) >> 2) - z0 + 2;
    const int64_t wy = ((int32_t(r.y + sy) - 2) >> 2) - y0 + 2;
    int32_t* scratch = out + n;
    int32_t* p = scratch;
    for (int64_t k = 0; k < wy; k++)
        for (int64_t j = 0; j < wz; j++)
            for (int64_t i = 0; i < wx; i++) *p++ = sampleCell(int32_t(x0 + i), int32_t(y0 + k), int32_t(z0 + j));
    p = out;
    for (int64_t k = 0; k < sy; k++)
        for (int64_t j = 0; j < sz; j++)
            for (int64_t i = 0; i < sx; i++) {
                int32_t x4, y4, z4;
                // voronoiCellAt gives the coarse cell of each block, which indexes the scratch
                // grid in its y, z, x layout.
                voronoiCellAt(zoomHash, int32_t(r.x + i), int32_t(r.y + k), int32_t(r.z + j), &x4, &y4, &z4);
                *p++ = scratch[((int64_t(y4) - y0) * wz + (int64_t(z4) - z0)) * wx + (int64_t(x4) - x0)];
            }
    return 0;
}

// out is indexed [x][y][z] relative to the section's first cell. The unsigned multiply makes the
// times-4 wrap instead of overflowing.
void sampleChunkSectionBiomes(const BiomeNoise* bn, int32_t out[4][4][4], int32_t chunkX, int32_t sectionY,
                              int32_t chunkZ, uint64_t* leafCache) {
    const int32_t x4 = int32_t(uint32_t(chunkX) * 4u), y4 = int32_t(uint32_t(sectionY) * 4u),
                  z4 = int32_t(uint32_t(chunkZ) * 4u);
    uint64_t local = 0;
    uint64_t* cache = leafCache ? leafCache : &local;
    // The selector path ignores y, so every j layer gets the same values.
    if (bn->selector >= 0) {
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                for (int k = 0; k < 4; k++) out[i][j][k] = parameterValue(bn, nullptr, x4 + i, z4 + k);
        return;
    }
    // With an empty cache, the first lookup is the cell previousCell gives for the section's first
    // cell, so the cache holds the leaf of the cell visited just before it.
    if (*cache == 0) sampleClimateFull(bn, nullptr, x4 + 3, y4 - 1, z4 + 3, cache, 0);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            for (int k = 0; k < 4; k++) out[i][j][k] = sampleClimateFull(bn, nullptr, x4 + i, y4 + j, z4 + k, cache, 0);
}
