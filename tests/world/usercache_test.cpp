#include "world/usercache.h"

#include <gtest/gtest.h>

#include "world_test_support.h"

namespace qm {
namespace {

using test::TempDir;

TEST(Usercache, FirstCandidateWithEntriesWins) {
    TempDir t;
    const auto world = t.path() / "saves" / "world";
    std::filesystem::create_directories(world);
    EXPECT_TRUE(read_usercache(world).empty());

    // Two folders above: used while the parent has nothing usable.
    test::write_text(t.path() / "usercache.json",
                     R"([{"name":"Far","uuid":"AAAAAAAA-0000-0000-0000-000000000001"}])");
    EXPECT_EQ(read_usercache(world),
              (std::map<std::string, std::string>{{"aaaaaaaa-0000-0000-0000-000000000001", "Far"}}));
    const char* unusable[] = {"", "not json", R"({"name":"x","uuid":"y"})", R"([1, "a", {"name":2,"uuid":"u"}])", "[]"};
    for (const char* text : unusable) {
        test::write_text(t.path() / "saves" / "usercache.json", text);
        EXPECT_EQ(read_usercache(world).begin()->second, "Far") << text;
    }
    // The parent folder's file, with a later duplicate replacing an earlier one.
    test::write_text(t.path() / "saves" / "usercache.json",
                     R"([{"name":"Old","uuid":"u1"},{"name":"New","uuid":"U1"},{"name":"B","uuid":"u2","x":1}])");
    EXPECT_EQ(read_usercache(world), (std::map<std::string, std::string>{{"u1", "New"}, {"u2", "B"}}));
}

}  // namespace
}  // namespace qm
