// A world named with the wrong edition, through the commands as the page calls them: a Bedrock
// world holds a level.dat too, so named as a Java world it would pass for one without chunks
// and every command would answer nothing at all. Every command that reads a world folder, and
// both exports, say instead what the folder is; a Java world without chunks still answers
// empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/command_test.h"
#include "../support/site_export_args.h"
#include "../support/temp_dir.h"

namespace qm {
namespace world_edition_commands_test {

namespace fs = std::filesystem;
using nlohmann::json;

class WorldEditionCommands : public test::CommandTest {
protected:
    test::TempDir dir;

    WorldEditionCommands() { state.db_cache.shadow_root = dir / "shadows"; }
    void TearDown() override { CommandTest::TearDown(); }

    fs::path copy_bedrock_world(const std::string& name) {
        const fs::path w = dir / name;
        fs::copy(fs::path(QM_SHARED_DIR) / "fixtures" / "bedrock" / name, w, fs::copy_options::recursive);
        for (auto& e : fs::recursive_directory_iterator(w))
            fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
        return w;
    }
    // A Java world the game has created but not yet saved a chunk of: its level.dat alone.
    fs::path fresh_java_world(const std::string& name) {
        const fs::path w = dir / name;
        fs::create_directories(w);
        fs::copy_file(fs::path(QM_SHARED_DIR) / "fixtures" / "java" / "1.18.1-default" / "level.dat", w / "level.dat");
        return w;
    }

    struct Call {
        const char* command;
        json args;
        const char* empty;  // the answer for a world without chunks: its JSON, or "error: " + text
    };
    // Every kind of command that names a world folder, each with the world named as a Java one.
    std::vector<Call> calls(const fs::path& w, const std::string& tag) const {
        const json world{{"worldDir", w.string()}, {"edition", "java"}, {"dimension", "overworld"}};
        auto with = [&](json more) {
            json a = world;
            a.update(more);
            return a;
        };
        const json chunks{{"cx0", 0}, {"cz0", 0}, {"cx1", 1}, {"cz1", 0}};
        const json rect{{"minCx", -64}, {"minCz", -64}, {"maxCx", 63}, {"maxCz", 63}};
        json inhabited = chunks;
        inhabited.update({{"worldDir", w.string()}, {"dimension", "overworld"}});
        json difficulty = inhabited;
        difficulty.update({{"gameDifficulty", 2}, {"worldTime", 24000}});
        json site = site_params(w, dir / ("site-" + tag));
        return {
            {"list_regions", world, "[]"},
            {"list_chunk_tickets", world, "[]"},
            {"get_region_markers_cmd", with(rect), nullptr},
            {"get_block_entities_cmd", with(rect), "[]"},
            {"get_entities_cmd", with(rect), "[]"},
            {"get_poi_cmd", with(rect), "[]"},
            {"render_tile",
             with({{"tileX", 0}, {"tileY", 0}, {"zoom", 0}, {"hideWater", false}, {"caveScanLow", -40},
                   {"caveScanHigh", 40}}),
             "null"},
            {"tile_source_mtime", with({{"tileX", 0}, {"tileY", 0}, {"zoom", 0}}), nullptr},
            {"get_block_at",
             with({{"hideWater", false}, {"caveScanLow", -40}, {"caveScanHigh", 40}, {"blockX", 8}, {"blockZ", 8}}),
             nullptr},
            {"get_inhabited_times", inhabited, "[-1,-1]"},
            {"get_local_difficulties", difficulty, "[-1.0,-1.0]"},
            {"find_items_cmd",
             json{{"worldDir", w.string()},
                  {"edition", "java"},
                  {"query", {{"item", "bow"}, {"enchantments", json::array()}, {"onlyEnchanted", false}}}},
             nullptr},
            {"export_world_map",
             with({{"outputPath", (dir / ("map-" + tag + ".tif")).string()}, {"hideWater", false},
                   {"blocksPerPixel", 16.0}, {"seedLow", 1}, {"seedHigh", 0}, {"mcVersion", 22}, {"worldFlags", 0}}),
             "error: No generated chunks found for this dimension."},
            {"export_static_site", json{{"params", site}}, nullptr},
        };
    }

    static json site_params(const fs::path& world, const fs::path& out) {
        return test::small_site_params(world.string(), out);
    }

    // The reply as text: its JSON, or "error: " and the error.
    static std::string text(const Reply& r) {
        if (!r.ok) return "error: " + (r.payload.is_string() ? r.payload.get<std::string>() : r.value_text());
        return r.value_text();
    }
};

// A Bedrock world named as a Java world is refused by every command, naming the folder as the
// caller wrote it and what it is; nothing is written for the refused exports.
TEST_F(WorldEditionCommands, ABedrockWorldNamedAsJavaIsRefusedNamingWhatItIs) {
    const fs::path bedrock = copy_bedrock_world("1.16.100-example");
    ASSERT_TRUE(fs::exists(bedrock / "level.dat"));
    ASSERT_FALSE(fs::exists(bedrock / "region"));
    struct Spelling {
        const char* tag;
        std::string path;
    } const spellings[] = {
        {"plain", bedrock.string()},
        {"slash", bedrock.string() + "/"},
        {"dot", (bedrock / "db" / "..").string()},
    };
    for (const Spelling& s : spellings) {
        const std::string refused =
            "error: The folder " + s.path +
            " is not a Java world: it is a Bedrock world (it holds a db folder and no region folder)";
        for (const Call& c : calls(s.path, s.tag)) {
            EXPECT_EQ(text(call(c.command, c.args)), refused) << c.command << " " << s.path;
        }
        EXPECT_FALSE(fs::exists(dir / (std::string("site-") + s.tag))) << s.path;
        EXPECT_FALSE(fs::exists(dir / (std::string("map-") + s.tag + ".tif"))) << s.path;
    }
    // Named as what it is, the same folder is read.
    const json bedrock_rect{{"worldDir", bedrock.string()}, {"edition", "bedrock"}, {"dimension", "overworld"},
                            {"minCx", -64},           {"minCz", -64},         {"maxCx", 63},
                            {"maxCz", 63}};
    const std::string markers = text(call("get_block_entities_cmd", bedrock_rect));
    ASSERT_NE(markers.rfind("error", 0), 0u) << markers;
    EXPECT_GT(json::parse(markers).size(), 0u);
}

// Java worlds without chunks answer empty, also where they hold a folder named db beside their
// chunk folders of either layout.
TEST_F(WorldEditionCommands, AJavaWorldWithoutChunksStillAnswersEmpty) {
    const fs::path fresh = fresh_java_world("fresh");
    const fs::path legacy = fresh_java_world("legacy-with-db");
    fs::create_directories(legacy / "db");
    fs::create_directories(legacy / "region");
    const fs::path layered = fresh_java_world("layered-with-db");
    fs::create_directories(layered / "db");
    fs::create_directories(layered / "dimensions" / "minecraft" / "overworld" / "region");
    for (const fs::path& w : {fresh, legacy, layered}) {
        const std::string tag = w.filename().string();
        for (const Call& c : calls(w, tag)) {
            const std::string answer = text(call(c.command, c.args));
            if (c.empty) {
                EXPECT_EQ(answer, c.empty) << c.command << " " << tag;
            } else {
                EXPECT_NE(answer.rfind("error", 0), 0u) << c.command << " " << tag << ": " << answer;
            }
        }
        EXPECT_TRUE(fs::exists(dir / ("site-" + tag) / "manifest.json")) << tag;
    }
}

}  // namespace world_edition_commands_test
}  // namespace qm
