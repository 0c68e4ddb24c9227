#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "../support/command_test.h"
#include "seedmap/generator_bridge.h"

namespace qm {
namespace {

using nlohmann::json;

class BiomeTileCommandTest : public test::CommandTest {
protected:
    json tile(int32_t tile_x, std::optional<int64_t> req_id) {
        json a = {{"slot", slot},         {"seedLow", 4242},   {"seedHigh", 0}, {"mcVersion", 35},
                  {"worldFlags", 0},      {"dimension", "overworld"}, {"tileX", tile_x}, {"tileY", 7},
                  {"zoom", -2}};
        if (req_id) a["reqId"] = *req_id;
        return a;
    }
    int32_t slot = setup_generator_job(4242, 0, 35, 0, 0);
};

// A tile the page has left is cancelled by its id: when the cancel comes first, the tile is
// neither rendered nor answered; the id is used up, and requests without an id are unaffected.
TEST_F(BiomeTileCommandTest, ACancelledRequestAnswersNullAndRendersNothing) {
    ASSERT_GE(slot, 0);
    const int32_t x = 1000 + int32_t(::getpid() % 1000);  // a tile no other run has cached
    ASSERT_TRUE(call("zadidiva_cancel_request", {{"reqId", 9001}}).ok);

    Reply cancelled = call("render_biome_tile", tile(x, 9001));
    ASSERT_TRUE(cancelled.ok);
    EXPECT_TRUE(cancelled.payload.is_null());

    Reply again = call("render_biome_tile", tile(x, 9001));
    ASSERT_TRUE(again.ok);
    ASSERT_TRUE(again.payload.is_array()) << again.payload.dump();
    EXPECT_TRUE(std::filesystem::exists(again.payload[0].get<std::string>()));

    Reply plain = call("render_biome_tile", tile(x + 1, std::nullopt));
    ASSERT_TRUE(plain.ok);
    EXPECT_TRUE(plain.payload.is_array()) << plain.payload.dump();
}

}  // namespace
}  // namespace qm
