// Coverage estimates: whether more than a given share of a biome range passes
// a test, decided from random samples as soon as a Wilson score interval
// around the observed share lies clearly on one side; with the inverse error
// function (confidence level to z value) and the Wilson interval itself.
// Ownership: the range, the random state, the subject and the test's data
// belong to the caller; the estimate allocates its position list itself and
// frees it before returning.
// Thread-safety: the functions keep no state; the estimate advances the
// caller's random state and calls the test on the calling thread.
#pragma once

#include <cstdint>

#include "zadidiva/rng.h"
#include "zadidiva/scaled_range.h"

// 1: the position is covered; 0: it is not; -1: ignore it (not counted); any
// other value ends the estimate with the answer 0.
typedef int32_t (*CoverageTestFn)(void* subject, int32_t scale, int32_t x, int32_t y, int32_t z, void* data);

// r with erf(r) = x, by Newton's method from r = x; NaN for x outside -1..1.
double inverseErf(double x);

// The Wilson score interval of share p observed in n samples at z, widened by
// 2^-23 on each side. Writes both ends (either pointer may be null) and
// answers the low end.
double wilsonInterval(double n, double p, double z, double* low, double* high);

// 1 when the share of covered positions of the range is taken to exceed
// coverage at the given confidence, else 0. Positions are drawn with the
// caller's LCG; small ranges are drawn without repeating a position. An
// empty range answers 1 without calling the test. A confidence outside 0..1
// or a negative size answers 0 with an "ERR " line.
int32_t estimateAreaCoverage(void* subject, const ScaledRange* range, LcgRandom* rng, double coverage,
                             double confidence, CoverageTestFn test, void* data);
