/*
 * Turns a 1:4 biome grid into per-block values by giving each block the value of the nearest of
 * its cell's jittered corners. Two source cells apart, a corner sits 40960 units (four blocks of
 * 10240) away, and J shifts it by -18432 .. 18396. mapVoronoiSalted jitters corners in 2-D from
 * the layer's own cell seeds; mapVoronoiHashed and voronoiZoom3D share zoom3DInto, which jitters
 * 3-D corners from a single hash. sourceArea and getVoronoiSrcRange give the 1:4 area a request
 * needs, and voronoiCellAt answers the winning corner for one block.
 */
#include "voronoi.h"

#include <cstdint>
#include <cstring>

#include "report.h"

using std::int64_t;

namespace {

// Jitter of a cell centre in 1/10240 block, from bits 24-33 of a draw.
inline int64_t J(uint64_t v) { return 36 * int64_t((v >> 24) & 1023) - 18432; }

// Offsets stay under about 60000 in magnitude, so each square and the sum of three fit in 64 bits.
inline int64_t sq(int64_t v) { return v * v; }

struct Jitter3 {
    int64_t fx, fy, fz;
};

// Mixing the corner coordinates twice and then stepping with the hash itself for y and z gives
// every corner one fixed jitter, so neighbouring cells that share a corner place it identically.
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
    const int64_t x1 = x + w, z1 = z + h;
    // The corners sit at levels y-3 and y-2 with a fixed vertical offset of two blocks (20480), so
    // before jitter both levels are 20480 away from every block.
    const int64_t cy0 = y - 3, cy1 = y - 2;
    const int64_t oy = 20480;
    // Each source cell reads its right and lower neighbours, hence ci+1 < sw; cell CX covers
    // blocks 4CX+2 .. 4CX+5, so CX = -1 covers -2 .. 1.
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
            // When all four corners agree the jitter is never computed and the whole cell takes
            // that value.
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
                                // Strict < keeps the earliest corner on a tie, in k order and then
                                // the lower level first.
                                if (d < best) {
                                    best = d;
                                    value = v[k];
                                }
                            }
                        }
                    }
                    // Output is row-major with row length w, indexed from the requested (x, z).
                    dst[(X - x) + (Z - z) * w] = value;
                }
            }
        }
    }
}

// For x = 0, w = 16: sx = -1 (floor of -2/4), the last cell is 14 >> 2 = 3, and sw = 3 + 1 + 2 =
// 6.
void sourceArea(int64_t x, int64_t z, int64_t w, int64_t h, int64_t* sx, int64_t* sz, int64_t* sw, int64_t* sh) {
    *sx = (x - 2) >> 2;
    *sz = (z - 2) >> 2;
    *sw = ((x + w - 2) >> 2) - *sx + 2;
    *sh = ((z + h - 2) >> 2) - *sz + 2;
}

}  // namespace

// out must hold sw*sh source values plus w*h results; with no parent, out is taken to hold the
// source already.
int32_t mapVoronoiSalted(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    int64_t sx, sz, sw, sh;
    sourceArea(x, z, w, h, &sx, &sz, &sw, &sh);
    if (l->p) {
        int32_t err = l->p->getMap(l->p, out, int32_t(sx), int32_t(sz), int32_t(sw), int32_t(sh));
        if (err) return err;
    }
    // Results go past the source so the four corner reads never see overwritten values.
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
                    // Corner positions come from the layer's cell seed at block coordinates, x
                    // from the first draw and z from one salted step.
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
                        // A corner wins only when strictly nearer than all three others; any tie
                        // for the smallest distance falls through to v[3].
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
    // tmp and the front of out overlap whenever w*h exceeds sw*sh, so memmove is needed.
    std::memmove(out, tmp, size_t(w) * size_t(h) * sizeof(int32_t));
    return 0;
}

// Needs a parent; its error code passes through unchanged.
int32_t mapVoronoiHashed(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    if (!l->p) return missingParentError("mapVoronoiHashed");
    int64_t sx, sz, sw, sh;
    sourceArea(x, z, w, h, &sx, &sz, &sw, &sh);
    int32_t err = l->p->getMap(l->p, out, int32_t(sx), int32_t(sz), int32_t(sw), int32_t(sh));
    if (err) return err;
    int64_t n = int64_t(w) * h;
    int32_t* src = out + n;
    // Moves the source to just past the w*h results so zoom3DInto can write from the start of out
    // without overlapping its input.
    std::memmove(src, out, size_t(sw * sh) * sizeof(int32_t));
    zoom3DInto(l->startSalt, out, src, x, z, w, h, 0, sx, sz, sw, sh);
    return 0;
}

void voronoiZoom3D(uint64_t zoomSeedHash, int32_t* out, const int32_t* source, int32_t x, int32_t z,
                   int32_t width, int32_t depth, int32_t y, int32_t sourceX, int32_t sourceZ,
                   int32_t sourceWidth, int32_t sourceDepth) {
    // A source narrower than two cells has no cell pair, so out is left untouched.
    if (sourceWidth <= 1 || sourceDepth <= 1) return;
    zoom3DInto(zoomSeedHash, out, source, x, z, width, depth, y, sourceX, sourceZ, sourceWidth, sourceDepth);
}

// Cell coordinates are the 1:4 grid index of the nearest corner; a null pointer skips that axis.
void voronoiCellAt(uint64_t zoomSeedHash, int32_t x, int32_t y, int32_t z, int32_t* cellX, int32_t* cellY,
                   int32_t* cellZ) {
    int64_t X = int64_t(x) - 2, Y = int64_t(y) - 2, Z = int64_t(z) - 2;
    int64_t ci = X >> 2, cj = Y >> 2, ck = Z >> 2;
    int64_t ox = (X & 3) * 10240, oy = (Y & 3) * 10240, oz = (Z & 3) * 10240;
    int64_t best = INT64_MAX;
    int bestC = 0;
    // Bit 2 of c picks the x corner, bit 1 y and bit 0 z; ties keep the lower c.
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

// Returns out with the 1:4 source range of a 1:1 range, using the same formulas as sourceArea, or
// null with an error line for any other scale.
ScaledRange* getVoronoiSrcRange(ScaledRange* out, const ScaledRange* r) {
    if (r->scale != 1) {
        zdReportError("getVoronoiSrcRange() expects input range with scale 1:1");
        return nullptr;
    }
    int64_t x = (int64_t(r->x) - 2) >> 2, z = (int64_t(r->z) - 2) >> 2;
    ScaledRange s{};
    s.scale = 4;
    s.x = int32_t(x);
    s.z = int32_t(z);
    s.sx = int32_t(((int64_t(r->x) + r->sx - 2) >> 2) - x + 2);
    s.sz = int32_t(((int64_t(r->z) + r->sz - 2) >> 2) - z + 2);
    // With no vertical extent the y fields stay zero.
    if (r->sy >= 1) {
        int64_t y = (int64_t(r->y) - 2) >> 2;
        s.y = int32_t(y);
        s.sy = int32_t(((int64_t(r->y) + r->sy - 2) >> 2) - y + 2);
    }
    *out = s;
    return out;
}
