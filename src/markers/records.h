// The marker records kept per region: points of interest, block entities, entities.
#pragma once

#include <cstdint>
#include <string>

namespace qm {

struct PoiRecord {
    std::string kind;
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int32_t free_tickets = 0;
};

struct BlockEntity {
    std::string type;
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
};

struct GameEntity {
    std::string type;
    double x = 0;
    double y = 0;
    double z = 0;
};

}  // namespace qm
