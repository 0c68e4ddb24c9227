/*
 * Builds and samples gradient noise from either an LCG or a xoroshiro generator. A PerlinLattice
 * holds three random offsets and a shuffled 256-entry permutation. An octave set is an array of
 * lattices, each with its own amplitude and lacunarity, summed point by point. A DualOctaveNoise
 * adds two such sets, reading the second at stretched coordinates, and scales the sum. The
 * initialisers consume draws in a fixed order, so the order of calls decides every value. The
 * column helpers cache the x and z work for one column, and simplexAt2D reuses a lattice's
 * permutation for 2D simplex noise.
 */
#include "noise.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "hashes.h"
#include "report.h"

double noiseFloor(double v) { return std::floor(v); }

namespace {
// Low 8 bits of an integral double, also for magnitudes beyond the int64 range.
inline uint8_t lowByte(double integral) {
    // Integral values inside ±4e18 convert exactly through int64, and the wrap into uint64 keeps
    // the two's-complement low bits, so -1 gives 255.
    if (integral > -4.0e18 && integral < 4.0e18) return uint8_t(uint64_t(int64_t(integral)) & 255u);
    // fmod keeps the dividend's sign, hence the +256 for negatives.
    double m = std::fmod(integral, 256.0);
    if (m < 0) m += 256.0;
    if (!(m >= 0.0 && m < 256.0)) return 0;  // NaN or infinity
    return uint8_t(int(m) & 255);
}
}  // namespace

// Twelve edge directions, with cases 12 to 15 repeating cases 0, 9, 1 and 11, so all sixteen
// values of h & 15 map to one of them.
double noiseGrad(int h, double x, double y, double z) {
    switch (h & 15) {
        case 0: return x + y;
        case 1: return -x + y;
        case 2: return x - y;
        case 3: return -x - y;
        case 4: return x + z;
        case 5: return -x + z;
        case 6: return x - z;
        case 7: return -x - z;
        case 8: return y + z;
        case 9: return -y + z;
        case 10: return y - z;
        case 11: return -y - z;
        case 12: return x + y;
        case 13: return -y + z;
        case 14: return -x + y;
        default: return -y - z;
    }
}

namespace {

void finishLatticeInit(PerlinLattice* lattice) {
    // Slot 256 mirrors slot 0, so an index of 256 reads the same value as index 0.
    lattice->perm[256] = lattice->perm[0];
    // Caches the fraction, cell and fade that latticeY returns for y = 0. offsetY lies in [0,
    // 256), so its floor already fits one byte.
    double fl = std::floor(lattice->offsetY);
    lattice->yFrac = lattice->offsetY - fl;
    lattice->yCell = lowByte(fl);
    lattice->yFade = noiseFade(lattice->yFrac);
    // Neutral values for a lone lattice; initOctaveRun and xOctavePerlinInit overwrite them
    // afterwards.
    lattice->amplitude = 1.0;
    lattice->lacunarity = 1.0;
}

// Lacunarity start 2^-k and persistence start 2^(n-1) / (2^n - 1), k, n = 0..16.
double lacunarityStart(int k) { return std::ldexp(1.0, -k); }
// Halving this start once per later octave makes n weights sum to 1; for n = 2 that is 2/3 + 1/3.
double persistenceStart(int n) {
    if (n <= 0) return 0.0;
    return std::ldexp(1.0, n - 1) / (std::ldexp(1.0, n) - 1.0);
}
// 5n / (3(n + 1)), so two octaves give 10/9; the LCG dual init computes the same value inline.
double dualAmplitude(int n) {
    if (n <= 0) return 0.0;
    return (5.0 * n) / (3.0 * (n + 1));
}

// Seventeen key pairs for octaves -16 to 0, each taken from the MD5 of "octave_<o>". The digest's
// first 8 bytes, read big-endian, form lo, and its last 8 form hi.
struct OctaveKeys {
    uint64_t lo[17], hi[17];
    OctaveKeys() {
        for (int o = -16; o <= 0; o++) {
            char text[32];
            // For o = -3 the text is "octave_-3", nine characters, and only those characters are
            // hashed, without the terminator.
            int len = std::snprintf(text, sizeof text, "octave_%d", o);
            uint8_t d[16];
            md5Digest(text, size_t(len), d);
            uint64_t l = 0, h = 0;
            for (int i = 0; i < 8; i++) {
                l = (l << 8) | d[i];
                h = (h << 8) | d[8 + i];
            }
            lo[o + 16] = l;
            hi[o + 16] = h;
        }
    }
};

const OctaveKeys& octaveKeys() {
    // Built once on first use; C++ makes the initialisation of a function-local static
    // thread-safe.
    static const OctaveKeys keys;
    return keys;
}

}  // namespace

void octaveKey(int octave, uint64_t* lo, uint64_t* hi) {
    const OctaveKeys& k = octaveKeys();
    int i = octave + 16;
    // Octaves outside -16 to 0 get zero keys.
    if (i < 0 || i > 16) {
        *lo = *hi = 0;
        return;
    }
    *lo = k.lo[i];
    *hi = k.hi[i];
}

namespace {

// The two random sources seen through one set of names, so that the lattice and
// octave initialisers below are written once for both.
inline double drawDouble(LcgRandom* rnd) { return lcgNextDouble(rnd); }
inline double drawDouble(XoroshiroRandom* rnd) { return xNextDouble(rnd); }
inline int drawBelow(LcgRandom* rnd, int bound) { return lcgNextInt(rnd, bound); }
inline int drawBelow(XoroshiroRandom* rnd, int bound) { return xNextInt(rnd, uint32_t(bound)); }
inline void skipDraws(LcgRandom* rnd, uint64_t n) { lcgSkip(rnd, n); }
inline void skipDraws(XoroshiroRandom* rnd, uint64_t n) { xSkip(rnd, n); }

template <class Random>
void initLattice(PerlinLattice* lattice, Random* rnd) {
    // Clearing first zeroes perm[256] and every cached field before they are set.
    std::memset(lattice, 0, sizeof *lattice);
    // Three offset draws come before the 256 shuffle draws; this order decides every value later
    // taken from the same generator.
    lattice->offsetX = drawDouble(rnd) * 256.0;
    lattice->offsetY = drawDouble(rnd) * 256.0;
    lattice->offsetZ = drawDouble(rnd) * 256.0;
    for (int i = 0; i < 256; i++) lattice->perm[i] = uint8_t(i);
    // Forward Fisher–Yates shuffle: slot i swaps with one of slots i to 255, since j < 256 - i,
    // and the last pass draws with bound 1.
    for (int i = 0; i < 256; i++) {
        int j = drawBelow(rnd, 256 - i);
        uint8_t t = lattice->perm[i];
        lattice->perm[i] = lattice->perm[i + j];
        lattice->perm[i + j] = t;
    }
    // Must follow the shuffle, since slot 256 copies the final perm[0].
    finishLatticeInit(lattice);
}

// count lattices in index order from the running amplitude and lacunarity,
// each followed by one multiplication with its factor.
template <class Random>
void initOctaveRun(PerlinOctaves* octaves, Random* rnd, PerlinLattice* lattices, int count, double lacunarity,
                   double lacunarityFactor, double amplitude, double amplitudeFactor) {
    // Each lattice consumes its draws in index order. Amplitude and lacunarity are set after
    // initLattice because it resets them to 1.
    for (int i = 0; i < count; i++) {
        initLattice(&lattices[i], rnd);
        lattices[i].amplitude = amplitude;
        lattices[i].lacunarity = lacunarity;
        amplitude *= amplitudeFactor;
        lacunarity *= lacunarityFactor;
    }
    octaves->count = count;
    octaves->lattices = lattices;
}

// The legacy order: the octaves above the last one asked for are skipped
// (262 draws each), then the finest lattice comes first.
template <class Random>
void initLegacyOctaves(PerlinOctaves* octaves, Random* rnd, PerlinLattice* lattices, int firstOctave, int count,
                       const char* function) {
    // end is the highest octave used and must not exceed 0; firstOctave -7 with count 2 gives end
    // -6.
    int end = firstOctave + count - 1;
    // On a bad range it reports the error and returns, leaving the octaves and the generator
    // untouched.
    if (count < 1 || end > 0) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "%s(): unsupported octave range", function);
        zdReportError(msg);
        return;
    }
    // For count 2 the weights run 1/3 then 2/3, and lacunarity runs 2^-6 then 2^-7. The highest
    // frequency comes first with the smallest weight, and the weights sum to 1.
    double amplitude = 1.0 / (std::ldexp(1.0, count) - 1.0);
    double lacunarity = std::ldexp(1.0, end);
    // For end -6 this skips 1572 draws.
    if (end != 0) skipDraws(rnd, uint64_t(262) * uint64_t(-end));
    initOctaveRun(octaves, rnd, lattices, count, lacunarity, 0.5, amplitude, 2.0);
}

}  // namespace

void latticeInit(PerlinLattice* lattice, LcgRandom* rnd) { initLattice(lattice, rnd); }

void xLatticeInit(PerlinLattice* lattice, XoroshiroRandom* rnd) { initLattice(lattice, rnd); }

void octavePerlinInit(PerlinOctaves* octaves, LcgRandom* rnd, PerlinLattice* lattices, int firstOctave,
                      int count) {
    initLegacyOctaves(octaves, rnd, lattices, firstOctave, count, "octavePerlinInit");
}

void xOctaveLegacyInit(PerlinOctaves* octaves, XoroshiroRandom* rnd, PerlinLattice* lattices,
                       int firstOctave, int count) {
    initLegacyOctaves(octaves, rnd, lattices, firstOctave, count, "xOctaveLegacyInit");
}

// No range check is made; the caller supplies every starting value and factor.
void octaveInitScaled(PerlinOctaves* octaves, LcgRandom* rnd, PerlinLattice* lattices, int count,
                      double lacunarity, double lacunarityFactor, double amplitude, double amplitudeFactor) {
    initOctaveRun(octaves, rnd, lattices, count, lacunarity, lacunarityFactor, amplitude, amplitudeFactor);
}

// Two longs from the parent generator form a base, and each octave's own generator is that base
// XORed with its octave key. An octave's lattice therefore does not depend on which other octaves
// exist.
int xOctavePerlinInit(PerlinOctaves* octaves, XoroshiroRandom* rnd, PerlinLattice* lattices,
                      const double* amplitudes, int firstOctave, int count, int maxLattices) {
    // Octave -3 starts at lacunarity 1/8, and count 3 starts at persistence 4/7; out-of-range
    // values fall back to 1 and 0.
    double lacunarity = (firstOctave <= 0 && firstOctave >= -16) ? lacunarityStart(-firstOctave) : 1.0;
    double persistence = (count >= 0 && count <= 16) ? persistenceStart(count) : 0.0;
    uint64_t xlo = xNextLong(rnd);
    uint64_t xhi = xNextLong(rnd);
    int made = 0;
    // A negative maxLattices never equals made, so it sets no limit; 0 makes no lattice at all.
    for (int i = 0; i < count && made != maxLattices; i++) {
        // Zero-amplitude octaves get no lattice but still advance lacunarity and persistence, so
        // later octaves keep their own frequency and weight.
        if (amplitudes[i] != 0) {
            uint64_t klo, khi;
            octaveKey(firstOctave + i, &klo, &khi);
            XoroshiroRandom r{xlo ^ klo, xhi ^ khi};
            xLatticeInit(&lattices[made], &r);
            lattices[made].amplitude = amplitudes[i] * persistence;
            lattices[made].lacunarity = lacunarity;
            made++;
        }
        lacunarity *= 2.0;
        persistence *= 0.5;
    }
    octaves->count = made;
    octaves->lattices = lattices;
    return made;
}

int xDualOctaveInit(DualOctaveNoise* noise, XoroshiroRandom* rnd, PerlinLattice* lattices,
                    const double* amplitudes, int firstOctave, int count, int maxLattices) {
    int maxA = -1, maxB = -1;
    // The extra lattice of an odd limit goes to A, so 5 splits into 3 and 2; a limit of 0 or less
    // leaves both sets unlimited at -1.
    if (maxLattices > 0) {
        maxA = (maxLattices + 1) >> 1;
        maxB = maxLattices - maxA;
    }
    int n = xOctavePerlinInit(&noise->octA, rnd, lattices, amplitudes, firstOctave, count, maxA);
    // B's lattices follow A's in the same array, and its base longs are the next two draws after
    // A's.
    n += xOctavePerlinInit(&noise->octB, rnd, lattices + n, amplitudes, firstOctave, count, maxB);
    // The amplitude counts the span from the first to the last nonzero amplitude, inner zeros
    // included. For {0, 1, 0, 1, 0} that span is 3, giving 15/12 = 1.25; all zeros give 0.
    int trimmed = count;
    while (trimmed > 0 && amplitudes[trimmed - 1] == 0) trimmed--;
    int lead = 0;
    while (lead < trimmed && amplitudes[lead] == 0) lead++;
    trimmed -= lead;
    noise->amplitude = (trimmed >= 0 && trimmed <= 16) ? dualAmplitude(trimmed) : 0.0;
    return n;
}

// The amplitude depends only on count, and set A draws from the generator before set B.
void dualOctavePerlinInit(DualOctaveNoise* noise, LcgRandom* rnd, PerlinLattice* latticesA,
                          PerlinLattice* latticesB, int firstOctave, int count) {
    noise->amplitude = (count * 1.6666666666666667) / (count + 1);
    octavePerlinInit(&noise->octA, rnd, latticesA, firstOctave, count);
    octavePerlinInit(&noise->octB, rnd, latticesB, firstOctave, count);
}

namespace {
// The y part of a lattice sample: level 0 takes the lattice's cached values.
struct LatticeY {
    double frac, fade;
    uint8_t cell;
};
inline LatticeY latticeY(const PerlinLattice* lattice, double y) {
    // An exact y of 0 (or -0.0) uses the values cached at init instead of recomputing them.
    if (y == 0.0) return {lattice->yFrac, lattice->yFade, lattice->yCell};
    y += lattice->offsetY;
    double yi = std::floor(y);
    double frac = y - yi;
    return {frac, noiseFade(frac), lowByte(yi)};
}

// The trilinear blend of the eight corner gradients, x first, then y, then z.
inline double blendCorners(double xt, double yFade, double zt, double g1, double g2, double g3, double g4, double g5,
                           double g6, double g7, double g8) {
    double l1 = noiseLerp(xt, g1, g2);
    double l2 = noiseLerp(xt, g3, g4);
    double l3 = noiseLerp(xt, g5, g6);
    double l4 = noiseLerp(xt, g7, g8);
    return noiseLerp(zt, noiseLerp(yFade, l1, l2), noiseLerp(yFade, l3, l4));
}
}  // namespace

double sampleLattice(const PerlinLattice* lattice, double x, double y, double z, double yAmp, double yMin) {
    const uint8_t* perm = lattice->perm;
    auto [yFrac, yFade, yCell] = latticeY(lattice, y);
    x += lattice->offsetX;
    z += lattice->offsetZ;
    double xi = std::floor(x), zi = std::floor(z);
    double xf = x - xi, zf = z - zi;
    double xt = noiseFade(xf), zt = noiseFade(zf);
    uint8_t hx = lowByte(xi);
    uint8_t hz = lowByte(zi);

    // Quantises only the y fraction fed to the gradients; yFade stays that of the unmodified
    // fraction. For yFrac 0.7, yAmp 0.25 and a negative yMin, c = 0.7 and floor(2.8) = 2, so the
    // gradients see 0.2.
    if (yAmp != 0) {
        // yMin replaces the fraction only when it lies in [0, yFrac).
        double c = (yMin >= 0 && yMin < yFrac) ? yMin : yFrac;
        yFrac -= std::floor(c / yAmp) * yAmp;
    }

    const auto [a2, b2, a3, b3] = latticeCorners(perm, hx, yCell, hz);

    double g1 = noiseGrad(perm[a2], xf, yFrac, zf);
    double g2 = noiseGrad(perm[b2], xf - 1, yFrac, zf);
    double g3 = noiseGrad(perm[a3], xf, yFrac - 1, zf);
    double g4 = noiseGrad(perm[b3], xf - 1, yFrac - 1, zf);
    // The uint8_t casts wrap 255 + 1 to 0, keeping these indices in 0..255.
    double g5 = noiseGrad(perm[uint8_t(a2 + 1)], xf, yFrac, zf - 1);
    double g6 = noiseGrad(perm[uint8_t(b2 + 1)], xf - 1, yFrac, zf - 1);
    double g7 = noiseGrad(perm[uint8_t(a3 + 1)], xf, yFrac - 1, zf - 1);
    double g8 = noiseGrad(perm[uint8_t(b3 + 1)], xf - 1, yFrac - 1, zf - 1);

    return blendCorners(xt, yFade, zt, g1, g2, g3, g4, g5, g6, g7, g8);
}

// Each lattice is read at coordinates multiplied by its lacunarity and weighted by its amplitude,
// with y quantising off.
double sampleOctaves(const PerlinOctaves* octaves, double x, double y, double z) {
    double v = 0;
    for (int i = 0; i < octaves->count; i++) {
        const PerlinLattice* p = &octaves->lattices[i];
        double lac = p->lacunarity;
        v += p->amplitude * sampleLattice(p, x * lac, y * lac, z * lac, 0, 0);
    }
    return v;
}

double sampleOctavesScaled(const PerlinOctaves* octaves, double x, double y, double z, double yAmp,
                           double yMin, int yDefault) {
    double v = 0;
    for (int i = 0; i < octaves->count; i++) {
        const PerlinLattice* p = &octaves->lattices[i];
        double lac = p->lacunarity;
        // With yDefault each lattice gets y = -offsetY, which latticeY turns back into exactly 0.
        // Every lattice then samples y fraction 0 and cell 0, whatever y is.
        double Y = yDefault ? -p->offsetY : y * lac;
        v += p->amplitude * sampleLattice(p, x * lac, Y, z * lac, yAmp * lac, yMin * lac);
    }
    return v;
}

double sampleDualOctave(const DualOctaveNoise* noise, double x, double y, double z) {
    // Set B reads every coordinate stretched by f before applying its lacunarity.
    const double f = 1.0181268882175227;
    double a = 0, b = 0;
    for (int i = 0; i < noise->octA.count; i++) {
        const PerlinLattice* p = &noise->octA.lattices[i];
        double lac = p->lacunarity;
        a += p->amplitude * sampleLattice(p, x * lac, y * lac, z * lac, 0, 0);
    }
    for (int i = 0; i < noise->octB.count; i++) {
        const PerlinLattice* p = &noise->octB.lattices[i];
        double lac = p->lacunarity;
        b += p->amplitude * sampleLattice(p, (x * f) * lac, (y * f) * lac, (z * f) * lac, 0, 0);
    }
    return (a + b) * noise->amplitude;
}

// The gradient of hash h at (x, y, z) as c + s * y: noiseGrad's cases with
// the y term kept apart. c + y, c - y and c give noiseGrad's value exactly
// (IEEE addition commutes, and a - b is a + (-b)).
namespace {
// s holds the y coefficient: 1, -1, or 0 for the cases with no y term (4 to 7).
void gradParts(int h, double x, double z, double* c, int8_t* s) {
    switch (h & 15) {
        case 0: case 12: *c = x; *s = 1; return;
        case 1: case 14: *c = -x; *s = 1; return;
        case 2: *c = x; *s = -1; return;
        case 3: *c = -x; *s = -1; return;
        case 4: *c = x + z; *s = 0; return;
        case 5: *c = -x + z; *s = 0; return;
        case 6: *c = x - z; *s = 0; return;
        case 7: *c = -x - z; *s = 0; return;
        case 8: *c = z; *s = 1; return;
        case 9: case 13: *c = z; *s = -1; return;
        case 10: *c = -z; *s = 1; return;
        default: *c = -z; *s = -1; return;
    }
}

inline double gradWith(double c, int8_t s, double y) { return s > 0 ? c + y : s < 0 ? c - y : c; }
}  // namespace

// Caches the x and z work of sampleLattice for one column, so repeated y samples redo only the y
// part.
void latticeColumnInit(LatticeColumn* col, const PerlinLattice* lattice, double x, double z) {
    col->lattice = lattice;
    x += lattice->offsetX;
    z += lattice->offsetZ;
    double xi = std::floor(x), zi = std::floor(z);
    col->xf = x - xi;
    col->zf = z - zi;
    col->xt = noiseFade(col->xf);
    col->zt = noiseFade(col->zf);
    col->hx = lowByte(xi);
    col->hz = lowByte(zi);
    col->cell = -1;
}

double sampleLatticeColumn(LatticeColumn* col, double y) {
    const PerlinLattice* lattice = col->lattice;
    auto [yFrac, yFade, yCell] = latticeY(lattice, y);
    // Corner parts are rebuilt only when the y cell changes, so a sample inside the same cell
    // costs eight gradWith calls and one blend.
    if (col->cell != yCell) {
        const uint8_t* perm = lattice->perm;
        const uint8_t hx = col->hx, hz = col->hz;
        const auto [a2, b2, a3, b3] = latticeCorners(perm, hx, yCell, hz);
        const double xf = col->xf, zf = col->zf;
        gradParts(perm[a2], xf, zf, &col->c[0], &col->s[0]);
        gradParts(perm[b2], xf - 1, zf, &col->c[1], &col->s[1]);
        gradParts(perm[a3], xf, zf, &col->c[2], &col->s[2]);
        gradParts(perm[b3], xf - 1, zf, &col->c[3], &col->s[3]);
        gradParts(perm[uint8_t(a2 + 1)], xf, zf - 1, &col->c[4], &col->s[4]);
        gradParts(perm[uint8_t(b2 + 1)], xf - 1, zf - 1, &col->c[5], &col->s[5]);
        gradParts(perm[uint8_t(a3 + 1)], xf, zf - 1, &col->c[6], &col->s[6]);
        gradParts(perm[uint8_t(b3 + 1)], xf - 1, zf - 1, &col->c[7], &col->s[7]);
        col->cell = yCell;
    }
    // The upper-y corners take yFrac - 1. There is no yAmp quantising, so this equals
    // sampleLattice only for yAmp 0, as used by sampleOctaves and sampleDualOctave.
    const double y1 = yFrac - 1;
    double g1 = gradWith(col->c[0], col->s[0], yFrac);
    double g2 = gradWith(col->c[1], col->s[1], yFrac);
    double g3 = gradWith(col->c[2], col->s[2], y1);
    double g4 = gradWith(col->c[3], col->s[3], y1);
    double g5 = gradWith(col->c[4], col->s[4], yFrac);
    double g6 = gradWith(col->c[5], col->s[5], yFrac);
    double g7 = gradWith(col->c[6], col->s[6], y1);
    double g8 = gradWith(col->c[7], col->s[7], y1);
    return blendCorners(col->xt, yFade, col->zt, g1, g2, g3, g4, g5, g6, g7, g8);
}

void dualOctaveColumnInit(DualOctaveColumn* col, const DualOctaveNoise* noise, double x, double z) {
    const double f = 1.0181268882175227;
    col->noise = noise;
    col->x = x;
    col->z = z;
    // Sets with more than four lattices are flagged with -1 counts and later sampled through
    // sampleDualOctave without caching.
    if (noise->octA.count > 4 || noise->octB.count > 4) {
        col->countA = col->countB = -1;
        return;
    }
    col->countA = noise->octA.count;
    col->countB = noise->octB.count;
    for (int i = 0; i < col->countA; i++) {
        const PerlinLattice* p = &noise->octA.lattices[i];
        double lac = p->lacunarity;
        latticeColumnInit(&col->a[i], p, x * lac, z * lac);
    }
    for (int i = 0; i < col->countB; i++) {
        const PerlinLattice* p = &noise->octB.lattices[i];
        double lac = p->lacunarity;
        latticeColumnInit(&col->b[i], p, (x * f) * lac, (z * f) * lac);
    }
}

double sampleDualOctaveColumn(DualOctaveColumn* col, double y) {
    if (col->countA < 0) return sampleDualOctave(col->noise, col->x, y, col->z);
    const double f = 1.0181268882175227;
    double a = 0, b = 0;
    for (int i = 0; i < col->countA; i++) {
        const PerlinLattice* p = col->a[i].lattice;
        a += p->amplitude * sampleLatticeColumn(&col->a[i], y * p->lacunarity);
    }
    for (int i = 0; i < col->countB; i++) {
        const PerlinLattice* p = col->b[i].lattice;
        b += p->amplitude * sampleLatticeColumn(&col->b[i], (y * f) * p->lacunarity);
    }
    return (a + b) * col->noise->amplitude;
}

namespace {
// Each corner contributes (0.5 - d²)^4 times its gradient, nothing beyond squared distance 0.5,
// with z fixed at 0.
double simplexCorner(int h, double x, double y) {
    double d2 = x * x + y * y;
    if (d2 > 0.5) return 0.0;
    double t = 0.5 - d2;
    t *= t;
    return t * t * noiseGrad(h, x, y, 0.0);
}
}  // namespace

// Skews (x, y) onto the triangle grid, picks the cell's triangle and sums its three corner
// contributions. The third corner's offset 0.5773502691896257 equals 1 - 2 * UNSKEW.
double simplexAt2D(const PerlinLattice* lattice, double x, double y) {
    const double SKEW = 0.3660254037844386;
    const double UNSKEW = 0.21132486540518713;
    const uint8_t* perm = lattice->perm;
    double s = (x + y) * SKEW;
    double fi = std::floor(x + s), fj = std::floor(y + s);
    double u = (fi + fj) * UNSKEW;
    double x0 = x - fi + u, y0 = y - fj + u;
    int i1, j1;
    // When x0 > y0 the point lies in the lower triangle, whose middle corner is one step in x;
    // otherwise the middle corner is one step in y.
    if (x0 > y0) {
        i1 = 1;
        j1 = 0;
    } else {
        i1 = 0;
        j1 = 1;
    }
    double x1 = (x0 + UNSKEW) - i1, y1 = (y0 + UNSKEW) - j1;
    double x2 = x0 - 0.5773502691896257, y2 = y0 - 0.5773502691896257;
    uint8_t i = lowByte(fi), j = lowByte(fj);
    // % 12 keeps the hash to noiseGrad's first twelve cases; with z = 0, cases 4 to 11 reduce to
    // ±x or ±y alone.
    int h0 = perm[uint8_t(i + perm[j])] % 12;
    int h1 = perm[uint8_t(i + i1 + perm[uint8_t(j + j1)])] % 12;
    int h2 = perm[uint8_t(i + 1 + perm[uint8_t(j + 1)])] % 12;
    double n0 = simplexCorner(h0, x0, y0);
    double n1 = simplexCorner(h1, x1, y1);
    double n2 = simplexCorner(h2, x2, y2);
    return 70.0 * (n0 + n1 + n2);
}
