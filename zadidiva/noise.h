// Improved-noise lattices, octave sets, the summed dual octave noise and the
// 2-D simplex sampler. Records are plain data owned by the caller; nothing here
// allocates.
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
    PerlinLattice* lattices;
};

struct DualOctaveNoise {
    double amplitude;
    PerlinOctaves octA;
    PerlinOctaves octB;
};

void latticeInit(PerlinLattice* lattice, LcgRandom* rnd);
void xLatticeInit(PerlinLattice* lattice, XoroshiroRandom* rnd);

void octavePerlinInit(PerlinOctaves* octaves, LcgRandom* rnd, PerlinLattice* lattices, int firstOctave,
                      int count);
void xOctaveLegacyInit(PerlinOctaves* octaves, XoroshiroRandom* rnd, PerlinLattice* lattices,
                       int firstOctave, int count);
void octaveInitScaled(PerlinOctaves* octaves, LcgRandom* rnd, PerlinLattice* lattices, int count,
                      double lacunarity, double lacunarityFactor, double amplitude, double amplitudeFactor);
int xOctavePerlinInit(PerlinOctaves* octaves, XoroshiroRandom* rnd, PerlinLattice* lattices,
                      const double* amplitudes, int firstOctave, int count, int maxLattices);
void dualOctavePerlinInit(DualOctaveNoise* noise, LcgRandom* rnd, PerlinLattice* latticesA,
                          PerlinLattice* latticesB, int firstOctave, int count);
int xDualOctaveInit(DualOctaveNoise* noise, XoroshiroRandom* rnd, PerlinLattice* lattices,
                    const double* amplitudes, int firstOctave, int count, int maxLattices);

double sampleLattice(const PerlinLattice* lattice, double x, double y, double z, double yAmp, double yMin);
double sampleOctaves(const PerlinOctaves* octaves, double x, double y, double z);
double sampleOctavesScaled(const PerlinOctaves* octaves, double x, double y, double z, double yAmp,
                           double yMin, int yDefault);
double sampleDualOctave(const DualOctaveNoise* noise, double x, double y, double z);
double simplexAt2D(const PerlinLattice* lattice, double x, double y);

// Shared helpers (also used by the column samplers of the Beta terrain).
inline double noiseFade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
inline double noiseLerp(double t, double a, double b) { return a + t * (b - a); }
double noiseFloor(double v);
double noiseGrad(int h, double x, double y, double z);

// The MD5-derived octave keys for octaves -16 .. 0 (index octave + 16).
void octaveKey(int octave, uint64_t* lo, uint64_t* hi);
