// Improved-noise lattices, octave sets, the summed dual octave noise and the
// 2-D simplex sampler, seeded from either random source (rng.h).
// Ownership: every record is plain data owned by the caller. An octave set
// points at lattices in storage the caller provides (an array inside the
// owning noise record) and does not own them. Nothing here allocates.
// Thread-safety: initialisers write the records passed in and advance the
// random state; the samplers only read, so a seeded record may be sampled
// from several threads at once. The octave keys are built once on first use
// (a thread-safe static).
#pragma once

#include <cstdint>

#include "rng.h"

struct PerlinLattice {
    uint8_t perm[257];
    uint8_t yCell;
    double offsetX, offsetY, offsetZ;
    double amplitude;
    double lacunarity;
    double yFrac;
    double yFade;
};

struct PerlinOctaves {
    int32_t count;
    PerlinLattice* lattices;  // not owned
};

struct DualOctaveNoise {
    double amplitude;
    PerlinOctaves octA;
    PerlinOctaves octB;
};

// Initialisers. Each consumes draws from the random state passed in, which the
// next initialiser continues from; none has a result unless stated.

// One lattice from 3 + 256 draws (more when the bounded draws reject).
void latticeInit(PerlinLattice* lattice, LcgRandom* rnd);
void xLatticeInit(PerlinLattice* lattice, XoroshiroRandom* rnd);

// count lattices in the legacy order (finest first; octaves above the last
// one skipped). firstOctave + count - 1 must be <= 0 and count >= 1, otherwise
// an "ERR <name>(): unsupported octave range" line and the set is left alone.
void octavePerlinInit(PerlinOctaves* octaves, LcgRandom* rnd, PerlinLattice* lattices, int firstOctave,
                      int count);
void xOctaveLegacyInit(PerlinOctaves* octaves, XoroshiroRandom* rnd, PerlinLattice* lattices,
                       int firstOctave, int count);
// count lattices with explicit start values and factors.
void octaveInitScaled(PerlinOctaves* octaves, LcgRandom* rnd, PerlinLattice* lattices, int count,
                      double lacunarity, double lacunarityFactor, double amplitude, double amplitudeFactor);
// One lattice per non-zero amplitude, seeded from the octave keys, at most
// maxLattices (-1: no limit). Answers the number of lattices used.
int xOctavePerlinInit(PerlinOctaves* octaves, XoroshiroRandom* rnd, PerlinLattice* lattices,
                      const double* amplitudes, int firstOctave, int count, int maxLattices);
// Two legacy sets of count lattices each, B continuing from A's state.
void dualOctavePerlinInit(DualOctaveNoise* noise, LcgRandom* rnd, PerlinLattice* latticesA,
                          PerlinLattice* latticesB, int firstOctave, int count);
// Two key-seeded sets sharing the lattice storage (A's first), at most
// maxLattices together (<= 0: no limit). Answers the number of lattices used.
int xDualOctaveInit(DualOctaveNoise* noise, XoroshiroRandom* rnd, PerlinLattice* lattices,
                    const double* amplitudes, int firstOctave, int count, int maxLattices);

// Samplers: pure functions of the records and coordinates.
double sampleLattice(const PerlinLattice* lattice, double x, double y, double z, double yAmp, double yMin);
double sampleOctaves(const PerlinOctaves* octaves, double x, double y, double z);
double sampleOctavesScaled(const PerlinOctaves* octaves, double x, double y, double z, double yAmp,
                           double yMin, int yDefault);
double sampleDualOctave(const DualOctaveNoise* noise, double x, double y, double z);
double simplexAt2D(const PerlinLattice* lattice, double x, double y);

// Column samplers: one noise read at many heights of one (x, z). What depends
// on x and z alone, and the corner hashes of the current y cell, is worked
// out once; every answer equals the plain sampler's bit for bit (same
// operations in the same order). The records keep per-column scratch state,
// so each thread needs its own; the noise records are only read.
struct LatticeColumn {
    const PerlinLattice* lattice;
    double xf, zf, xt, zt;
    uint8_t hx, hz;
    int16_t cell;  // y cell of the cached corners, -1 before the first sample
    // Corner k's gradient as c[k] + s[k] * (its y offset), s in {-1, 0, 1}.
    double c[8];
    int8_t s[8];
};
// x and z as sampleLattice takes them (already scaled by the octave).
void latticeColumnInit(LatticeColumn* column, const PerlinLattice* lattice, double x, double z);
// sampleLattice(lattice, x, y, z, 0, 0).
double sampleLatticeColumn(LatticeColumn* column, double y);

struct DualOctaveColumn {
    const DualOctaveNoise* noise;
    int32_t countA, countB;  // -1: too many octaves, every sample goes to sampleDualOctave
    double x, z;
    LatticeColumn a[4], b[4];
};
void dualOctaveColumnInit(DualOctaveColumn* column, const DualOctaveNoise* noise, double x, double z);
// sampleDualOctave(noise, x, y, z).
double sampleDualOctaveColumn(DualOctaveColumn* column, double y);

// Shared helpers (also used by the column samplers of the Beta terrain).
inline double noiseFade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
inline double noiseLerp(double t, double a, double b) { return a + t * (b - a); }
// The hashes of a lattice cell's eight corners: a2, b2, a3, b3 for the
// corners at (0,0,0), (1,0,0), (0,1,0), (1,1,0); each + 1 for the same corner at z + 1.
struct CornerHashes {
    uint8_t a2, b2, a3, b3;
};
inline CornerHashes latticeCorners(const uint8_t* perm, uint8_t hx, uint8_t yCell, uint8_t hz) {
    uint8_t a1 = uint8_t(perm[hx] + yCell);
    uint8_t b1 = uint8_t(perm[uint8_t(hx + 1)] + yCell);
    return CornerHashes{uint8_t(perm[a1] + hz), uint8_t(perm[b1] + hz), uint8_t(perm[uint8_t(a1 + 1)] + hz),
                        uint8_t(perm[uint8_t(b1 + 1)] + hz)};
}
double noiseFloor(double v);
double noiseGrad(int h, double x, double y, double z);

// The MD5-derived octave keys for octaves -16 .. 0 (index octave + 16); both
// words 0 for an octave outside that range.
void octaveKey(int octave, uint64_t* lo, uint64_t* hi);
