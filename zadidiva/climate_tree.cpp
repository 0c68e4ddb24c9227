#include "climate_tree.h"

namespace {

struct Search {
    const ClimateTree* tree;
    const int64_t* sample;

    uint64_t distance(uint64_t node) const {
        const uint64_t v = tree->nodes[node];
        uint64_t sum = 0;
        for (int i = 0; i < 6; i++) {
            const int32_t* r = tree->ranges[(v >> (8 * i)) & 0xFF];
            const int64_t s = sample[i];
            int64_t d = s - r[1];
            if (d <= 0) {
                d = r[0] - s;
                if (d < 0) d = 0;
            }
            sum += uint64_t(d) * uint64_t(d);
        }
        return sum;
    }

    bool other(uint64_t node, int depth, uint64_t leaf, uint64_t limit) const {
        uint64_t step;
        do {
            step = tree->steps[depth];
            depth++;
        } while (node + step >= tree->length && tree->steps[depth] != 0);
        uint64_t child = tree->nodes[node] >> 48;
        for (uint32_t k = 0; k < tree->order && child < tree->length; k++, child += step) {
            if (distance(child) > limit) continue;
            if (tree->steps[depth] == 0) {
                if (child != leaf) return true;
            } else if (other(child, depth, leaf, limit)) {
                return true;
            }
        }
        return false;
    }

    uint64_t run(uint64_t node, int depth, uint64_t best, uint64_t& bestDist) const {
        if (tree->steps[depth] == 0) return node;
        uint64_t step;
        do {
            step = tree->steps[depth];
            depth++;
        } while (node + step >= tree->length && tree->steps[depth] != 0);
        uint64_t child = tree->nodes[node] >> 48;
        for (uint32_t k = 0; k < tree->order && child < tree->length; k++, child += step) {
            const uint64_t d = distance(child);
            if (d >= bestDist) continue;
            uint64_t dr = bestDist;
            const uint64_t r = run(child, depth, best, dr);
            if (r == child) {
                best = child;
                bestDist = d;
            } else {
                dr = distance(r);
                if (dr < bestDist) {
                    best = r;
                    bestDist = dr;
                }
            }
        }
        return best;
    }
};

bool isLeaf(const ClimateTree* t, uint64_t node) { return node < t->length && (t->nodes[node] >> 56) == 0xFF; }

}  // namespace

const ClimateTree* climateTreeFor(int32_t version) {
    const ClimateTree* chosen = &kClimateTrees[0];
    for (const ClimateTree& t : kClimateTrees)
        if (version >= t.firstVersion) chosen = &t;
    return chosen;
}

uint64_t climateTreeNearest(const ClimateTree* t, const int64_t sample[6], uint64_t start, uint64_t* distance) {
    Search s{t, sample};
    uint64_t best = 0, bestDist = UINT64_MAX;
    if (start && isLeaf(t, start)) {
        best = start;
        bestDist = s.distance(start);
    }
    best = s.run(0, 0, best, bestDist);
    if (distance) *distance = s.distance(best);
    return best;
}

bool climateTreeHasOtherAt(const ClimateTree* t, const int64_t sample[6], uint64_t leaf, uint64_t distance) {
    Search s{t, sample};
    return s.other(0, 0, leaf, distance);
}

int32_t climateTreeLookup(int32_t version, const int64_t sample[6], uint64_t* cache) {
    const ClimateTree* t = climateTreeFor(version);
    Search s{t, sample};
    uint64_t best = 0, bestDist = UINT64_MAX;
    if (cache) {
        const uint64_t start = uint64_t(int64_t(int32_t(uint32_t(*cache))));
        if (isLeaf(t, start)) {
            best = start;
            bestDist = s.distance(start);
        }
    }
    best = s.run(0, 0, best, bestDist);
    if (cache) *cache = best;
    return int32_t((t->nodes[best] >> 48) & 0xFF);
}
