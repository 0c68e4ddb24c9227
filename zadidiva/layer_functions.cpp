/*
 * Builds each layer of a biome map stack: every function fills out with w*h values for the window
 * whose corner is (x, z). Most of them first ask the parent layer l->p, and for the mixers also
 * l->p2, to write a source area into the same buffer, then rewrite that area in place. Random
 * choices come from layerCellSeed at a world cell, with layerStep deriving further draws and
 * layerNextInt bounding them, so a cell's draws depend on its coordinates and not on where the
 * window starts. Some layers look only at each cell's own value; others need a grid grown by one
 * cell per side. Zoom, hills and the mixers also need scratch room after the w*h output, and any
 * parent error is returned unchanged.
 */
#include "layer_functions.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "biomes.h"
#include "report.h"

using std::int64_t;

namespace {

// Bit 24 of a cell seed, used as a coin flip by the zoom and smoothing rules.
inline int bit24(uint64_t v) { return int((v >> 24) & 1); }

// Asks the parent for the area grown by one cell on each side.
inline int32_t parentEdge2(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    // out must hold (w+2)*(h+2) values, and the result is stored with row stride w+2, not w.
    return l->p->getMap(l->p, out, x - 1, z - 1, w + 2, h + 2);
}

// The parent cell under one output cell, together with its eight surrounding cells, named by
// compass direction: n is the row with the smaller z and w is the column with the smaller x.
struct Neigh {
    int32_t c, n, e, w, s, nw, ne, sw, se;
};

// Reads output cell (i, j) from a grown parent grid with row stride pw. The output cell sits at
// (i+1, j+1), so offsets 0..2 never leave the grid. Example: pw=6, i=0, j=0 gives c at index 7, nw
// at 0 and se at 14.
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
    // With no parent there is nothing to read, so this returns the error code from
    // missingParentError without touching out.
    if (!l->p) return missingParentError(name);
    int32_t err = parentEdge2(l, out, x, z, w, h);
    if (err) return err;
    int64_t pw = int64_t(w) + 2;
    // Rewriting out in place while it still holds the grown grid works because output rows are
    // narrower. Cell (i, j) writes index i+j*w, which is never above i+j*(w+2), the lowest index
    // that this cell or any later cell reads. Each cell's neighbours are copied into q before the
    // write.
    for (int64_t j = 0; j < h; j++) {
        for (int64_t i = 0; i < w; i++) {
            Neigh q = neighbours(out, pw, i, j);
            // The rule gets world coordinates, so any draw is seeded by the cell's position and
            // not by its index in the window.
            out[i + j * w] = rule(q, int64_t(x) + i, int64_t(z) + j);
        }
    }
    return 0;
}

// Runs an edge-0 rule in place over the parent's area.
template <class Rule>
int32_t edge0Layer(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h, const char* name,
                   Rule rule) {
    if (!l->p) return missingParentError(name);
    // The parent fills exactly w*h values, and each rule call sees only that cell's own value.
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

// Doubles the parent's resolution. Parent cell (pX+pi, pZ+pj) becomes the 2x2 block of children
// that starts at (2*(pX+pi), 2*(pZ+pj)), and only children inside the window are written. out must
// hold the parent area pW*pH followed by w*h scratch cells.
int32_t zoomLayer(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h, bool majority) {
    if (!l->p) return missingParentError(majority ? "mapZoomMajority" : "mapZoomRandom");
    // Arithmetic right shifts halve toward minus infinity, so negative coordinates reach the
    // correct parent: x=-3 gives pX=-2, whose block covers children -4 and -3.
    int64_t pX = x >> 1, pZ = z >> 1;
    // One extra parent column supplies the right-hand neighbour B of the last block. Example: x=3,
    // w=4 gives pX=1 and pW=3, so parents 1..3 cover children 2..7 around the window 3..6.
    int64_t pW = ((int64_t(x) + w) >> 1) - pX + 1;
    int64_t pH = ((int64_t(z) + h) >> 1) - pZ + 1;
    int32_t err = l->p->getMap(l->p, out, int32_t(pX), int32_t(pZ), int32_t(pW), int32_t(pH));
    if (err) return err;
    // Children go after the parent data, so no parent value is overwritten before it is read. They
    // are moved to the front of out at the end.
    int32_t* tmp = out + pW * pH;
    const uint64_t salt = l->startSalt;
    const int64_t x1 = int64_t(x) + w, z1 = int64_t(z) + h;

    for (int64_t pj = 0; pj < pH; pj++) {
        int64_t Z0 = 2 * (pZ + pj);
        bool evenZ = Z0 >= z && Z0 < z1;
        bool oddZ = Z0 + 1 >= z && Z0 + 1 < z1;
        // A parent row whose two child rows both lie outside the window is skipped.
        if (!evenZ && !oddZ) continue;
        for (int64_t pi = 0; pi < pW; pi++) {
            int64_t X0 = 2 * (pX + pi);
            bool evenX = X0 >= x && X0 < x1;
            bool oddX = X0 + 1 >= x && X0 + 1 < x1;
            if (!evenX && !oddX) continue;
            int32_t A = out[pi + pj * pW];
            // B, C and D are read only when the odd child column or row is inside the window,
            // which also keeps pi+1 and pj+1 inside the fetched area. Otherwise they fall back to
            // A.
            int32_t B = oddX ? out[pi + 1 + pj * pW] : A;
            int32_t C = oddZ ? out[pi + (pj + 1) * pW] : A;
            int32_t D = (oddX && oddZ) ? out[pi + 1 + (pj + 1) * pW] : A;
            int32_t vEE = A, vEO = A, vOE = A, vOO = A;  // (x parity, z parity)
            // A uniform block copies A to all four children without drawing. Otherwise three
            // chained seeds decide the children: cs the (even x, odd z) child, cs1 the (odd x,
            // even z) child, and cs2 the (odd, odd) child.
            if (!(A == B && A == C && A == D)) {
                // The seed always uses the even corner (X0, Z0), even when that child is outside
                // the window, so a block's result does not depend on how the window is aligned.
                uint64_t cs = layerCellSeed(l, X0, Z0);
                uint64_t cs1 = layerStep(cs, salt);
                uint64_t cs2 = layerStep(cs1, salt);
                vEO = bit24(cs) ? C : A;
                vOE = bit24(cs1) ? B : A;
                // Two bits of cs2 choose among A, B, C and D with equal weight.
                int r = int((cs2 >> 24) & 3);
                int32_t pickRandom = r == 0 ? A : r == 1 ? B : r == 2 ? C : D;
                if (majority) {
                    // Majority counts pairwise matches. A=1, B=C=D=2 gives cA=0, cB=2, cC=1, so B
                    // wins. A=B=1, C=D=2 ties at cA=cC=1 and falls back to the random pick.
                    // A=B=C=1, D=2 gives cA=2, so A wins.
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
            // ci and cj place the even child in window coordinates. They are -1 when only the odd
            // child is inside, and the evenX and evenZ guards stop that position from being
            // written.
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
    // memmove is needed because the scratch area overlaps the front of out whenever pW*pH is
    // smaller than w*h.
    std::memmove(out, tmp, size_t(w) * size_t(h) * sizeof(int32_t));
    return 0;
}

}  // namespace

// Zoom whose diagonal child follows the majority of the four parent cells and picks at random on
// ties.
int32_t mapZoomMajority(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return zoomLayer(l, out, x, z, w, h, true);
}

// Zoom whose diagonal child is one of the four parent cells, chosen at random.
int32_t mapZoomRandom(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return zoomLayer(l, out, x, z, w, h, false);
}

// Needs no parent. Each cell becomes 1 on a one-in-ten draw and 0 otherwise, then world cell (0,
// 0) is forced to 1 when the window contains it.
int32_t mapContinentSeed(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    for (int64_t j = 0; j < h; j++)
        for (int64_t i = 0; i < w; i++)
            out[i + j * w] = layerNextInt(layerCellSeed(l, x + i, z + j), 10) == 0 ? 1 : 0;
    // Index of (0, 0) within the window: x=-2, z=-1, w=5 puts it at i=2, j=1, so index 2+1*5=7.
    if (x <= 0 && int64_t(x) + w > 0 && z <= 0 && int64_t(z) + h > 0) out[-int64_t(x) - int64_t(z) * w] = 1;
    return 0;
}

int32_t mapSnowyLand(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    // Non-zero cells become snowy_tundra on a one-in-five draw and 1 otherwise, and zero stays 0.
    // The grown area is fetched even though only the centre is read.
    return edge2Layer(l, out, x, z, w, h, "mapSnowyLand", [l](const Neigh& q, int64_t X, int64_t Z) {
        if (q.c == 0) return 0;
        return layerNextInt(layerCellSeed(l, X, Z), 5) == 0 ? int32_t(snowy_tundra) : 1;
    });
}

int32_t mapClimateClasses(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    // Shallow ocean values pass through. Any other cell makes a six-way draw: 0 gives 4, 1 gives
    // 3, and the other four outcomes give 1.
    return edge2Layer(l, out, x, z, w, h, "mapClimateClasses", [l](const Neigh& q, int64_t X, int64_t Z) {
        if (isShallowOceanBiome(q.c)) return q.c;
        int r = layerNextInt(layerCellSeed(l, X, Z), 6);
        return r == 0 ? 4 : r == 1 ? 3 : 1;
    });
}

int32_t mapSpecialClimate(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    // A non-zero cell gets, on a one-in-thirteen draw, a second draw of 1..15 stored in bits 8 to
    // 11. mapClimateBiomes masks these bits with 0xf00. Example: c=2 with a second draw of 4
    // becomes 2|(5<<8)=0x502.
    return edge0Layer(l, out, x, z, w, h, "mapSpecialClimate", [l](int32_t c, int64_t X, int64_t Z) {
        if (c == 0) return c;
        uint64_t d1 = layerCellSeed(l, X, Z);
        if (layerNextInt(d1, 13) == 0) {
            // The second draw steps the seed with the layer's salt instead of reusing the first
            // draw's seed.
            uint64_t d2 = layerStep(d1, l->startSalt);
            c |= (1 + layerNextInt(d2, 15)) << 8;
        }
        return c;
    });
}

int32_t mapAddIslands(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    // A zero cell whose four side neighbours are also zero becomes 1 or 0 on a coin flip. Every
    // other cell keeps its value.
    return edge2Layer(l, out, x, z, w, h, "mapAddIslands", [l](const Neigh& q, int64_t X, int64_t Z) {
        if (q.c == 0 && q.n == 0 && q.e == 0 && q.w == 0 && q.s == 0)
            return layerNextInt(layerCellSeed(l, X, Z), 2) == 0 ? 1 : 0;
        return q.c;
    });
}

int32_t mapWarmEdges(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    // A 1 touching 3 or 4 on any side becomes 2. Values 3 and 4 are not changed here, so
    // afterwards no 1 borders a 3 or 4 on a side.
    return edge2Layer(l, out, x, z, w, h, "mapWarmEdges", [](const Neigh& q, int64_t, int64_t) {
        if (q.c != 1) return q.c;
        auto cold = [](int32_t v) { return v == 3 || v == 4; };
        return (cold(q.n) || cold(q.e) || cold(q.w) || cold(q.s)) ? 2 : q.c;
    });
}

int32_t mapColdEdges(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    // A 4 touching 1 or 2 on any side becomes 3. Afterwards a 4 can meet 1 or 2 only diagonally.
    return edge2Layer(l, out, x, z, w, h, "mapColdEdges", [](const Neigh& q, int64_t, int64_t) {
        if (q.c != 4) return q.c;
        auto warm = [](int32_t v) { return v == 1 || v == 2; };
        return (warm(q.n) || warm(q.e) || warm(q.w) || warm(q.s)) ? 3 : q.c;
    });
}

int32_t mapMushroomIslands(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    // A zero cell whose four diagonal neighbours are zero becomes mushroom_fields on a
    // one-in-a-hundred draw. The draw is made only after the zero tests pass.
    return edge2Layer(l, out, x, z, w, h, "mapMushroomIslands", [l](const Neigh& q, int64_t X, int64_t Z) {
        if (q.c == 0 && q.nw == 0 && q.ne == 0 && q.sw == 0 && q.se == 0 &&
            layerNextInt(layerCellSeed(l, X, Z), 100) == 0)
            return int32_t(mushroom_fields);
        return q.c;
    });
}

int32_t mapDeepOceans(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    // A shallow ocean cell whose four side neighbours are also shallow ocean becomes the deep form
    // of its own kind. Shallow kinds not listed in the switch keep their value.
    return edge2Layer(l, out, x, z, w, h, "mapDeepOceans", [](const Neigh& q, int64_t, int64_t) {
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
    // Cells above 0 get 2 plus a draw below n: 2..3 before version 10 and 2..300000 from version
    // 10 on. All other cells become 0. mapRiverEdges later compares these values.
    const int32_t n = l->version < 10 ? 2 : 299999;
    return edge0Layer(l, out, x, z, w, h, "mapRiverNoise", [l, n](int32_t c, int64_t X, int64_t Z) {
        if (c > 0) return 2 + layerNextInt(layerCellSeed(l, X, Z), n);
        return 0;
    });
}

int32_t mapBambooJungle(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return edge0Layer(l, out, x, z, w, h, "mapBambooJungle", [l](int32_t c, int64_t X, int64_t Z) {
        // Jungle becomes bamboo_jungle on a one-in-ten draw.
        if (c == jungle && layerNextInt(layerCellSeed(l, X, Z), 10) == 0) return int32_t(bamboo_jungle);
        return c;
    });
}

int32_t mapSunflowerPlains(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return edge0Layer(l, out, x, z, w, h, "mapSunflowerPlains", [l](int32_t c, int64_t X, int64_t Z) {
        // Plains becomes sunflower_plains on a one-in-57 draw.
        if (c == plains && layerNextInt(layerCellSeed(l, X, Z), 57) == 0) return int32_t(sunflower_plains);
        return c;
    });
}

int32_t mapSwampJungleRivers(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return edge0Layer(l, out, x, z, w, h, "mapSwampJungleRivers", [l](int32_t c, int64_t X, int64_t Z) {
        // Swamp becomes river on a one-in-six draw, and jungle or jungle_hills on a one-in-eight
        // draw. Both draws start from the same cell seed.
        if (c == swamp && layerNextInt(layerCellSeed(l, X, Z), 6) == 0) return int32_t(river);
        if ((c == jungle || c == jungle_hills) && layerNextInt(layerCellSeed(l, X, Z), 8) == 0)
            return int32_t(river);
        return c;
    });
}

int32_t mapOceanTemperature(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    // Reads no parent, only l->noise. A missing noise source is reported through
    // missingParentError.
    if (!l->noise) return missingParentError("mapOceanTemperature");
    for (int64_t j = 0; j < h; j++) {
        for (int64_t i = 0; i < w; i++) {
            double X = double(x + i), Z = double(z + j);
            // Noise is sampled at world coordinates divided by 8 and split into bands: above 0.4
            // warm, (0.2, 0.4] lukewarm, below -0.4 frozen, [-0.4, -0.2) cold, and the middle band
            // plain ocean.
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

// Shared land-spreading rule. A non-zero cell with a zero diagonal is eroded on a one-in-five
// draw. A zero cell with a non-zero diagonal takes one of those diagonals on a one-in-three draw.
// kClassic only changes what an eroded or rejected value becomes: snowy_tundra becomes
// frozen_ocean and anything else 0; otherwise 4 stays 4 and anything else becomes 0.
template <bool kClassic>
int32_t spreadLandImpl(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h,
                       const char* name) {
    const uint64_t salt = l->startSalt;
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
        // A zero cell whose diagonals are all zero stays zero without drawing.
        if (q.nw == 0 && q.ne == 0 && q.sw == 0 && q.se == 0) return 0;
        uint64_t d = layerCellSeed(l, X, Z);
        bool first = true;
        int32_t pick = 1;
        int32_t k = 1;
        // Goes through the non-zero diagonals in nw, ne, sw, se order. The k-th candidate replaces
        // pick when its draw over k values is 0, and the seed is stepped before every candidate
        // except the first. Example: with only ne=1 and se=3 non-zero, pick becomes 1, then 3 on a
        // one-in-two draw.
        for (int32_t v : {q.nw, q.ne, q.sw, q.se}) {
            if (v == 0) continue;
            if (!first) d = layerStep(d, salt);
            first = false;
            if (layerNextInt(d, k) == 0) pick = v;
            k++;
        }
        // One more step gives the one-in-three acceptance draw.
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
    // A zero cell with any non-zero diagonal becomes 1 when a three-way draw is 2, since draw/2
    // maps 0, 1, 2 to 0, 0, 1. A 1 with any diagonal not equal to 1 becomes 0 when a five-way draw
    // is 4, since 1-draw/4 maps 0..3 to 1 and 4 to 0.
    return edge2Layer(l, out, x, z, w, h, "mapSpreadLandBeta", [l](const Neigh& q, int64_t X, int64_t Z) {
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
        // m is the value with bits 8 to 11, set by mapSpecialClimate, cleared. From version 10
        // those bits also act as the special flag.
        int32_t m = c & ~0xf00;
        if (v >= 10) {
            bool special = (c & 0xf00) != 0;
            // From version 10, ocean values pass through with the mark cleared. Classes 1 to 4
            // draw from their own tables or take a special choice, and any other value becomes
            // mushroom_fields.
            if (isOceanBiome(m)) return m;
            uint64_t d = layerCellSeed(l, X, Z);
            switch (m) {
                case 1:
                    // Special class 1 gives badlands_plateau on a one-in-three draw and
                    // wooded_badlands_plateau otherwise.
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
                default:
                    return mushroom_fields;
            }
        }
        // Before version 10, 0 and mushroom_fields pass through. Class 1 draws from a table and
        // every other value becomes snowy_tundra.
        if (m == 0 || m == mushroom_fields) return m;
        uint64_t d = layerCellSeed(l, X, Z);
        if (v >= 5) {
            // The seven-entry draw is made for every value because, from version 6, a taiga result
            // is kept for classes other than 1.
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
    return edge2Layer(l, out, x, z, w, h, "mapBiomeEdges", [v](const Neigh& q, int64_t, int64_t) -> int32_t {
        auto any = [&](auto pred) { return pred(q.n) || pred(q.e) || pred(q.w) || pred(q.s); };
        // Desert beside snowy_tundra becomes wooded_mountains. Swamp beside desert, snowy_tundra
        // or snowy_taiga becomes plains, or else beside jungle or bamboo_jungle becomes
        // jungle_edge. This layer makes no random draw.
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
                // These biomes stay only when all four side neighbours are alike under biomesAlike
                // for this version. Otherwise giant_tree_taiga becomes taiga and both badlands
                // plateaus become badlands.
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
    // Needs two parents: p supplies biomes and p2 the value r read per cell. Both are fetched with
    // a one-cell margin, so out must hold two grown areas of (w+2)*(h+2). Results overwrite the
    // first area in place, which works for the same stride reason as in edge2Layer.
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
            // Three chained seeds per cell: d1 decides whether the cell changes, and d2 and d3
            // serve the plains and deep-ocean choices.
            uint64_t d1 = layerCellSeed(l, int64_t(x) + i, int64_t(z) + j);
            uint64_t d2 = layerStep(d1, salt);
            uint64_t d3 = layerStep(d2, salt);
            int32_t result = c;
            if (v >= 10) {
                // hv uses C++ truncating remainder, so r below 2 gives a negative hv (r=0 gives
                // -2) that takes the ordinary path. r=3 or r=32 gives hv=1, which turns a cell
                // that is not shallow ocean into mutatedBiomeOf(c) when that is positive. r=2 or
                // r=31 gives hv=0, which skips the one-in-three gate.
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
                            if (biomesAlike(v, c, wooded_badlands_plateau))
                                t = badlands;
                            else if (isDeepOceanBiome(c) && layerNextInt(d2, 3) == 0)
                                t = layerNextInt(d3, 2) == 0 ? plains : forest;
                            else
                                t = c;
                            break;
                    }
                    // With hv=0 the hill target is replaced by its mutated form, and a negative
                    // result cancels the change.
                    if (hv == 0 && t != c) {
                        int32_t m = mutatedBiomeOf(v, t);
                        t = m >= 0 ? m : c;
                    }
                    if (t == c) {
                        result = c;
                    } else {
                        // The change is accepted only when at least three of the four side
                        // neighbours are alike with the original biome.
                        int alike = biomesAlike(v, q.n, c) + biomesAlike(v, q.e, c) + biomesAlike(v, q.w, c) +
                                    biomesAlike(v, q.s, c);
                        result = alike >= 3 ? t : c;
                    }
                }
            } else {
                // Before version 10, riv is ignored: a one-in-three draw selects from a smaller
                // hill table, and all four side neighbours must be alike.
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
        int32_t nb[4] = {q.n, q.e, q.w, q.s};
        bool oceanNb = false;
        for (int32_t b : nb) oceanNb = oceanNb || isOceanBiome(b);
        // mushroom_fields touching 0 on a side becomes mushroom_field_shore in every version,
        // because this check comes before the version tests.
        if (c == mushroom_fields) {
            for (int32_t b : nb)
                if (b == 0) return mushroom_field_shore;
            return mushroom_fields;
        }
        if (v <= 3) return c;
        // Versions 4 to 9 leave ocean, swamp and river unchanged. Mountains beside any
        // non-mountains becomes mountain_edge, and other cells beside 0 become beach.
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
        // From version 10, a jungle-category cell becomes jungle_edge when any side neighbour is
        // not jungle-category, forest, taiga or ocean. Otherwise it becomes beach when it is
        // beside ocean.
        if (biomeCategoryOf(v, c) == jungle) {
            for (int32_t b : nb) {
                bool ok = biomeCategoryOf(v, b) == jungle || b == forest || b == taiga || isOceanBiome(b);
                if (!ok) return jungle_edge;
            }
            return oceanNb ? int32_t(beach) : c;
        }
        if (c == mountains || c == wooded_mountains) return oceanNb ? int32_t(stone_shore) : c;
        if (isSnowyBiome(c) && !isOceanBiome(c)) return oceanNb ? int32_t(snowy_beach) : c;
        // Badlands become desert only when no side is ocean and not all sides are badlands.
        if (c == badlands || c == wooded_badlands_plateau) {
            bool allBadlands = isBadlandsBiome(q.n) && isBadlandsBiome(q.e) && isBadlandsBiome(q.w) &&
                               isBadlandsBiome(q.s);
            if (!oceanNb && !allBadlands) return desert;
            return c;
        }
        // Ocean kinds, swamp and river stay unchanged, and the remaining land beside ocean becomes
        // beach.
        if (c == ocean || c == swamp || c == river || c == deep_ocean) return c;
        if (isOceanBiome(c)) return c;
        return oceanNb ? int32_t(beach) : c;
    });
}

int32_t mapSmoothEdges(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    return edge2Layer(l, out, x, z, w, h, "mapSmoothEdges", [l](const Neigh& q, int64_t X, int64_t Z) {
        // When both opposite pairs match, a coin flip chooses between the w and n values unless
        // they are equal. A single matching pair wins on its own, and otherwise the centre stays.
        // Example: w=e=5, n=s=7 gives 5 or 7, and w=e=5, n=7, s=8 gives 5.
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
        if (v >= 10) {
            // Values of 2 and above are reduced to 2 or 3 by parity, so 5 and 9 compare equal
            // (both 3) while 4 and 5 differ. Values below 2 compare as they are. -1 means no
            // river.
            auto red = [](int32_t a) { return a >= 2 ? 2 + (a & 1) : a; };
            int32_t c = red(q.c);
            return (c == red(q.n) && c == red(q.e) && c == red(q.w) && c == red(q.s)) ? -1 : int32_t(river);
        }
        // Older versions also make a zero centre river, even when its neighbours are zero.
        return (q.c != 0 && q.n == q.c && q.e == q.c && q.w == q.c && q.s == q.c) ? -1 : int32_t(river);
    });
}

int32_t mapRiverMix(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    if (!l->p || !l->p2) {
        zdReportError("mapRiverMix() requires two parents! Use setupMultiLayer()");
        return ZD_ERR_CHAIN;
    }
    // Both parents fill the same window, and riv starts after the first w*h values, so out needs
    // 2*w*h.
    int32_t err = l->p->getMap(l->p, out, x, z, w, h);
    if (err) return err;
    int64_t n = int64_t(w) * h;
    int32_t* riv = out + n;
    err = l->p2->getMap(l->p2, riv, x, z, w, h);
    if (err) return err;
    const int v = l->version;
    for (int64_t k = 0; k < n; k++) {
        int32_t c = out[k];
        // Where riv is river, a non-zero cell becomes frozen_river on snowy_tundra,
        // mushroom_field_shore on either mushroom biome, and river elsewhere.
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
// Maps a shallow ocean kind to its deep form. warm_ocean and all other values map to themselves.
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

// p2 gives ocean temperatures and p gives biomes. Ocean biome cells take the temperature, turned
// deep where p has deep_ocean. Warm and frozen cells with land in the probe grid become lukewarm
// and cold. out needs w*h plus the grown biome box.
int32_t mapOceanMix(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    if (!l->p || !l->p2) {
        zdReportError("mapOceanMix() requires two parents! Use setupMultiLayer()");
        return ZD_ERR_CHAIN;
    }
    // An empty window only forwards to p and skips the temperature fetch.
    if (h < 1 || w < 1) return l->p->getMap(l->p, out, x, z, w, h);
    int32_t err = l->p2->getMap(l->p2, out, x, z, w, h);
    if (err) return err;
    // The box grows from the window to 8 cells around every warm or frozen cell, so each probe
    // below reads inside bio. Example: w=h=16 with one warm cell at (2, 10) gives lx0=-6, lx1=15,
    // lz0=0, lz1=18, so bw=22 and bh=19.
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
    err = l->p->getMap(l->p, bio, int32_t(x + lx0), int32_t(z + lz0), int32_t(bw), int32_t(bh));
    if (err) return err;
    for (int64_t j = 0; j < h; j++) {
        for (int64_t i = 0; i < w; i++) {
            int32_t b = bio[(i - lx0) + (j - lz0) * bw];
            int32_t t = out[i + j * w];
            int32_t r;
            if (!isOceanBiome(b)) {
                r = b;
            } else {
                bool nearLand = false;
                if (t == warm_ocean || t == frozen_ocean) {
                    // Probes a 5x5 grid at offsets -8, -4, 0, 4, 8. The break leaves the inner
                    // loop, and the !nearLand test stops the outer one.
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

// Like mapOceanMix without the land probe. p2 is fetched first and copied to a heap buffer because
// p then overwrites out, so out needs only w*h.
int32_t mapForcedOceanMix(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    if (!l->p || !l->p2) {
        zdReportError("mapForcedOceanMix() requires two parents");
        return ZD_ERR_CHAIN;
    }
    int32_t err = l->p2->getMap(l->p2, out, x, z, w, h);
    if (err) return err;
    // A non-positive width or height gives n=0: no buffer is allocated and the loop is skipped,
    // but both parents are still called.
    size_t n = (w > 0 && h > 0) ? size_t(w) * size_t(h) : 0;
    int32_t* temp = nullptr;
    if (n) {
        temp = static_cast<int32_t*>(std::malloc(n * sizeof(int32_t)));
        if (!temp) {
            zdReportError("mapForcedOceanMix(): out of memory");
            return ZD_ERR_NOMEM;
        }
        std::memcpy(temp, out, n * sizeof(int32_t));
    }
    err = l->p->getMap(l->p, out, x, z, w, h);
    if (err) {
        // Once the copy exists it is freed on both remaining return paths, and free on a null
        // pointer does nothing.
        std::free(temp);
        return err;
    }
    for (size_t k = 0; k < n; k++) {
        if (!isOceanBiome(out[k])) continue;
        // An ocean cell from p takes the saved temperature, or the deep form of that temperature
        // where p has deep_ocean.
        out[k] = out[k] == deep_ocean ? deepOceanVariant(temp[k]) : temp[k];
    }
    std::free(temp);
    return 0;
}
