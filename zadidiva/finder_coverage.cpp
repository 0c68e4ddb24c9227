// Sampled coverage estimates with a Wilson score stop rule.
#include "finder_coverage.h"

#include <cmath>
#include <cstdlib>

#include "report.h"

namespace {

constexpr double kCoverageEps = 0x1.0p-23;

struct Interval {
    double centre, half;
};

// The Wilson score interval for n trials with success ratio p, widened by kCoverageEps.
Interval wilson(double n, double p, double z) {
    const double a = z * z / n;
    const double centre = (p + a / 2) / (1 + a);
    const double half = z / (1 + a) * std::sqrt((p * (1 - p) + a / 4) / n) + kCoverageEps;
    return Interval{centre, half};
}

}  // namespace

double inverseErf(double x) {
    // Beyond -1..1 (or NaN) there is no root, and the iteration would not end.
    if (!(x >= -1.0 && x <= 1.0)) return std::nan("");
    double r = x, d;
    do {
        // A Newton step on erf(r) - x: erf' is 2/sqrt(pi) x exp(-r^2), and 0.886... is sqrt(pi)/2.
        d = (std::erf(r) - x) * std::exp(r * r) * 0.8862269254527579;
        r -= d;
    } while (std::fabs(d) > kCoverageEps);
    return r;
}

double wilsonInterval(double n, double p, double z, double* low, double* high) {
    const Interval w = wilson(n, p, z);
    const double lo = w.centre - w.half, hi = w.centre + w.half;
    if (low) *low = lo;
    if (high) *high = hi;
    return lo;
}

int32_t estimateAreaCoverage(void* subject, const ScaledRange* range, LcgRandom* rng, double coverage,
                             double confidence, CoverageTestFn test, void* data) {
    if (range->sx < 0 || range->sz < 0 || range->sy < 0) {
        zdReportError("estimateAreaCoverage: negative range size");
        return 0;
    }
    if (!(confidence >= 0.0 && confidence <= 1.0)) {
        zdReportError("estimateAreaCoverage: confidence outside 0 to 1");
        return 0;
    }
    const int32_t sx = range->sx, sz = range->sz, sy = range->sy == 0 ? 1 : range->sy;
    const int64_t total = int64_t(sx) * sz * sy;
    if (total == 0) return 1;
    // The two-sided normal quantile; confidence 0.95 gives about 1.96.
    const double z = 1.4142135623730951 * inverseErf(confidence);

    // Small ranges are drawn without replacement from a list of positions
    // (index = (dy * sz + dz) * sx + dx); without the list, with replacement.
    int32_t* list = nullptr;
    // This holds when total < 16 z^2, so about 61 positions or fewer at 0.95.
    if (double(total) < 4 * z * std::sqrt(double(total)) && total <= 2147483646) {
        list = static_cast<int32_t*>(std::malloc(size_t(total) * sizeof(int32_t)));
        if (list)
            for (int64_t k = 0; k < total; k++) list[k] = int32_t(k);
    }

    const double reference = 2 * wilson(z * std::sqrt(double(total)), coverage, z).half;
    int64_t samples = 0, hits = 0;
    int32_t answer = 1;
    for (int64_t draw = 0; draw < total; draw++) {
        int32_t dx, dy, dz;
        if (list) {
            // Each pick is swapped into the last slot still in play, so the next draw over left -
            // 1 slots cannot repeat it.
            const int32_t left = int32_t(total - draw);
            const int32_t k = lcgNextInt(rng, left);
            const int32_t pick = list[k];
            list[k] = list[left - 1];
            list[left - 1] = pick;
            // The index is split back into its parts. With sx 3 and sz 4, index 17 gives dx 2, dz
            // 1, dy 1.
            dx = pick % sx;
            dz = (pick / sx) % sz;
            dy = pick / sx / sz;
        } else {
            dx = lcgNextInt(rng, sx);
            dy = lcgNextInt(rng, sy);
            dz = lcgNextInt(rng, sz);
        }
        // The offset is added unsigned, so a sum past INT32_MAX wraps instead of overflowing as a
        // signed value.
        const int32_t result =
            test(subject, range->scale, int32_t(uint32_t(range->x) + uint32_t(dx)),
                 int32_t(uint32_t(range->y) + uint32_t(dy)), int32_t(uint32_t(range->z) + uint32_t(dz)), data);
        // A result of -1 skips the position without counting it. Any result other than 0 or 1 ends
        // the search with 0.
        if (result == -1) continue;
        if (result != 0 && result != 1) {
            answer = 0;
            break;
        }
        samples++;
        hits += result;
        const double n = double(samples), p = double(hits) / n;
        const Interval w = wilson(n, p, z);
        const double low = w.centre - w.half, high = w.centre + w.half, half = w.half;
        // A result is final once the interval, widened by 1/n, lies wholly above or wholly below
        // coverage.
        if (low - 1 / n > coverage) {
            answer = 1;
            break;
        }
        if (coverage > high + 1 / n) {
            answer = 0;
            break;
        }
        // Otherwise the search stops once the interval is narrower than the reference width and
        // answers by the side p is on. A range exhausted undecided answers 1.
        if (reference > 2 * half) {
            answer = p > coverage ? 1 : 0;
            break;
        }
    }
    std::free(list);
    return answer;
}
