// The two point answers of a seed: the predicted world spawn of the generator
// in a slot, and the 20 End gateways in opening order with the landing site
// each one leads to.
//
// The record functions answer both for a generator the caller holds and take
// no lock. The bridge functions expect GeneratorLock to be held. The jobs take
// it only to check the slot against the request's key and take their own
// reference to the slot's generator; the spawn search and the gateway walk run
// on that reference without the lock (the generator never changes, its End
// surface noise is built once under its own guard).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "seedmap/generator_bridge.h"

namespace qm {

struct SpawnPoint {
    int32_t x = 0, z = 0;
    bool operator==(const SpawnPoint&) const = default;
};

struct GatewayLink {
    int32_t src_x = 0, src_z = 0;
    int32_t dst_x = 0, dst_z = 0;
    bool operator==(const GatewayLink&) const = default;
};

// The generator's predicted world spawn.
SpawnPoint spawn_of(const SharedGenerator& g);
// The 20 gateways of an End generator of "1.13" or later in opening order with their exits;
// none for any other generator.
std::vector<GatewayLink> end_gateway_links_of(const SharedGenerator& g);

// Writes the slot generator's predicted spawn; (0, 0) and 0 for a bad slot, else 1.
int32_t bridgeSpawn(int32_t slot, int32_t* x, int32_t* z);
// Fills 20 records of (gateway x, gateway z, exit x, exit z) and answers 20, or
// -1 for a bad slot, a generator that is not an End generator, or a version
// before "1.13".
int32_t bridgeEndGatewayLinks(int32_t slot, int32_t out[20][4]);

std::optional<SpawnPoint> spawn_job(int32_t slot, const GeneratorKey& key);
std::vector<GatewayLink> end_gateway_links_job(int32_t slot, const GeneratorKey& key);

}  // namespace qm
