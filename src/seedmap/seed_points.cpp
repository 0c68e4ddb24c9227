/*
 * Answers a seed's predicted world spawn and its End gateway links, for a slot under the bridge or
 * for a SharedGenerator held by a job. Both paths share spawn_at and gateway_links_of.
 * gateway_links_of pairs each of the 20 gateways, in opening order, with the exit found from the
 * End surface noise. The jobs resolve the slot against the request key first; a stale key answers
 * none.
 */
#include "seedmap/seed_points.h"

#include <cstring>

#include "zadidiva/end.h"
#include "zadidiva/gateways.h"
#include "zadidiva/generator.h"
#include "zadidiva/spawn.h"

namespace qm {

namespace {

// locateWorldSpawn answers a packed position, which is unpacked here.
BlockPos2 spawn_at(const BiomeGenerator& g) { return unpackBlockPos2(locateWorldSpawn(&g)); }

// Fills out for an End generator of "1.13" or later with its End surface noise; -1 otherwise.
int32_t gateway_links_of(const BiomeGenerator* g, const SurfaceHeightNoise* noise, int32_t out[20][4]) {
    // Any missing piece gives -1 and leaves `out` untouched.
    if (!g || g->dimension != 1 || g->version < 16 || !noise) return -1;
    BlockPos2 gates[20];
    // Fills all 20 gateway positions in opening order from the version and seed.
    endGatewayOrder(g->version, uint64_t(g->seed), gates);
    for (int32_t i = 0; i < 20; i++) {
        const BlockPos2 exit = unpackBlockPos2(
            findEndGatewayExit(&g->end, noise, uint64_t(g->seed), packBlockPos2(gates[i].x, gates[i].z)));
        out[i][0] = gates[i].x;
        out[i][1] = gates[i].z;
        out[i][2] = exit.x;
        out[i][3] = exit.z;
    }
    return 20;
}

}  // namespace

// Zeroing first means a bad slot leaves (0, 0) behind, not the caller's old values.
int32_t bridgeSpawn(int32_t slot, int32_t* x, int32_t* z) {
    *x = 0;
    *z = 0;
    const BiomeGenerator* g = bridgeSlotGenerator(slot);
    if (!g) return 0;
    const BlockPos2 p = spawn_at(*g);
    *x = p.x;
    *z = p.z;
    return 1;
}

int32_t bridgeEndGatewayLinks(int32_t slot, int32_t out[20][4]) {
    const BiomeGenerator* g = bridgeSlotGenerator(slot);
    if (!g || g->dimension != 1 || g->version < 16) return -1;
    // A slot without End surface noise also answers -1, through gateway_links_of.
    return gateway_links_of(g, bridgeEndSurfaceNoise(slot), out);
}

SpawnPoint spawn_of(const SharedGenerator& g) {
    const BlockPos2 p = spawn_at(g.generator());
    return {p.x, p.z};
}

std::vector<GatewayLink> end_gateway_links_of(const SharedGenerator& g) {
    std::vector<GatewayLink> links;
    const BiomeGenerator& gen = g.generator();
    if (gen.dimension != 1 || gen.version < 16) return links;
    int32_t out[20][4];
    std::memset(out, 0, sizeof out);
    const int32_t n = gateway_links_of(&gen, &g.end_surface_noise(), out);
    // An answer of -1 adds nothing, so the list is empty; the bound of 20 keeps the reads inside
    // `out`.
    for (int32_t i = 0; i < n && i < 20; i++) links.push_back({out[i][0], out[i][1], out[i][2], out[i][3]});
    return links;
}

std::optional<SpawnPoint> spawn_job(int32_t slot, const GeneratorKey& key) {
    // The lock guards the slot look-up only; the search runs on the job's own reference.
    const GeneratorRef g = slot_generator(slot, key);
    if (!g) return std::nullopt;
    return spawn_of(*g);
}

std::vector<GatewayLink> end_gateway_links_job(int32_t slot, const GeneratorKey& key) {
    const GeneratorRef g = slot_generator(slot, key);
    // A slot that no longer holds the key answers the same empty list as a generator outside the
    // End.
    if (!g) return {};
    return end_gateway_links_of(*g);
}

}  // namespace qm

