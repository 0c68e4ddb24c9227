#include "seedmap/seed_points.h"

#include <cstring>

#include "zadidiva/end.h"
#include "zadidiva/gateways.h"
#include "zadidiva/generator.h"
#include "zadidiva/spawn.h"

namespace qm {

int32_t bridgeSpawn(int32_t slot, int32_t* x, int32_t* z) {
    *x = 0;
    *z = 0;
    const BiomeGenerator* g = bridgeSlotGenerator(slot);
    if (!g) return 0;
    const BlockPos2 p = unpackBlockPos2(locateWorldSpawn(g));
    *x = p.x;
    *z = p.z;
    return 1;
}

int32_t bridgeEndGatewayLinks(int32_t slot, int32_t out[20][4]) {
    const BiomeGenerator* g = bridgeSlotGenerator(slot);
    if (!g || g->dimension != 1 || g->version < 16) return -1;
    const SurfaceHeightNoise* noise = bridgeEndSurfaceNoise(slot);
    if (!noise) return -1;
    BlockPos2 gates[20];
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

std::optional<std::pair<int32_t, int32_t>> spawn_job(int32_t slot, const GeneratorKey& key) {
    std::lock_guard<std::mutex> guard(generator_lock());
    if (!bridgeSlotMatches(slot, key.seedLow, key.seedHigh, key.dimension, key.worldFlags, key.mcVersion))
        return std::nullopt;
    int32_t x = 0, z = 0;
    bridgeSpawn(slot, &x, &z);
    return std::make_pair(x, z);
}

std::vector<GatewayLink> end_gateway_links_job(int32_t slot, const GeneratorKey& key) {
    std::lock_guard<std::mutex> guard(generator_lock());
    std::vector<GatewayLink> links;
    if (!bridgeSlotMatches(slot, key.seedLow, key.seedHigh, key.dimension, key.worldFlags, key.mcVersion))
        return links;
    int32_t out[20][4];
    std::memset(out, 0, sizeof out);
    const int32_t n = bridgeEndGatewayLinks(slot, out);
    for (int32_t i = 0; i < n && i < 20; i++) links.push_back({out[i][0], out[i][1], out[i][2], out[i][3]});
    return links;
}

}  // namespace qm

