/*
 * Computes each layer's grid rectangle by asking its parents for their rectangle and transforming
 * it within the same buffer, and also holds the salt, seeding, scale and buffer-size walks the
 * chain needs. Most single-parent rules go through edge2Layer, which fetches a one-cell margin and
 * passes each rule its eight neighbours, or edge0Layer, which rewrites the parent's cells where
 * they stand. Zooms and Voronoi steps read a smaller parent rectangle and build the result above
 * it before moving it to the front. Per-cell randomness comes from layerCellSeed on layer
 * coordinates, chained with layerStep and the start salt, so seedLayerChain must run before any
 * map call. The stack builder at the end wires these functions into the 61 slots.
 */
#include "layers.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "biomes.h"
#include "hashes.h"
#include "report.h"

using std::int64_t;

// Salts 0 and -1 pass through unchanged (as 0 and all ones), because seedLayerChain gives those
// two values their own meaning; any other salt is mixed with itself three times through layerStep.
uint64_t layerSaltOf(int64_t smallSalt) {
    if (smallSalt == 0 || smallSalt == -1) return uint64_t(smallSalt);
    uint64_t n = uint64_t(smallSalt);
    return layerStep(layerStep(layerStep(n, n), n), n);
}

// Each parent gets the child's scale times the child's zoom. For example, a Voronoi slot at 1 with
// zoom 4 gives its parent 4, and a zoom-2 layer under that passes 8 on. The product is formed in
// 64 bits before narrowing.
void propagateLayerScale(BiomeLayer* layer, int32_t scale) {
    layer->scale = scale;
    if (layer->p) propagateLayerScale(layer->p, int32_t(int64_t(scale) * layer->zoom));
    if (layer->p2) propagateLayerScale(layer->p2, int32_t(int64_t(scale) * layer->zoom));
}

// Parents are seeded before the layer itself, second parent first. A slot reached along two paths
// is seeded again with the same values, so the result does not depend on how often it is visited.
void seedLayerChain(BiomeLayer* layer, uint64_t seed) {
    if (layer->p2) seedLayerChain(layer->p2, seed);
    if (layer->p) seedLayerChain(layer->p, seed);
    // The lattice is built from an LCG seeded with the world seed itself, not from the layer salt.
    if (layer->noise) {
        LcgRandom r = lcgSetSeed(seed);
        latticeInit(layer->noise, &r);
    }
    uint64_t L = layer->layerSalt;
    // Salt 0 leaves both seeds zero. All ones stores a SHA-256 hash of the world seed as startSalt
    // for the hashed Voronoi. Any other salt steps the world seed three times with it, and
    // startSeed is one more step with 0.
    if (L == 0) {
        layer->startSalt = 0;
        layer->startSeed = 0;
    } else if (L == ~0ULL) {
        layer->startSalt = hashSeedSha256(seed);
        layer->startSeed = 0;
    } else {
        uint64_t s = layerStep(layerStep(layerStep(seed, L), L), L);
        layer->startSalt = s;
        layer->startSeed = layerStep(s, 0);
    }
}

void initBiomeLayer(BiomeLayer* layer, AreaFunction fn, int version, int zoom, int edge, int64_t smallSalt,
                    BiomeLayer* parent, BiomeLayer* parent2) {
    // Zeroing first clears scale, lattice pointer and both seeds, so the layer is unusable for map
    // calls until propagateLayerScale and seedLayerChain have run; version, zoom and edge are
    // narrowed to 8 bits.
    std::memset(layer, 0, sizeof *layer);
    layer->getMap = fn;
    layer->version = int8_t(version);
    layer->zoom = int8_t(zoom);
    layer->edge = int8_t(edge);
    layer->layerSalt = layerSaltOf(smallSalt);
    layer->p = parent;
    layer->p2 = parent2;
}

void layerChainArea(const BiomeLayer* layer, int64_t width, int64_t depth, int64_t* maxWidth,
                    int64_t* maxDepth, int64_t* sum) {
    // Follows parents the same way the map calls do: it grows the area by each layer's edge and
    // shrinks it by its zoom, tracking the widest and deepest rectangle and the sum of side
    // buffers.
    while (layer) {
        width += layer->edge;
        depth += layer->edge;
        // Two-parent and zooming layers keep extra data beside their result, so their grown area
        // is added; e.g. a 16 x 16 request at a zoom layer adds 19 x 19 = 361.
        if (layer->p2 || layer->zoom != 1) *sum += width * depth;
        if (width > *maxWidth) *maxWidth = width;
        if (depth > *maxDepth) *maxDepth = depth;
        // Example: 16 + 3 = 19, then 19 >> 1 = 9, which matches the 9 parent cells zoomLayer asks
        // for when x is even.
        if (layer->zoom == 2) {
            width >>= 1;
            depth >>= 1;
        } else if (layer->zoom == 4) {
            width >>= 2;
            depth >>= 2;
        }
        // The first parent is walked by recursion, and the second by continuing the loop with the
        // already shrunk size.
        layerChainArea(layer->p, width, depth, maxWidth, maxDepth, sum);
        layer = layer->p2;
    }
}

namespace {

// Both read from bit 24 of a stepped seed; J maps ten bits to a jitter from -18432 to 18396 in
// steps of 36.
inline int bit24(uint64_t v) { return int((v >> 24) & 1); }
inline int64_t J(uint64_t v) { return 36 * int64_t((v >> 24) & 1023) - 18432; }

inline int32_t missingParent(const char* name) {
    char msg[128];
    // snprintf cuts the message to fit 128 bytes, so a long name cannot overrun msg.
    std::snprintf(msg, sizeof msg, "%s() requires a parent layer", name);
    zdReportError(msg);
    return ZD_ERR_CHAIN;
}

// Asks the parent for the area grown by one cell on each side.
inline int32_t parentEdge2(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    // The parent rectangle is (w + 2) x (h + 2), starting one cell up and to the left, so every
    // output cell has all eight neighbours.
    return l->p->getMap(l->p, out, x - 1, z - 1, w + 2, h + 2);
}

struct Neigh {
    int32_t c, n, e, w, s, nw, ne, sw, se;
};

// Output cell (i, j) is centred at (i + 1, j + 1) of the parent grid with row stride pw; n is the
// row above and s the row below.
inline Neigh neighbours(const int32_t* in, int64_t pw, int64_t i, int64_t j) {
    Neigh q;
    q.c = in[(i + 1) + (j + 1) * pw];
    q.n = in[(i + 1) + j * pw];
    q.s = in[(i + 1) + (j + 2) * pw];
    q.w = in[i + (j + 1) * pw];
    q.e = in[(i + 2) + (j + 1) * pw];
    q.nw = in[i + j * pw];
    q.ne = in[(i + 2) + j * pw];
    q.sw = in[i + (j + 2) * pw];
    q.se = in[(i + 2) + (j + 2) * pw];
    return q;
}

// Runs an edge-2 rule over the area; rule(cell, X, Z) -> value.
template <class Rule>
int32_t edge2Layer(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h, const char* name,
                   Rule rule) {
    if (!l->p) return missingParent(name);
    int32_t err = parentEdge2(l, out, x, z, w, h);
    if (err) return err;
    // Writing out[i + j*w] over the parent data in place works because, in row-major order, that
    // index never exceeds i + j*(w + 2), the lowest index any later cell still reads.
    int64_t pw = int64_t(w) + 2;
    for (int64_t j = 0; j < h; j++) {
        for (int64_t i = 0; i < w; i++) {
            Neigh q = neighbours(out, pw, i, j);
            // Rules get absolute coordinates, so per-cell draws do not depend on where the request
            // rectangle starts.
            out[i + j * w] = rule(q, int64_t(x) + i, int64_t(z) + j);
        }
    }
    return 0;
}

// Runs an edge-0 rule in place over the parent's area.
template <class Rule>
int32_t edge0Layer(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h, const char* name,
                   Rule rule) {
    if (!l->p) return missingParent(name);
    // The result replaces each parent cell where it stands, so this path needs no margin and no
    // extra buffer.
    int32_t err = l->p->getMap(l->p, out, x, z, w, h);
    if (err) return err;
    for (int64_t j = 0; j < h; j++) {
        for (int64_t i = 0; i < w; i++) {
            int32_t& v = out[i + j * w];
            v = rule(v, int64_t(x) + i, int64_t(z) + j);
        }
    }
    return 0;
}

int32_t zoomLayer(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h, bool majority) {
    if (!l->p) return missingParent(majority ? "mapZoomMajority" : "mapZoomRandom");
    // Arithmetic shifts floor negative coordinates. Example: x = -3, w = 4 gives pX = -2 and pW =
    // (1 >> 1) + 2 + 1 = 3. Those parents cover child cells -4 to 1, and -3 to 0 are wanted.
    int64_t pX = x >> 1, pZ = z >> 1;
    int64_t pW = ((int64_t(x) + w) >> 1) - pX + 1;
    int64_t pH = ((int64_t(z) + h) >> 1) - pZ + 1;
    int32_t err = l->p->getMap(l->p, out, int32_t(pX), int32_t(pZ), int32_t(pW), int32_t(pH));
    if (err) return err;
    // The zoomed result is built just past the parent data and moved down at the end; the two
    // areas can overlap, hence memmove.
    int32_t* tmp = out + pW * pH;
    const uint64_t salt = l->startSalt;
    const int64_t x1 = int64_t(x) + w, z1 = int64_t(z) + h;

    for (int64_t pj = 0; pj < pH; pj++) {
        int64_t Z0 = 2 * (pZ + pj);
        // evenZ and oddZ say which of this parent row's two child rows fall inside the request; a
        // parent whose children all lie outside is skipped.
        bool evenZ = Z0 >= z && Z0 < z1;
        bool oddZ = Z0 + 1 >= z && Z0 + 1 < z1;
        if (!evenZ && !oddZ) continue;
        for (int64_t pi = 0; pi < pW; pi++) {
            int64_t X0 = 2 * (pX + pi);
            bool evenX = X0 >= x && X0 < x1;
            bool oddX = X0 + 1 >= x && X0 + 1 < x1;
            if (!evenX && !oddX) continue;
            int32_t A = out[pi + pj * pW];
            // B, C and D are read only when a child that needs them is inside the request, which
            // keeps reads inside the parent rectangle. Using A in their place changes no written
            // value, because each written child depends only on parents that were read.
            int32_t B = oddX ? out[pi + 1 + pj * pW] : A;
            int32_t C = oddZ ? out[pi + (pj + 1) * pW] : A;
            int32_t D = (oddX && oddZ) ? out[pi + 1 + (pj + 1) * pW] : A;
            int32_t vEE = A, vEO = A, vOE = A, vOO = A;  // (x parity, z parity)
            // When all four parents agree, every child copies A and no draws are made.
            if (!(A == B && A == C && A == D)) {
                // The draws come from the even child's block coordinates, chained with the start
                // salt. cs picks A or C for the cell below, and cs1 picks A or B for the cell to
                // the right. Bits 24-25 of cs2 pick one of the four for the diagonal child.
                uint64_t cs = layerCellSeed(l, X0, Z0);
                uint64_t cs1 = layerStep(cs, salt);
                uint64_t cs2 = layerStep(cs1, salt);
                vEO = bit24(cs) ? C : A;
                vOE = bit24(cs1) ? B : A;
                int r = int((cs2 >> 24) & 3);
                int32_t pickRandom = r == 0 ? A : r == 1 ? B : r == 2 ? C : D;
                if (majority) {
                    // The value matching most of the others wins, and ties take the random pick.
                    // A=1, B=2, C=2, D=3 gives cA=0, cB=1, cC=0, so B wins. A=B=1, C=D=2 ties
                    // one-all and draws.
                    int cA = (A == B) + (A == C) + (A == D);
                    int cB = (B == C) + (B == D);
                    int cC = (C == D);
                    if (cA > cB && cA > cC)
                        vOO = A;
                    else if (cB > cA)
                        vOO = B;
                    else if (cC > cA)
                        vOO = C;
                    else
                        vOO = pickRandom;
                } else {
                    vOO = pickRandom;
                }
            }
            int64_t ci = X0 - x, cj = Z0 - z;
            if (evenZ) {
                if (evenX) tmp[ci + cj * w] = vEE;
                if (oddX) tmp[ci + 1 + cj * w] = vOE;
            }
            if (oddZ) {
                if (evenX) tmp[ci + (cj + 1) * w] = vEO;
                if (oddX) tmp[ci + 1 + (cj + 1) * w] = vOO;
            }
        }
    }
    std::memmove(out, tmp, size_t(w) * size_t(h) * sizeof(int32_t));
    return 0;
}

}  // namespace

int32_t mapZoomMajority(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return zoomLayer(l, out, x, z, w, h, true);
}

int32_t mapZoomRandom(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return zoomLayer(l, out, x, z, w, h, false);
}

int32_t mapContinentSeed(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    // Uses no parent: each cell is land (1) one time in ten, otherwise ocean (0), from its own
    // cell seed.
    for (int64_t j = 0; j < h; j++)
        for (int64_t i = 0; i < w; i++)
            out[i + j * w] = layerNextInt(layerCellSeed(l, x + i, z + j), 10) == 0 ? 1 : 0;
    // When the rectangle holds (0, 0), that cell is forced to land; e.g. x = -5, z = -2, w = 10
    // puts it at index 5 + 2*10 = 25.
    if (x <= 0 && int64_t(x) + w > 0 && z <= 0 && int64_t(z) + h > 0) out[-int64_t(x) - int64_t(z) * w] = 1;
    return 0;
}

int32_t mapSnowyLand(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return edge2Layer(l, out, x, z, w, h, "mapSnowyLand", [l](const Neigh& q, int64_t X, int64_t Z) {
        // Zero stays zero; any other cell becomes the snowy_tundra id one time in five, else 1.
        if (q.c == 0) return 0;
        return layerNextInt(layerCellSeed(l, X, Z), 5) == 0 ? int32_t(snowy_tundra) : 1;
    });
}

int32_t mapClimateClasses(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return edge2Layer(l, out, x, z, w, h, "mapClimateClasses", [l](const Neigh& q, int64_t X, int64_t Z) {
        // Shallow ocean ids pass through. Land draws one of six: 0 gives class 4, 1 gives class 3,
        // and the other four give class 1.
        if (isShallowOceanBiome(q.c)) return q.c;
        int r = layerNextInt(layerCellSeed(l, X, Z), 6);
        return r == 0 ? 4 : r == 1 ? 3 : 1;
    });
}

int32_t mapSpecialClimate(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return edge0Layer(l, out, x, z, w, h, "mapSpecialClimate", [l](int32_t c, int64_t X, int64_t Z) {
        // Zero is never flagged. One other cell in 13 gets a value from 1 to 15 in bits 8-11,
        // drawn from the cell seed stepped once more with the start salt; mapClimateBiomes reads
        // those bits as its special flag.
        if (c == 0) return c;
        uint64_t d1 = layerCellSeed(l, X, Z);
        if (layerNextInt(d1, 13) == 0) {
            uint64_t d2 = layerStep(d1, l->startSalt);
            c |= (1 + layerNextInt(d2, 15)) << 8;
        }
        return c;
    });
}

int32_t mapAddIslands(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return edge2Layer(l, out, x, z, w, h, "mapAddIslands", [l](const Neigh& q, int64_t X, int64_t Z) {
        // An ocean cell whose four sides are also ocean becomes land half the time; diagonals are
        // not checked.
        if (q.c == 0 && q.n == 0 && q.e == 0 && q.w == 0 && q.s == 0)
            return layerNextInt(layerCellSeed(l, X, Z), 2) == 0 ? 1 : 0;
        return q.c;
    });
}

int32_t mapWarmEdges(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return edge2Layer(l, out, x, z, w, h, "mapWarmEdges", [](const Neigh& q, int64_t, int64_t) {
        // Class 1 touching 3 or 4 along a side becomes 2; with mapColdEdges after it, no class 4
        // is left beside a 1 or 2 along a side.
        if (q.c != 1) return q.c;
        auto cold = [](int32_t v) { return v == 3 || v == 4; };
        return (cold(q.n) || cold(q.e) || cold(q.w) || cold(q.s)) ? 2 : q.c;
    });
}

int32_t mapColdEdges(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return edge2Layer(l, out, x, z, w, h, "mapColdEdges", [](const Neigh& q, int64_t, int64_t) {
        // Class 4 touching 1 or 2 along a side becomes 3.
        if (q.c != 4) return q.c;
        auto warm = [](int32_t v) { return v == 1 || v == 2; };
        return (warm(q.n) || warm(q.e) || warm(q.w) || warm(q.s)) ? 3 : q.c;
    });
}

int32_t mapMushroomIslands(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return edge2Layer(l, out, x, z, w, h, "mapMushroomIslands", [l](const Neigh& q, int64_t X, int64_t Z) {
        // Needs the centre and all four diagonals to be 0 (sides are not checked); the one-in-100
        // draw is only made then.
        if (q.c == 0 && q.nw == 0 && q.ne == 0 && q.sw == 0 && q.se == 0 &&
            layerNextInt(layerCellSeed(l, X, Z), 100) == 0)
            return int32_t(mushroom_fields);
        return q.c;
    });
}

int32_t mapDeepOceans(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return edge2Layer(l, out, x, z, w, h, "mapDeepOceans", [](const Neigh& q, int64_t, int64_t) {
        // Applies only when the centre and its four sides are all shallow ocean; the five listed
        // types get their deep form, and any other shallow id stays.
        if (isShallowOceanBiome(q.c) && isShallowOceanBiome(q.n) && isShallowOceanBiome(q.e) &&
            isShallowOceanBiome(q.w) && isShallowOceanBiome(q.s)) {
            switch (q.c) {
                case ocean: return int32_t(deep_ocean);
                case frozen_ocean: return int32_t(deep_frozen_ocean);
                case warm_ocean: return int32_t(deep_warm_ocean);
                case lukewarm_ocean: return int32_t(deep_lukewarm_ocean);
                case cold_ocean: return int32_t(deep_cold_ocean);
                default: break;
            }
        }
        return q.c;
    });
}

int32_t mapRiverNoise(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    // Positive cells get 2 plus a draw below n: 2-3 before version 10, 2-300000 from 10 on; other
    // cells become 0. mapRiverEdges compares these values (only their parity from version 10), and
    // mapHills takes them modulo 29.
    const int32_t n = l->version < 10 ? 2 : 299999;
    return edge0Layer(l, out, x, z, w, h, "mapRiverNoise", [l, n](int32_t c, int64_t X, int64_t Z) {
        if (c > 0) return 2 + layerNextInt(layerCellSeed(l, X, Z), n);
        return 0;
    });
}

int32_t mapBambooJungle(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return edge0Layer(l, out, x, z, w, h, "mapBambooJungle", [l](int32_t c, int64_t X, int64_t Z) {
        // One jungle cell in ten becomes bamboo_jungle.
        if (c == jungle && layerNextInt(layerCellSeed(l, X, Z), 10) == 0) return int32_t(bamboo_jungle);
        return c;
    });
}

int32_t mapSunflowerPlains(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return edge0Layer(l, out, x, z, w, h, "mapSunflowerPlains", [l](int32_t c, int64_t X, int64_t Z) {
        // One plains cell in 57 becomes sunflower_plains.
        if (c == plains && layerNextInt(layerCellSeed(l, X, Z), 57) == 0) return int32_t(sunflower_plains);
        return c;
    });
}

int32_t mapSwampJungleRivers(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return edge0Layer(l, out, x, z, w, h, "mapSwampJungleRivers", [l](int32_t c, int64_t X, int64_t Z) {
        // Swamp turns to river one time in six, and jungle or jungle_hills one in eight; both
        // tests use the same cell seed, and a cell can meet only one.
        if (c == swamp && layerNextInt(layerCellSeed(l, X, Z), 6) == 0) return int32_t(river);
        if ((c == jungle || c == jungle_hills) && layerNextInt(layerCellSeed(l, X, Z), 8) == 0)
            return int32_t(river);
        return c;
    });
}

int32_t mapOceanTemperature(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    // The lattice is the only input, so its absence is reported as a missing parent. Each cell
    // samples it at coordinates divided by 8 and is sorted by thresholds: 0.3 gives
    // lukewarm_ocean, and -0.3 gives cold_ocean.
    if (!l->noise) return missingParent("mapOceanTemperature");
    for (int64_t j = 0; j < h; j++) {
        for (int64_t i = 0; i < w; i++) {
            double X = double(x + i), Z = double(z + j);
            double v = sampleLattice(l->noise, X / 8.0, Z / 8.0, 0, 0, 0);
            int32_t t;
            if (v > 0.4)
                t = warm_ocean;
            else if (v > 0.2)
                t = lukewarm_ocean;
            else if (v < -0.4)
                t = frozen_ocean;
            else if (v < -0.2)
                t = cold_ocean;
            else
                t = ocean;
            out[i + j * w] = t;
        }
    }
    return 0;
}

namespace {

template <bool kClassic>
int32_t spreadLandImpl(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h,
                       const char* name) {
    const uint64_t salt = l->startSalt;
    // Land with any ocean diagonal erodes one time in five. The plain variant keeps class 4; the
    // classic one turns snowy_tundra into frozen_ocean. Everything else becomes 0.
    return edge2Layer(l, out, x, z, w, h, name, [l, salt](const Neigh& q, int64_t X, int64_t Z) {
        bool anyDiagZero = q.nw == 0 || q.ne == 0 || q.sw == 0 || q.se == 0;
        if (q.c != 0) {
            if (!anyDiagZero) return q.c;
            uint64_t d = layerCellSeed(l, X, Z);
            if (layerNextInt(d, 5) == 0) {
                if (kClassic) return q.c == snowy_tundra ? int32_t(frozen_ocean) : 0;
                return q.c == 4 ? 4 : 0;
            }
            return q.c;
        }
        // Ocean with only ocean diagonals stays 0.
        if (q.nw == 0 && q.ne == 0 && q.sw == 0 && q.se == 0) return 0;
        uint64_t d = layerCellSeed(l, X, Z);
        // One non-zero diagonal is chosen by reservoir sampling. The k-th non-zero diagonal
        // replaces the pick when a draw below k gives 0. Each draw after the first steps the seed
        // with the salt; with nw and se non-zero, nw is drawn with bound 1 and se with bound 2.
        bool first = true;
        int32_t pick = 1;
        int32_t k = 1;
        for (int32_t v : {q.nw, q.ne, q.sw, q.se}) {
            if (v == 0) continue;
            if (!first) d = layerStep(d, salt);
            first = false;
            if (layerNextInt(d, k) == 0) pick = v;
            k++;
        }
        // After one more step, a third of the time the picked land spreads into this cell;
        // otherwise it passes through the same erosion rule as land.
        d = layerStep(d, salt);
        if (layerNextInt(d, 3) == 0) return pick;
        if (kClassic) return pick == snowy_tundra ? int32_t(frozen_ocean) : 0;
        return pick == 4 ? 4 : 0;
    });
}

}  // namespace

int32_t mapSpreadLand(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return spreadLandImpl<false>(l, out, x, z, w, h, "mapSpreadLand");
}

int32_t mapSpreadLandClassic(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return spreadLandImpl<true>(l, out, x, z, w, h, "mapSpreadLandClassic");
}

int32_t mapSpreadLandBeta(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return edge2Layer(l, out, x, z, w, h, "mapSpreadLandBeta", [l](const Neigh& q, int64_t X, int64_t Z) {
        // Ocean with any non-zero diagonal becomes 1 when a draw below 3 is 2 (one in three). Land
        // 1 with any diagonal other than 1 becomes 0 when a draw below 5 is 4 (one in five). Other
        // values stay.
        if (q.c == 0 && (q.nw != 0 || q.ne != 0 || q.sw != 0 || q.se != 0))
            return layerNextInt(layerCellSeed(l, X, Z), 3) / 2;
        if (q.c == 1 && (q.nw != 1 || q.ne != 1 || q.sw != 1 || q.se != 1))
            return 1 - layerNextInt(layerCellSeed(l, X, Z), 5) / 4;
        return q.c;
    });
}

int32_t mapClimateBiomes(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    const int v = l->version;
    return edge0Layer(l, out, x, z, w, h, "mapClimateBiomes", [l, v](int32_t c, int64_t X, int64_t Z) -> int32_t {
        // Bits 8-11 carry the special flag from mapSpecialClimate and are cleared before the class
        // is read.
        int32_t m = c & ~0xf00;
        // From version 10, oceans pass through and classes 1 to 4 each index their own table with
        // one draw. Repeated entries weight the choice: class 1's first value fills three of six
        // slots and comes out half the time. Flagged cells of classes 1-3 take a fixed or
        // one-in-three choice instead.
        if (v >= 10) {
            bool special = (c & 0xf00) != 0;
            if (isOceanBiome(m)) return m;
            uint64_t d = layerCellSeed(l, X, Z);
            switch (m) {
                case 1:
                    if (special) return layerNextInt(d, 3) == 0 ? badlands_plateau : wooded_badlands_plateau;
                    {
                        static const int32_t t[6] = {2, 2, 2, 35, 35, 1};
                        return t[layerNextInt(d, 6)];
                    }
                case 2:
                    if (special) return jungle;
                    {
                        static const int32_t t[6] = {4, 29, 3, 1, 27, 6};
                        return t[layerNextInt(d, 6)];
                    }
                case 3:
                    if (special) return giant_tree_taiga;
                    {
                        static const int32_t t[4] = {4, 3, 5, 1};
                        return t[layerNextInt(d, 4)];
                    }
                case 4: {
                    static const int32_t t[4] = {12, 12, 12, 30};
                    return t[layerNextInt(d, 4)];
                }
                // Any other value, including mushroom_fields from the mushroom layer, yields
                // mushroom_fields.
                default:
                    return mushroom_fields;
            }
        }
        // Before version 10, 0 and mushroom_fields pass; every other cell draws once from its
        // seed.
        if (m == 0 || m == mushroom_fields) return m;
        uint64_t d = layerCellSeed(l, X, Z);
        // From version 5 the seven-entry draw is made for every land cell. Class 1 takes it as is.
        // Other land becomes snowy_tundra, unless from version 6 the draw was taiga.
        if (v >= 5) {
            static const int32_t t7[7] = {2, 4, 3, 6, 1, 5, 21};
            int32_t t = t7[layerNextInt(d, 7)];
            if (m == 1) return t;
            if (v >= 6 && t == taiga) return taiga;
            return snowy_tundra;
        }
        if (m == 1) {
            static const int32_t t6[6] = {2, 4, 3, 6, 1, 5};
            return t6[layerNextInt(d, 6)];
        }
        return snowy_tundra;
    });
}

int32_t mapBiomeEdges(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    const int v = l->version;
    // Only the four sides count. Desert beside snowy_tundra becomes wooded_mountains. Swamp beside
    // desert or snowy types becomes plains, or else jungle_edge beside jungle types. The three
    // plateau-like ids keep themselves only when biomesAlike holds for all four sides; otherwise
    // they fall back to taiga or badlands.
    return edge2Layer(l, out, x, z, w, h, "mapBiomeEdges", [v](const Neigh& q, int64_t, int64_t) -> int32_t {
        auto any = [&](auto pred) { return pred(q.n) || pred(q.e) || pred(q.w) || pred(q.s); };
        switch (q.c) {
            case desert:
                return any([](int32_t b) { return b == snowy_tundra; }) ? int32_t(wooded_mountains) : q.c;
            case swamp:
                if (any([](int32_t b) { return b == desert || b == snowy_tundra || b == snowy_taiga; }))
                    return plains;
                if (any([](int32_t b) { return b == jungle || b == bamboo_jungle; })) return jungle_edge;
                return q.c;
            case giant_tree_taiga:
            case wooded_badlands_plateau:
            case badlands_plateau:
                if (biomesAlike(v, q.n, q.c) && biomesAlike(v, q.e, q.c) && biomesAlike(v, q.w, q.c) &&
                    biomesAlike(v, q.s, q.c))
                    return q.c;
                return q.c == giant_tree_taiga ? int32_t(taiga) : int32_t(badlands);
            default:
                return q.c;
        }
    });
}

int32_t mapHills(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    // Both parents are read with a one-cell margin, and the river-noise grid sits right after the
    // biome grid in out.
    if (!l->p || !l->p2) {
        zdReportError("mapHills() requires two parents! Use setupMultiLayer()");
        return ZD_ERR_CHAIN;
    }
    int64_t pw = int64_t(w) + 2, ph = int64_t(h) + 2;
    int32_t err = l->p->getMap(l->p, out, x - 1, z - 1, w + 2, h + 2);
    if (err) return err;
    int32_t* riv = out + pw * ph;
    err = l->p2->getMap(l->p2, riv, x - 1, z - 1, w + 2, h + 2);
    if (err) return err;
    const int v = l->version;
    const uint64_t salt = l->startSalt;

    for (int64_t j = 0; j < h; j++) {
        for (int64_t i = 0; i < w; i++) {
            Neigh q = neighbours(out, pw, i, j);
            int32_t c = q.c;
            int32_t r = riv[(i + 1) + (j + 1) * pw];
            // All three seeds are stepped for every cell whether used or not, so d2 and d3 are
            // always the second and third values of the cell's chain.
            uint64_t d1 = layerCellSeed(l, int64_t(x) + i, int64_t(z) + j);
            uint64_t d2 = layerStep(d1, salt);
            uint64_t d3 = layerStep(d2, salt);
            int32_t result = c;
            if (v >= 10) {
                // From version 10 the river value chooses the path via hv = (r - 2) % 29. r = 31
                // gives 0, a hill that is then mutated. r = 3 gives 1, the cell's own mutated
                // form. For r = 0 the remainder is -2, which acts like any other non-zero hv.
                int32_t hv = int32_t((int64_t(r) - 2) % 29);
                if (hv == 1 && r >= 2 && !isShallowOceanBiome(c)) {
                    int32_t m = mutatedBiomeOf(v, c);
                    result = m > 0 ? m : c;
                } else if (hv != 0 && layerNextInt(d1, 3) != 0) {
                    result = c;
                } else {
                    int32_t t;
                    switch (c) {
                        case ocean: t = deep_ocean; break;
                        case plains: t = layerNextInt(d2, 3) == 0 ? wooded_hills : forest; break;
                        case desert: t = desert_hills; break;
                        case mountains: t = wooded_mountains; break;
                        case forest: t = wooded_hills; break;
                        case taiga: t = taiga_hills; break;
                        case snowy_tundra: t = snowy_mountains; break;
                        case jungle: t = jungle_hills; break;
                        case birch_forest: t = birch_forest_hills; break;
                        case dark_forest: t = plains; break;
                        case snowy_taiga: t = snowy_taiga_hills; break;
                        case giant_tree_taiga: t = giant_tree_taiga_hills; break;
                        case savanna: t = savanna_plateau; break;
                        case bamboo_jungle: t = bamboo_jungle_hills; break;
                        default:
                            // Ids alike wooded_badlands_plateau become badlands. A deep ocean
                            // becomes land with one chance in three (d2), choosing plains or
                            // forest with d3.
                            if (biomesAlike(v, c, wooded_badlands_plateau))
                                t = badlands;
                            else if (isDeepOceanBiome(c) && layerNextInt(d2, 3) == 0)
                                t = layerNextInt(d3, 2) == 0 ? plains : forest;
                            else
                                t = c;
                            break;
                    }
                    // hv 0 asks for the hill's mutated form; a negative mutatedBiomeOf cancels the
                    // change.
                    if (hv == 0 && t != c) {
                        int32_t m = mutatedBiomeOf(v, t);
                        t = m >= 0 ? m : c;
                    }
                    if (t == c) {
                        result = c;
                    } else {
                        // The new biome is placed only when at least three of the four sides are
                        // alike the original, so a cell bordering other biomes keeps its own.
                        int alike = biomesAlike(v, q.n, c) + biomesAlike(v, q.e, c) + biomesAlike(v, q.w, c) +
                                    biomesAlike(v, q.s, c);
                        result = alike >= 3 ? t : c;
                    }
                }
            } else {
                // Before version 10 the river value is ignored: one cell in three tries a smaller
                // table and needs all four sides alike.
                if (layerNextInt(d1, 3) != 0) {
                    result = c;
                } else {
                    int32_t t;
                    switch (c) {
                        case plains: t = forest; break;
                        case desert: t = desert_hills; break;
                        case forest: t = wooded_hills; break;
                        case taiga: t = taiga_hills; break;
                        case snowy_tundra: t = snowy_mountains; break;
                        case jungle: t = jungle_hills; break;
                        default: t = c; break;
                    }
                    if (t == c) {
                        result = c;
                    } else {
                        bool all = biomesAlike(v, q.n, c) && biomesAlike(v, q.e, c) && biomesAlike(v, q.w, c) &&
                                   biomesAlike(v, q.s, c);
                        result = all ? t : c;
                    }
                }
            }
            out[i + j * w] = result;
        }
    }
    return 0;
}

int32_t mapCoastBiomes(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    const int v = l->version;
    return edge2Layer(l, out, x, z, w, h, "mapCoastBiomes", [v](const Neigh& q, int64_t, int64_t) -> int32_t {
        int32_t c = q.c;
        // The checks use the four sides only; mushroom_fields next to 0 becomes
        // mushroom_field_shore in every version.
        int32_t nb[4] = {q.n, q.e, q.w, q.s};
        bool oceanNb = false;
        for (int32_t b : nb) oceanNb = oceanNb || isOceanBiome(b);
        if (c == mushroom_fields) {
            for (int32_t b : nb)
                if (b == 0) return mushroom_field_shore;
            return mushroom_fields;
        }
        // Through version 3 nothing else changes. Versions 4-9 treat only 0 as ocean for beaches,
        // leave ocean, swamp and river alone, and give mountains touching anything but mountains
        // the edge biome.
        if (v <= 3) return c;
        if (v <= 9) {
            if (c == ocean || c == swamp || c == river) return c;
            if (c == mountains) {
                for (int32_t b : nb)
                    if (b != mountains) return mountain_edge;
                return c;
            }
            for (int32_t b : nb)
                if (b == 0) return beach;
            return c;
        }
        // From version 10, jungle-category cells first become jungle_edge beside anything but
        // jungle types, forest, taiga or ocean; only then do they get beach by the sea. Mountains
        // get stone_shore, and snowy land snowy_beach.
        if (biomeCategoryOf(v, c) == jungle) {
            for (int32_t b : nb) {
                bool ok = biomeCategoryOf(v, b) == jungle || b == forest || b == taiga || isOceanBiome(b);
                if (!ok) return jungle_edge;
            }
            return oceanNb ? int32_t(beach) : c;
        }
        if (c == mountains || c == wooded_mountains) return oceanNb ? int32_t(stone_shore) : c;
        if (isSnowyBiome(c) && !isOceanBiome(c)) return oceanNb ? int32_t(snowy_beach) : c;
        // Badlands stay when they touch ocean or are surrounded by badlands; otherwise they become
        // desert.
        if (c == badlands || c == wooded_badlands_plateau) {
            bool allBadlands = isBadlandsBiome(q.n) && isBadlandsBiome(q.e) && isBadlandsBiome(q.w) &&
                               isBadlandsBiome(q.s);
            if (!oceanNb && !allBadlands) return desert;
            return c;
        }
        // Remaining ocean, swamp and river types stay; any other land beside ocean becomes beach.
        if (c == ocean || c == swamp || c == river || c == deep_ocean) return c;
        if (isOceanBiome(c)) return c;
        return oceanNb ? int32_t(beach) : c;
    });
}

int32_t mapSmoothEdges(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return edge2Layer(l, out, x, z, w, h, "mapSmoothEdges", [l](const Neigh& q, int64_t X, int64_t Z) {
        // When west equals east and north equals south but the pairs differ, bit 24 of the cell
        // seed chooses: w = e = 5 with n = s = 7 gives 5 or 7. A single matching pair wins over
        // the centre.
        bool we = q.w == q.e, ns = q.n == q.s;
        if (we && ns) {
            if (q.w == q.n) return q.w;
            return bit24(layerCellSeed(l, X, Z)) == 0 ? q.w : q.n;
        }
        if (we) return q.w;
        if (ns) return q.n;
        return q.c;
    });
}

int32_t mapRiverEdges(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    const int v = l->version;
    return edge2Layer(l, out, x, z, w, h, "mapRiverEdges", [v](const Neigh& q, int64_t, int64_t) -> int32_t {
        // From version 10, values of 2 and up compare by parity only, so c = 5 and n = 7 both
        // reduce to 3 and form no river between them; -1 marks no river.
        if (v >= 10) {
            auto red = [](int32_t a) { return a >= 2 ? 2 + (a & 1) : a; };
            int32_t c = red(q.c);
            return (c == red(q.n) && c == red(q.e) && c == red(q.w) && c == red(q.s)) ? -1 : int32_t(river);
        }
        // Before version 10 a 0 centre is always river; land is river unless its four sides equal
        // it.
        return (q.c != 0 && q.n == q.c && q.e == q.c && q.w == q.c && q.s == q.c) ? -1 : int32_t(river);
    });
}

int32_t mapRiverMix(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    if (!l->p || !l->p2) {
        zdReportError("mapRiverMix() requires two parents! Use setupMultiLayer()");
        return ZD_ERR_CHAIN;
    }
    // Both parents cover the same rectangle with no margin; the river grid follows the biome grid
    // in out.
    int32_t err = l->p->getMap(l->p, out, x, z, w, h);
    if (err) return err;
    int64_t n = int64_t(w) * h;
    int32_t* riv = out + n;
    err = l->p2->getMap(l->p2, riv, x, z, w, h);
    if (err) return err;
    const int v = l->version;
    for (int64_t k = 0; k < n; k++) {
        int32_t c = out[k];
        // Only cells that the river layer marked as river change; 0 is skipped, and from version
        // 10 so is any ocean.
        if (riv[k] != river || c == 0) continue;
        if (v >= 10 && isOceanBiome(c)) continue;
        if (c == snowy_tundra)
            out[k] = frozen_river;
        else if (c == mushroom_fields || c == mushroom_field_shore)
            out[k] = mushroom_field_shore;
        else
            out[k] = river;
    }
    return 0;
}

namespace {
// Gives the deep form of a surface temperature; warm_ocean and unlisted ids come back unchanged.
int32_t deepOceanVariant(int32_t t) {
    switch (t) {
        case lukewarm_ocean: return deep_lukewarm_ocean;
        case ocean: return deep_ocean;
        case cold_ocean: return deep_cold_ocean;
        case frozen_ocean: return deep_frozen_ocean;
        case warm_ocean: return warm_ocean;
        default: return t;
    }
}
}  // namespace

int32_t mapOceanMix(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    if (!l->p || !l->p2) {
        zdReportError("mapOceanMix() requires two parents! Use setupMultiLayer()");
        return ZD_ERR_CHAIN;
    }
    // For an empty rectangle the land parent answers alone.
    if (h < 1 || w < 1) return l->p->getMap(l->p, out, x, z, w, h);
    // Temperatures come first because the land area needed depends on them.
    int32_t err = l->p2->getMap(l->p2, out, x, z, w, h);
    if (err) return err;
    // The land box starts as the request and grows by 8 around every warm or frozen cell, so the
    // later scan at offsets -8 to 8 stays inside it. A 4 x 4 request with a warm cell at (0, 0)
    // gives a box from -8 to 8, 17 x 17.
    int64_t lx0 = 0, lx1 = w - 1, lz0 = 0, lz1 = h - 1;
    for (int64_t j = 0; j < h; j++) {
        for (int64_t i = 0; i < w; i++) {
            int32_t t = out[i + j * w];
            if (t != warm_ocean && t != frozen_ocean) continue;
            if (i - 8 < lx0) lx0 = i - 8;
            if (i + 8 > lx1) lx1 = i + 8;
            if (j - 8 < lz0) lz0 = j - 8;
            if (j + 8 > lz1) lz1 = j + 8;
        }
    }
    int64_t bw = lx1 - lx0 + 1, bh = lz1 - lz0 + 1;
    int32_t* bio = out + int64_t(w) * h;
    // The land grid lies after the temperature grid with its origin at (lx0, lz0), so reads
    // subtract those offsets.
    err = l->p->getMap(l->p, bio, int32_t(x + lx0), int32_t(z + lz0), int32_t(bw), int32_t(bh));
    if (err) return err;
    for (int64_t j = 0; j < h; j++) {
        for (int64_t i = 0; i < w; i++) {
            int32_t b = bio[(i - lx0) + (j - lz0) * bw];
            int32_t t = out[i + j * w];
            int32_t r;
            // Land keeps its biome; ocean takes the temperature.
            if (!isOceanBiome(b)) {
                r = b;
            } else {
                bool nearLand = false;
                // Warm or frozen water with land at any of the 25 points on a 4-cell step within 8
                // cells softens to lukewarm or cold.
                if (t == warm_ocean || t == frozen_ocean) {
                    for (int dz = -8; dz <= 8 && !nearLand; dz += 4)
                        for (int dx = -8; dx <= 8; dx += 4)
                            if (!isOceanBiome(bio[(i + dx - lx0) + (j + dz - lz0) * bw])) {
                                nearLand = true;
                                break;
                            }
                }
                if (nearLand)
                    r = t == warm_ocean ? int32_t(lukewarm_ocean) : int32_t(cold_ocean);
                else if (b == deep_ocean)
                    r = deepOceanVariant(t);
                else
                    r = t;
            }
            out[i + j * w] = r;
        }
    }
    return 0;
}

int32_t mapForcedOceanMix(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    // Unlike mapOceanMix there is no land check and no margin. Each ocean cell of the first parent
    // takes the temperature of the same cell, with deep_ocean mapped through deepOceanVariant.
    if (!l->p || !l->p2) {
        zdReportError("mapForcedOceanMix() requires two parents");
        return ZD_ERR_CHAIN;
    }
    int32_t err = l->p2->getMap(l->p2, out, x, z, w, h);
    if (err) return err;
    // Zero or negative sizes give n = 0, which skips the allocation and the loop.
    size_t n = (w > 0 && h > 0) ? size_t(w) * size_t(h) : 0;
    int32_t* temp = nullptr;
    if (n) {
        temp = static_cast<int32_t*>(std::malloc(n * sizeof(int32_t)));
        if (!temp) {
            zdReportError("mapForcedOceanMix(): out of memory");
            return ZD_ERR_NOMEM;
        }
        // The temperatures are copied aside because the first parent's call writes over the same
        // buffer.
        std::memcpy(temp, out, n * sizeof(int32_t));
    }
    err = l->p->getMap(l->p, out, x, z, w, h);
    if (err) {
        // free on a null temp does nothing, so this path needs no check.
        std::free(temp);
        return err;
    }
    for (size_t k = 0; k < n; k++) {
        if (!isOceanBiome(out[k])) continue;
        out[k] = out[k] == deep_ocean ? deepOceanVariant(temp[k]) : temp[k];
    }
    std::free(temp);
    return 0;
}

// ---------------------------------------------------------------- voronoi

namespace {

inline int64_t sq(int64_t v) { return v * v; }

struct Jitter3 {
    int64_t fx, fy, fz;
};

// Mixes the three corner coordinates into the hash twice, in x, y, z order. The x, y and z jitters
// then come from three successive values, stepping with the hash between them.
inline Jitter3 cornerJitter(uint64_t hash, int64_t cx, int64_t cy, int64_t cz) {
    uint64_t s = hash;
    s = layerStep(s, uint64_t(cx));
    s = layerStep(s, uint64_t(cy));
    s = layerStep(s, uint64_t(cz));
    s = layerStep(s, uint64_t(cx));
    s = layerStep(s, uint64_t(cy));
    s = layerStep(s, uint64_t(cz));
    Jitter3 j;
    j.fx = J(s);
    s = layerStep(s, hash);
    j.fy = J(s);
    s = layerStep(s, hash);
    j.fz = J(s);
    return j;
}

// Writes width x depth blocks from a 1:4 source at level y into dst (3-D scheme).
void zoom3DInto(uint64_t hash, int32_t* dst, const int32_t* src, int64_t x, int64_t z, int64_t w, int64_t h,
                int64_t y, int64_t sx, int64_t sz, int64_t sw, int64_t sh) {
    // Each source cell and its neighbour span four blocks starting at 4*CX + 2. Cells outside the
    // request are skipped, so sw and sh must include the extra right and lower cell.
    const int64_t x1 = x + w, z1 = z + h;
    // Corners sit on two levels, y - 3 and y - 2. Before jitter, the sample height is fixed at
    // 20480, half the 40960 spacing between them.
    const int64_t cy0 = y - 3, cy1 = y - 2;
    const int64_t oy = 20480;
    for (int64_t cj = 0; cj + 1 < sh; cj++) {
        int64_t CZ = sz + cj;
        int64_t bz0 = 4 * CZ + 2, bz1 = bz0 + 4;
        if (bz1 <= z || bz0 >= z1) continue;
        for (int64_t ci = 0; ci + 1 < sw; ci++) {
            int64_t CX = sx + ci;
            int64_t bx0 = 4 * CX + 2, bx1 = bx0 + 4;
            if (bx1 <= x || bx0 >= x1) continue;
            int32_t v[4] = {src[ci + cj * sw], src[ci + 1 + cj * sw], src[ci + (cj + 1) * sw],
                            src[ci + 1 + (cj + 1) * sw]};
            // A square of four equal values fills its blocks without computing any jitter.
            bool same = v[0] == v[1] && v[0] == v[2] && v[0] == v[3];
            Jitter3 jt[4][2];
            if (!same) {
                for (int k = 0; k < 4; k++) {
                    int64_t dx = k & 1, dz = k >> 1;
                    jt[k][0] = cornerJitter(hash, CX + dx, cy0, CZ + dz);
                    jt[k][1] = cornerJitter(hash, CX + dx, cy1, CZ + dz);
                }
            }
            for (int64_t Z = (bz0 > z ? bz0 : z); Z < bz1 && Z < z1; Z++) {
                // Block offsets inside a cell are 0, 10240, 20480 or 30720, a quarter of the
                // corner spacing per block.
                int64_t oz = ((Z - 2) & 3) * 10240;
                for (int64_t X = (bx0 > x ? bx0 : x); X < bx1 && X < x1; X++) {
                    int32_t value = v[0];
                    if (!same) {
                        int64_t ox = ((X - 2) & 3) * 10240;
                        int64_t best = INT64_MAX;
                        for (int k = 0; k < 4; k++) {
                            int64_t dx = k & 1, dz = k >> 1;
                            for (int dy = 0; dy < 2; dy++) {
                                const Jitter3& f = jt[k][dy];
                                int64_t d = sq(ox - dx * 40960 + f.fx) + sq(oy - dy * 40960 + f.fy) +
                                            sq(oz - dz * 40960 + f.fz);
                                // The nearest of the eight jittered corners wins by squared
                                // distance, with ties keeping the earlier corner; both levels of a
                                // column carry the same value.
                                if (d < best) {
                                    best = d;
                                    value = v[k];
                                }
                            }
                        }
                    }
                    dst[(X - x) + (Z - z) * w] = value;
                }
            }
        }
    }
}

// Block coordinates are shifted by 2 and floored to quarters, plus one cell for the right
// neighbour; x = 0, w = 16 gives sx = -1 and sw = 3 + 1 + 2 = 6.
void sourceArea(int64_t x, int64_t z, int64_t w, int64_t h, int64_t* sx, int64_t* sz, int64_t* sw, int64_t* sh) {
    *sx = (x - 2) >> 2;
    *sz = (z - 2) >> 2;
    *sw = ((x + w - 2) >> 2) - *sx + 2;
    *sh = ((z + h - 2) >> 2) - *sz + 2;
}

}  // namespace

int32_t mapVoronoiSalted(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    int64_t sx, sz, sw, sh;
    sourceArea(x, z, w, h, &sx, &sz, &sw, &sh);
    // Without a parent, the source grid is whatever out already holds.
    if (l->p) {
        int32_t err = l->p->getMap(l->p, out, int32_t(sx), int32_t(sz), int32_t(sw), int32_t(sh));
        if (err) return err;
    }
    // Results are written after the source grid and moved to the front at the end.
    int32_t* tmp = out + sw * sh;
    const int64_t x1 = int64_t(x) + w, z1 = int64_t(z) + h;
    const uint64_t salt = l->startSalt;
    for (int64_t cj = 0; cj + 1 < sh; cj++) {
        int64_t CZ = sz + cj;
        int64_t bz0 = 4 * CZ + 2, bz1 = bz0 + 4;
        if (bz1 <= z || bz0 >= z1) continue;
        for (int64_t ci = 0; ci + 1 < sw; ci++) {
            int64_t CX = sx + ci;
            int64_t bx0 = 4 * CX + 2, bx1 = bx0 + 4;
            if (bx1 <= x || bx0 >= x1) continue;
            int32_t v[4] = {out[ci + cj * sw], out[ci + 1 + cj * sw], out[ci + (cj + 1) * sw],
                            out[ci + 1 + (cj + 1) * sw]};
            bool same = v[0] == v[1] && v[0] == v[2] && v[0] == v[3];
            int64_t cx[4] = {0, 0, 0, 0}, cz[4] = {0, 0, 0, 0};
            if (!same) {
                for (int k = 0; k < 4; k++) {
                    int64_t dx = k & 1, dz = k >> 1;
                    // Each corner's jitter comes from its block coordinates (4 times the cell
                    // index). x uses the cell seed, and z uses one more step with the start salt.
                    uint64_t s = layerCellSeed(l, 4 * (CX + dx), 4 * (CZ + dz));
                    cx[k] = dx * 40960 + J(s);
                    s = layerStep(s, salt);
                    cz[k] = dz * 40960 + J(s);
                }
            }
            for (int64_t Z = (bz0 > z ? bz0 : z); Z < bz1 && Z < z1; Z++) {
                int64_t oz = ((Z - 2) & 3) * 10240;
                for (int64_t X = (bx0 > x ? bx0 : x); X < bx1 && X < x1; X++) {
                    int32_t value = v[0];
                    if (!same) {
                        int64_t ox = ((X - 2) & 3) * 10240;
                        int64_t d[4];
                        for (int k = 0; k < 4; k++) d[k] = sq(ox - cx[k]) + sq(oz - cz[k]);
                        // A corner wins only when strictly nearest, and any tie falls to v[3];
                        // distances {5, 5, 9, 9} give v[3].
                        if (d[0] < d[1] && d[0] < d[2] && d[0] < d[3])
                            value = v[0];
                        else if (d[1] < d[0] && d[1] < d[2] && d[1] < d[3])
                            value = v[1];
                        else if (d[2] < d[0] && d[2] < d[1] && d[2] < d[3])
                            value = v[2];
                        else
                            value = v[3];
                    }
                    tmp[(X - x) + (Z - z) * w] = value;
                }
            }
        }
    }
    std::memmove(out, tmp, size_t(w) * size_t(h) * sizeof(int32_t));
    return 0;
}

int32_t mapVoronoiHashed(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    if (!l->p) return missingParent("mapVoronoiHashed");
    int64_t sx, sz, sw, sh;
    sourceArea(x, z, w, h, &sx, &sz, &sw, &sh);
    int32_t err = l->p->getMap(l->p, out, int32_t(sx), int32_t(sz), int32_t(sw), int32_t(sh));
    if (err) return err;
    int64_t n = int64_t(w) * h;
    // The source is moved to just past the w x h result so zoom3DInto can write straight to out;
    // memmove allows the two areas to overlap.
    int32_t* src = out + n;
    std::memmove(src, out, size_t(sw * sh) * sizeof(int32_t));
    // The hash is the start salt, which seedLayerChain sets from a SHA-256 of the world seed for
    // an all-ones salt; the height level passed is 0.
    zoom3DInto(l->startSalt, out, src, x, z, w, h, 0, sx, sz, sw, sh);
    return 0;
}

void voronoiZoom3D(uint64_t zoomSeedHash, int32_t* out, const int32_t* source, int32_t x, int32_t z,
                   int32_t width, int32_t depth, int32_t y, int32_t sourceX, int32_t sourceZ,
                   int32_t sourceWidth, int32_t sourceDepth) {
    // A source one cell wide or deep has no cell pair, so nothing is written.
    if (sourceWidth <= 1 || sourceDepth <= 1) return;
    zoom3DInto(zoomSeedHash, out, source, x, z, width, depth, y, sourceX, sourceZ, sourceWidth, sourceDepth);
}

void voronoiCellAt(uint64_t zoomSeedHash, int32_t x, int32_t y, int32_t z, int32_t* cellX, int32_t* cellY,
                   int32_t* cellZ) {
    // Shifts by 2 blocks and splits each coordinate into a cell index and a quarter offset (times
    // 10240). It then checks eight corners: corner c uses bit 2 for x, bit 1 for y and bit 0 for
    // z. Ties keep the lower c, and null result pointers are skipped.
    int64_t X = int64_t(x) - 2, Y = int64_t(y) - 2, Z = int64_t(z) - 2;
    int64_t ci = X >> 2, cj = Y >> 2, ck = Z >> 2;
    int64_t ox = (X & 3) * 10240, oy = (Y & 3) * 10240, oz = (Z & 3) * 10240;
    int64_t best = INT64_MAX;
    int bestC = 0;
    for (int c = 0; c < 8; c++) {
        int64_t dx = (c >> 2) & 1, dy = (c >> 1) & 1, dz = c & 1;
        Jitter3 f = cornerJitter(zoomSeedHash, ci + dx, cj + dy, ck + dz);
        int64_t d = sq(ox - dx * 40960 + f.fx) + sq(oy - dy * 40960 + f.fy) + sq(oz - dz * 40960 + f.fz);
        if (d < best) {
            best = d;
            bestC = c;
        }
    }
    if (cellX) *cellX = int32_t(ci + ((bestC >> 2) & 1));
    if (cellY) *cellY = int32_t(cj + ((bestC >> 1) & 1));
    if (cellZ) *cellZ = int32_t(ck + (bestC & 1));
}

ScaledRange* getVoronoiSrcRange(ScaledRange* out, const ScaledRange* r) {
    // Only scale-1 ranges are accepted; on failure it reports and returns null without touching
    // out.
    if (r->scale != 1) {
        zdReportError("getVoronoiSrcRange() expects input range with scale 1:1");
        return nullptr;
    }
    // Same arithmetic as sourceArea; y and sy stay 0 unless the range has a height, in which case
    // they are treated the same way.
    int64_t x = (int64_t(r->x) - 2) >> 2, z = (int64_t(r->z) - 2) >> 2;
    ScaledRange s{};
    s.scale = 4;
    s.x = int32_t(x);
    s.z = int32_t(z);
    s.sx = int32_t(((int64_t(r->x) + r->sx - 2) >> 2) - x + 2);
    s.sz = int32_t(((int64_t(r->z) + r->sz - 2) >> 2) - z + 2);
    if (r->sy >= 1) {
        int64_t y = (int64_t(r->y) - 2) >> 2;
        s.y = int32_t(y);
        s.sy = int32_t(((int64_t(r->y) + r->sy - 2) >> 2) - y + 2);
    }
    *out = s;
    return out;
}

// ---------------------------------------------------------------- stack

const LayerFunctionEntry LayerFunctionTable[29] = {
    {mapBambooJungle, nullptr},    {mapClimateBiomes, nullptr},   {mapBiomeEdges, nullptr},
    {mapContinentSeed, nullptr},   {mapWarmEdges, nullptr},       {mapDeepOceans, nullptr},
    {mapColdEdges, nullptr},       {mapHills, nullptr},           {mapAddIslands, nullptr},
    {mapSpreadLand, nullptr},      {mapSpreadLandClassic, nullptr}, {mapSpreadLandBeta, nullptr},
    {mapMushroomIslands, nullptr}, {mapRiverNoise, nullptr},      {mapOceanMix, nullptr},
    {mapOceanTemperature, nullptr}, {mapRiverEdges, nullptr},     {mapRiverMix, nullptr},
    {mapCoastBiomes, nullptr},     {mapSmoothEdges, nullptr},     {mapClimateClasses, nullptr},
    {mapSnowyLand, nullptr},       {mapSpecialClimate, nullptr},  {mapSunflowerPlains, nullptr},
    {mapSwampJungleRivers, nullptr}, {mapVoronoiHashed, nullptr}, {mapVoronoiSalted, nullptr},
    {mapZoomMajority, nullptr},    {mapZoomRandom, nullptr},
};

namespace {

// Values index LayerFunctionTable, so both must keep the same order.
enum FnIndex {
    F_BAMBOO = 0, F_CLIMATE_BIOMES, F_BIOME_EDGES, F_CONTINENT, F_WARM_EDGES, F_DEEP_OCEANS, F_COLD_EDGES,
    F_HILLS, F_ADD_ISLANDS, F_SPREAD, F_SPREAD_CLASSIC, F_SPREAD_BETA, F_MUSHROOM, F_RIVER_NOISE, F_OCEAN_MIX,
    F_OCEAN_TEMP, F_RIVER_EDGES, F_RIVER_MIX, F_COAST, F_SMOOTH, F_CLIMATE_CLASSES, F_SNOWY_LAND,
    F_SPECIAL_CLIMATE, F_SUNFLOWER, F_SWAMP_RIVERS, F_VORONOI_HASHED, F_VORONOI_SALTED, F_ZOOM_MAJ, F_ZOOM_RAND,
};

struct StackBuilder {
    BiomeLayerStack* st;
    int version;
    BiomeLayer* L(int slot) { return &st->layers[slot]; }
    // Wires one slot; parent -1 means none.
    void set(int slot, int fn, int edge, int64_t salt, int parent, int parent2 = -1) {
        // Zooms always get zoom 2 and Voronoi slots zoom 4, both with margin 3, whatever edge is
        // passed.
        int zoom = 1;
        if (fn == F_ZOOM_MAJ || fn == F_ZOOM_RAND) {
            zoom = 2;
            edge = 3;
        } else if (fn == F_VORONOI_HASHED || fn == F_VORONOI_SALTED) {
            zoom = 4;
            edge = 3;
        }
        initBiomeLayer(L(slot), LayerFunctionTable[fn].fn, version, zoom, edge, salt,
                       parent >= 0 ? L(parent) : nullptr, parent2 >= 0 ? L(parent2) : nullptr);
    }
};

}  // namespace

void buildLayerStack(BiomeLayerStack* stack, int32_t version, int32_t largeBiomes) {
    // Clearing leaves slots a version does not use with null functions and parents.
    std::memset(stack, 0, sizeof *stack);
    const int v = version;
    const bool A = v == 2, B = v == 3, C = v >= 4 && v <= 9, D = v >= 10 && v <= 15;
    const bool E = v == 16, F = v == 17, G = v >= 18;
    const bool AB = A || B, BC = B || C, DG = !A && !B && !C, EG = E || F || G, FG = F || G;
    // large needs version 6 or later; largeRivers adds slots 59 and 60 only up to version 10.
    const bool large = largeBiomes && v >= 6;
    const bool largeRivers = large && v <= 10;
    StackBuilder b{stack, v};
    const int Z = F_ZOOM_MAJ;

    b.set(0, F_CONTINENT, 0, 1, -1);
    if (A) {
        b.set(1, F_ZOOM_RAND, 3, 2000, 0);
        b.set(2, F_SPREAD_BETA, 2, 1, 1);
        b.set(3, Z, 3, 2001, 2);
        b.set(4, F_SPREAD_BETA, 2, 2, 3);
    } else {
        b.set(3, F_ZOOM_RAND, 3, 2000, 0);
        b.set(4, BC ? F_SPREAD_CLASSIC : F_SPREAD, 2, 1, 3);
    }
    b.set(5, Z, 3, A ? 2002 : 2001, 4);
    if (A)
        b.set(6, F_SPREAD_BETA, 2, 3, 5);
    else
        b.set(6, BC ? F_SPREAD_CLASSIC : F_SPREAD, 2, 2, 5);
    if (DG) {
        b.set(7, F_SPREAD, 2, 50, 6);
        b.set(8, F_SPREAD, 2, 70, 7);
        b.set(9, F_ADD_ISLANDS, 2, 2, 8);
        b.set(10, F_CLIMATE_CLASSES, 2, 2, 9);
        b.set(11, F_SPREAD, 2, 3, 10);
        b.set(12, F_WARM_EDGES, 2, 2, 11);
        b.set(13, F_COLD_EDGES, 2, 2, 12);
        b.set(14, F_SPECIAL_CLIMATE, 2, 3, 13);
    } else if (BC) {
        b.set(10, F_SNOWY_LAND, 2, 2, 6);
    }
    // Slot 15 reads slot 6, 10 or 14, depending on where the version's climate steps end.
    b.set(15, Z, 3, A ? 2003 : 2002, A ? 6 : BC ? 10 : 14);
    if (A) b.set(16, F_SPREAD_BETA, 2, 3, 15);
    if (BC) b.set(16, F_SPREAD_CLASSIC, 2, 3, 15);
    b.set(17, Z, 3, A ? 2004 : 2003, DG ? 15 : 16);
    if (A)
        b.set(18, F_SPREAD_BETA, 2, 3, 17);
    else
        b.set(18, BC ? F_SPREAD_CLASSIC : F_SPREAD, 2, 4, 17);
    if (!A) b.set(19, F_MUSHROOM, 2, 5, 18);
    if (DG) b.set(20, F_DEEP_OCEANS, 2, 4, 19);
    // landTop is the last land slot; both the climate-biome slot 21 and the river-noise slot 26
    // start from it.
    const int landTop = A ? 18 : BC ? 19 : 20;
    b.set(21, F_CLIMATE_BIOMES, 0, 200, landTop);
    if (FG) b.set(22, F_BAMBOO, 0, 1001, 21);
    b.set(23, Z, 3, 1000, FG ? 22 : 21);
    b.set(24, Z, 3, 1001, 23);
    if (DG) b.set(25, F_BIOME_EDGES, 2, 1000, 24);
    b.set(26, F_RIVER_NOISE, 0, 100, landTop);
    if (!AB) {
        b.set(27, Z, 3, (C || D) ? 0 : 1000, 26);
        b.set(28, Z, 3, (C || D) ? 0 : 1001, 27);
        // Hills combine the biome zoom (24, or the edges slot 25) with river noise zoomed twice
        // (28).
        b.set(29, F_HILLS, 2, 1000, C ? 24 : 25, 28);
    }
    if (DG) b.set(30, F_SUNFLOWER, 0, 1001, 29);
    b.set(31, Z, 3, 1000, AB ? 24 : C ? 29 : 30);
    b.set(32, A ? F_SPREAD_BETA : BC ? F_SPREAD_CLASSIC : F_SPREAD, 2, 3, 31);
    // For versions 2 and 3 the coast pass (34) runs on 32 before zoom 33 reads it.
    b.set(33, Z, 3, 1001, AB ? 34 : 32);
    b.set(34, F_COAST, 2, 1000, AB ? 32 : 33);
    if (C) b.set(35, F_SWAMP_RIVERS, 0, 1000, 34);
    b.set(36, Z, 3, 1002, AB ? 33 : C ? 35 : 34);
    b.set(37, Z, 3, 1003, 36);
    // Large biomes insert two more zooms (57, 58) before smoothing.
    b.set(38, F_SMOOTH, 2, 1000, large ? 58 : 37);
    b.set(39, Z, 3, 1000, 26);
    b.set(40, Z, 3, 1001, 39);
    const bool AC = A || B || C;
    b.set(41, Z, 3, AC ? 1002 : 1000, 40);
    b.set(42, Z, 3, AC ? 1003 : 1001, 41);
    b.set(43, Z, 3, AC ? 1004 : 1002, 42);
    b.set(44, Z, 3, AC ? 1005 : 1003, 43);
    // With largeRivers the river branch also passes through zooms 59 and 60.
    b.set(45, F_RIVER_EDGES, 2, 1, largeRivers ? 60 : 44);
    b.set(46, F_SMOOTH, 2, 1000, 45);
    b.set(47, F_RIVER_MIX, 0, 100, 38, 46);
    if (EG) {
        b.set(48, F_OCEAN_TEMP, 0, 2, -1);
        // Slot 48 reads the stack's own lattice, so the stack must not move after this.
        stack->layers[48].noise = &stack->oceanRnd;
        for (int s = 49; s <= 54; s++) b.set(s, Z, 3, 2001 + (s - 49), s - 1);
        b.set(55, F_OCEAN_MIX, 17, 100, 47, 54);
    }
    // Version 18 and up use the 3-D hashed Voronoi; earlier versions use the salted 2-D one on
    // slot 55 or 47.
    if (G)
        b.set(56, F_VORONOI_HASHED, 3, -1, 55);
    else
        b.set(56, F_VORONOI_SALTED, 3, 10, EG ? 55 : 47);
    if (large) {
        b.set(57, Z, 3, 1004, 37);
        b.set(58, Z, 3, 1005, 57);
    }
    if (largeRivers) {
        b.set(59, Z, 3, v <= 9 ? 1006 : 1004, 44);
        b.set(60, Z, 3, v <= 9 ? 1007 : 1005, 59);
    }

    // Entries per scale.
    int e4 = EG ? 55 : 47, e16, e64, e256;
    // Example: version 7 with large biomes takes 37, 35 and 29 for scales 16, 64 and 256.
    if (AB) {
        e16 = 33; e64 = 24; e256 = 21;
    } else if (C) {
        if (large) {
            e16 = 37; e64 = 35; e256 = 29;
        } else {
            e16 = 35; e64 = 29; e256 = 21;
        }
    } else if (large) {
        e16 = 37; e64 = 34; e256 = 30;
    } else {
        e16 = 34; e64 = 30; e256 = G ? 22 : 21;
    }
    stack->entry1 = b.L(56);
    stack->entry4 = b.L(e4);
    stack->entry16 = b.L(e16);
    stack->entry64 = b.L(e64);
    stack->entry256 = b.L(e256);
    // Scales flow from 1 at slot 56 down every parent path, doubling at each zoom.
    propagateLayerScale(stack->entry1, 1);
}
