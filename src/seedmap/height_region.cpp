#include "seedmap/height_region.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "shell/args.h"
#include "shell/dispatcher.h"

namespace qm {

std::optional<std::vector<float>> height_region_job(int32_t slot, const GeneratorKey& key, int32_t x, int32_t z,
                                                    int32_t w, int32_t h) {
    return surface_heights_in_slot(slot, key, x, z, w, h);
}

Json height_region_json(const std::vector<float>& heights) {
    Json out = Json::array();
    for (float v : heights) {
        if (!std::isfinite(v)) {
            out.push_back(nullptr);
            continue;
        }
        // The shortest decimal of the float; read back as a double it prints the same.
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        *r.ptr = '\0';
        out.push_back(std::strtod(buf, nullptr));
    }
    return out;
}

Reply zadidiva_get_height_region_cmd(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json(nullptr), [&] {
        const GeneratorKey key = make_generator_key(a.i32("seedLow"), a.i32("seedHigh"), a.i32("dimension"),
                                                    a.i32("worldFlags"), a.i32("mcVersion"));
        auto heights = height_region_job(a.i32("slot"), key, a.i32("x"), a.i32("z"), a.i32("w"), a.i32("h"));
        return heights ? height_region_json(*heights) : Json(nullptr);
    });
}

}  // namespace qm
