/*
 * Finds the biome whose parameter box lies nearest to a six-value climate sample, by
 * branch-and-bound over a band's pre-order tree. boxesOf expands each node's six range-table
 * indices into one twelve-value record per band, and Search measures squared distance to those
 * records. run enters only children strictly nearer than the best leaf so far, so on equal
 * distances the earlier leaf, or the start leaf, is kept. The public functions pick the band and
 * seed the bound from a start or cached leaf.
 */
#include "climate_tree.h"

#include <mutex>

namespace {

// The six (min, max) pairs of every node, spelled out once per band so that
// the search reads one contiguous record per node.
constexpr uint32_t kMaxNodes = 9216;
int32_t gBoxes[ZD_CLIMATE_TREE_COUNT][kMaxNodes][12];
std::once_flag gBoxesReady[ZD_CLIMATE_TREE_COUNT];

const int32_t (*boxesOf(const ClimateTree* t))[12] {
    const size_t band = size_t(t - kClimateTrees);
    // call_once makes concurrent first calls share one fill per band; the band comes from t's
    // position in kClimateTrees, so t must point into that array.
    std::call_once(gBoxesReady[band], [t, band] {
        for (uint32_t n = 0; n < t->length && n < kMaxNodes; n++)
            for (int i = 0; i < 6; i++) {
                const int32_t* r = t->ranges[(t->nodes[n] >> (8 * i)) & 0xFF];
                gBoxes[band][n][2 * i] = r[0];
                gBoxes[band][n][2 * i + 1] = r[1];
            }
    });
    return gBoxes[band];
}

struct Search {
    const ClimateTree* tree;
    const int64_t* sample;
    const int32_t (*boxes)[12];

    Search(const ClimateTree* t, const int64_t* s) : tree(t), sample(s), boxes(boxesOf(t)) {}

    uint64_t distance(uint64_t node) const {
        const int32_t* b = boxes[node];
        uint64_t sum = 0;
        for (int i = 0; i < 6; i++) {
            const int32_t* r = b + 2 * i;
            const int64_t s = sample[i];
            // Gap to the box on this axis: past max gives s - max, below min gives min - s, inside
            // gives 0; e.g. box [-1000, 2000] with s = 3000 adds 1000^2, with s = 500 adds 0.
            int64_t d = s - r[1];
            if (d <= 0) {
                d = r[0] - s;
                if (d < 0) d = 0;
            }
            sum += uint64_t(d) * uint64_t(d);
        }
        return sum;
    }

    // Nearest leaf, pruning only what is farther than the best so far, and
    // whether another leaf lies exactly as near.
    void nearestWithTie(uint64_t node, int depth, uint64_t& best, uint64_t& bestDist, bool& tie) const {
        uint64_t step;
        // The child spacing is steps[depth], moving on to the next entry while that step from node
        // would reach past the last node and a further entry exists.
        do {
            step = tree->steps[depth];
            depth++;
        } while (node + step >= tree->length && tree->steps[depth] != 0);
        const bool leaves = tree->steps[depth] == 0;
        uint64_t child = tree->nodes[node] >> 48;
        for (uint32_t k = 0; k < tree->order && child < tree->length; k++, child += step) {
            const uint64_t d = distance(child);
            if (d > bestDist) continue;
            if (!leaves) {
                nearestWithTie(child, depth, best, bestDist, tie);
            } else if (d < bestDist) {
                best = child;
                bestDist = d;
                tie = false;
            } else if (child != best) {
                tie = true;
            }
        }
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
            // A returned child is itself a leaf at distance d; otherwise the returned leaf's
            // distance is recomputed and replaces the best only when strictly smaller.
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

// The bound check lets stale or foreign start indices be rejected before the top byte is read.
bool isLeaf(const ClimateTree* t, uint64_t node) { return node < t->length && (t->nodes[node] >> 56) == 0xFF; }

}  // namespace

const ClimateTree* climateTreeFor(int32_t version) {
    const ClimateTree* chosen = &kClimateTrees[0];
    // The last band in array order whose firstVersion is at most version wins; when none qualifies
    // the first band serves.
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

uint64_t climateTreeNearestTie(const ClimateTree* t, const int64_t sample[6], uint64_t start, bool* tie) {
    Search s{t, sample};
    uint64_t best = 0, bestDist = UINT64_MAX;
    if (start && isLeaf(t, start)) {
        best = start;
        bestDist = s.distance(start);
    }
    bool equal = false;
    s.nearestWithTie(0, 0, best, bestDist, equal);
    *tie = equal;
    return best;
}

int32_t climateTreeLookup(int32_t version, const int64_t sample[6], uint64_t* cache) {
    const ClimateTree* t = climateTreeFor(version);
    Search s{t, sample};
    uint64_t best = 0, bestDist = UINT64_MAX;
    if (cache) {
        // Only the low 32 bits are read, sign-extended, so a cache value from 0x80000000 up
        // becomes a huge index that isLeaf rejects.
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
