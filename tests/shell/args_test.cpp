/*
 * Drives bind_args, which checks a call's JSON against the ArgSpec list that the command table
 * declares for a command and returns either BoundArgs with typed accessors or one error naming the
 * first bad key. The first error is given in the form "invalid args `key` for command `name`:
 * detail". The tests cover refusals by type and range, optional keys that are absent or null,
 * bytes payloads, nesting limits and NUL characters in paths. They also cover the split of a seed
 * into halves and the world-folder checks that binding performs after every argument has bound.
 * Depth is checked twice: call_args_from_text and parse_window_message flag raw text that is too
 * deep before any tree is built, and bind_args bounds the depth of each structured value.
 */
#include "shell/args.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../support/temp_dir.h"
#include "shell/command_table.h"
#include "shell/window_channel.h"
#include "world/world_commands.h"

namespace qm {
namespace {

using nlohmann::json;

// Takes the argument specs from the real command table, so these cases follow any change to a
// command's declared keys and kinds.
const std::vector<ArgSpec>& specs_of(std::string_view name) {
    const CommandDef* def = find_command(name);
    EXPECT_NE(def, nullptr) << name;
    return def->args;
}

// Binds the text as a keyed call (bytes_payload false); json::parse throws on malformed input, so
// every case text must be valid JSON.
Result<BoundArgs> bind_call(std::string_view name, const std::string& text) {
    return bind_args(name, specs_of(name), CallArgs{json::parse(text), false});
}

// One row of the table-driven test: the command, its JSON argument text, and the exact error
// expected.
struct BindingCase {
    const char* command;
    const char* args;
    const char* error;  // nullptr: binding succeeds
};

TEST(ArgumentBinding, RefusesAndAcceptsByKind) {
    // The detail after the second colon names the JSON type or value that was seen and the kind
    // that was expected, such as i32, u64 or a region pair.
    const BindingCase cases[] = {
        // 32-bit integers: whole numbers written with a fraction are refused
        {"is_slime_chunk", R"({"seedLow":0,"seedHigh":0,"cx":5,"cz":-5})", nullptr},
        {"is_slime_chunk", R"({"seedLow":0,"seedHigh":0,"cx":5.0,"cz":0})",
         "invalid args `cx` for command `is_slime_chunk`: invalid type: floating point `5.0`, expected i32"},
        {"is_slime_chunk", R"({"seedLow":0,"seedHigh":0,"cx":"5","cz":0})",
         "invalid args `cx` for command `is_slime_chunk`: invalid type: string \"5\", expected i32"},
        {"is_slime_chunk", R"({"seedLow":0,"seedHigh":0,"cx":2147483648,"cz":0})",
         "invalid args `cx` for command `is_slime_chunk`: invalid value: integer `2147483648`, expected i32"},
        {"is_slime_chunk", R"({"seedLow":0,"seedHigh":0,"cx":-2147483649,"cz":0})",
         "invalid args `cx` for command `is_slime_chunk`: invalid value: integer `-2147483649`, expected i32"},
        {"is_slime_chunk", R"({"seedLow":0,"seedHigh":0,"cx":null,"cz":0})",
         "invalid args `cx` for command `is_slime_chunk`: invalid type: null, expected i32"},
        // two missing keys: only the first in binding order is reported
        {"is_slime_chunk", R"({"seedLow":0,"seedHigh":0})",
         "invalid args `cx` for command `is_slime_chunk`: command is_slime_chunk missing required key cx"},
        {"list_regions", R"({})",
         "invalid args `worldDir` for command `list_regions`: command list_regions missing required key worldDir"},
        {"list_regions", R"([1,2])",
         "invalid args `worldDir` for command `list_regions`: command list_regions missing required key worldDir"},
        // unsigned 64-bit
        {"zadidiva_cancel_request", R"({"reqId":18446744073709551615})", nullptr},
        {"zadidiva_cancel_request", R"({"reqId":-1})",
         "invalid args `reqId` for command `zadidiva_cancel_request`: invalid value: integer `-1`, expected u64"},
        {"zadidiva_cancel_request", R"({"reqId":1.5})",
         "invalid args `reqId` for command `zadidiva_cancel_request`: invalid type: floating point `1.5`, expected "
         "u64"},
        // region pairs
        {"invalidate_mca_tiles", R"({"worldDir":"w","regions":[]})", nullptr},
        {"invalidate_mca_tiles", R"({"worldDir":"w","regions":[[1,2],[-3,4]]})", nullptr},
        {"invalidate_mca_tiles", R"({"worldDir":"w","regions":[[1,2,3]]})",
         "invalid args `regions` for command `invalidate_mca_tiles`: invalid length 3, expected a region pair [x, z]"},
        {"invalidate_mca_tiles", R"({"worldDir":"w","regions":[[1,2.5]]})",
         "invalid args `regions` for command `invalidate_mca_tiles`: invalid type: floating point `2.5`, expected "
         "i32"},
        {"invalidate_mca_tiles", R"({"worldDir":"w","regions":{"x":1}})",
         "invalid args `regions` for command `invalidate_mca_tiles`: invalid type: map, expected a sequence"},
        // booleans, floating point, strings
        {"get_block_at",
         R"({"worldDir":"w","edition":"java","dimension":"overworld","hideWater":1,"caveScanLow":0,
            "caveScanHigh":0,"blockX":0,"blockZ":0})",
         "invalid args `hideWater` for command `get_block_at`: invalid type: integer `1`, expected a boolean"},
        {"select_export_path", R"({"defaultName":7})",
         "invalid args `defaultName` for command `select_export_path`: invalid type: integer `7`, expected a string"},
        {"export_world_map",
         R"({"worldDir":")" QM_SHARED_DIR R"(/fixtures/java/1.18.1-default","edition":"java","dimension":"overworld","outputPath":"o.tif","hideWater":false,
            "blocksPerPixel":2,"seedLow":0,"seedHigh":0,"mcVersion":35,"worldFlags":0})",
         nullptr},
        // lists of strings and ints, sample points, structured objects
        {"zadidiva_generate_ore_features",
         R"({"slot":0,"seedLow":0,"seedHigh":0,"dimension":0,"worldFlags":0,"mcVersion":35,"oreTypes":[1,"2"],
            "cx0":0,"cz0":0,"cx1":0,"cz1":0,"reqId":0})",
         "invalid args `oreTypes` for command `zadidiva_generate_ore_features`: invalid type: string \"2\", expected "
         "i32"},
        {"zadidiva_get_biomes_along_line",
         R"({"slot":0,"seedLow":0,"seedHigh":0,"dimension":0,"worldFlags":0,"mcVersion":35,
            "points":[{"x":1,"z":2},[3,4]]})",
         nullptr},
        {"zadidiva_get_biomes_along_line",
         R"({"slot":0,"seedLow":0,"seedHigh":0,"dimension":0,"worldFlags":0,"mcVersion":35,"points":[{"x":1}]})",
         "invalid args `points` for command `zadidiva_get_biomes_along_line`: missing field `z`"},
        {"find_items_cmd", R"({"worldDir":"w","edition":"java","query":[]})",
         "invalid args `query` for command `find_items_cmd`: invalid length 0, expected struct FindQuery with 5 "
         "elements"},
    };
    // Each row is bound in its own call, so a failing row does not hide the rows after it.
    for (const BindingCase& c : cases) {
        auto r = bind_call(c.command, c.args);
        if (c.error) {
            ASSERT_FALSE(r.ok()) << c.args;
            EXPECT_EQ(r.error(), c.error);
        } else {
            // The ternary reads r.error() only when binding failed.
            EXPECT_TRUE(r.ok()) << c.args << ": " << (r.ok() ? "" : r.error());
        }
    }
}

// An optional key behaves the same when it is left out and when it is given as null; a value of
// the wrong type is still refused.
TEST(ArgumentBinding, OptionalValuesMayBeAbsentOrNull) {
    // Has no enclosing braces, so each call can add its own keys before closing the object;
    // worldDir is a real fixture world because binding checks that the folder exists.
    const char* base = R"("worldDir":")" QM_SHARED_DIR R"(/fixtures/java/1.18.1-default","edition":"java","dimension":"overworld","hideWater":true,
        "caveScanLow":-64,"caveScanHigh":320,"blockX":10,"blockZ":-10)";
    auto absent = bind_call("get_block_at", std::string("{") + base + "}");
    auto nulls = bind_call("get_block_at", std::string("{") + base + R"(,"caveY":null,"gameDifficulty":null,"worldTime":null})");
    auto given = bind_call("get_block_at", std::string("{") + base + R"(,"caveY":40,"gameDifficulty":2,"worldTime":9000000000})");
    ASSERT_TRUE(absent.ok() && nulls.ok() && given.ok());
    // The absent form and the null form must read back the same way: every optional accessor gives
    // nullopt.
    for (auto* r : {&absent, &nulls}) {
        EXPECT_FALSE(r->value().opt_i32("caveY").has_value());
        EXPECT_FALSE(r->value().opt_i32("gameDifficulty").has_value());
        EXPECT_FALSE(r->value().opt_i64("worldTime").has_value());
    }
    EXPECT_EQ(given->opt_i32("caveY"), 40);
    // 9000000000 is above INT32_MAX (2147483647), which is why worldTime is declared and read as a
    // 64-bit value.
    EXPECT_EQ(given->opt_i64("worldTime"), 9000000000LL);
    EXPECT_EQ(given->i32("blockZ"), -10);
    EXPECT_TRUE(given->flag("hideWater"));

    // Optional does not mean unchecked: a present value must still have the declared kind.
    auto bad = bind_call("get_block_at", std::string("{") + base + R"(,"caveY":"high"})");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "invalid args `caveY` for command `get_block_at`: invalid type: string \"high\", expected i32");
}

TEST(ArgumentBinding, BytesPayloadIsRefusedForTheFirstKey) {
    // A payload that is not JSON has no keys, so the first declared key, worldDir, is the one
    // reported.
    auto r = bind_args("list_regions", specs_of("list_regions"), CallArgs{nullptr, true});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(),
              "invalid args `worldDir` for command `list_regions`: command list_regions expected a value for key "
              "worldDir but the IPC call used a bytes payload");
    // A command without keyed arguments binds whatever the payload is.
    EXPECT_TRUE(bind_args("get_mca_metrics", specs_of("get_mca_metrics"), CallArgs{nullptr, true}).ok());
}

// Keys that no spec declares are dropped without error, and each bound value keeps its declared
// kind.
TEST(ArgumentBinding, UndeclaredKeysAreIgnoredAndValuesKeepTheirShape) {
    auto r = bind_call("invalidate_marker_cache", R"({"worldDir":"/w","dimension":"*","regions":[[-1,2]],"extra":true})");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->str("dimension"), "*");
    ASSERT_EQ(r->pairs("regions").size(), 1u);
    EXPECT_EQ(r->pairs("regions")[0], (RegionPair{-1, 2}));
    // Reading a key through the wrong accessor throws std::logic_error rather than returning an
    // error, because it is a mistake in the command code, not in the call.
    EXPECT_THROW((void)r->i32("worldDir"), std::logic_error);
    // extra was never bound, so any accessor that asks for it also throws.
    EXPECT_THROW((void)r->str("extra"), std::logic_error);
}

// `levels` objects nested in one another, the innermost holding `inner`.
std::string nested(int levels, const std::string& inner = "1") {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "{\"a\":";
    text += inner;
    // Example: nested(2) gives {"a":{"a":1}}, two objects around the innermost value.
    text.append(static_cast<size_t>(levels), '}');
    return text;
}

// The depth count starts at the argument's own value and the limit is inclusive. query plus
// nested(kMaxArgumentDepth - 1) reaches exactly kMaxArgumentDepth levels and passes, while
// nested(kMaxArgumentDepth) goes one level over.
TEST(ArgumentBinding, StructuredArgumentsAreBoundedInDepth) {
    // The failing cases use the folder "w", and the expected error is still the depth error, so
    // argument errors are reported before any folder check.
    const std::string too_deep = "invalid value: map, expected a value nested at most " +
                                 std::to_string(kMaxArgumentDepth) + " levels deep";
    struct {
        const char* what;
        const char* command;
        std::string args;
        std::string error;  // empty: binding succeeds
    } const cases[] = {
        {"query at the limit", "find_items_cmd",
         R"({"worldDir":")" QM_SHARED_DIR R"(/fixtures/java/1.18.1-default","edition":"java","query":{"enchantments":[],"onlyEnchanted":false,"x":)" +
             nested(kMaxArgumentDepth - 1) + "}}",
         ""},
        {"query one level over", "find_items_cmd",
         R"({"worldDir":"w","edition":"java","query":{"enchantments":[],"onlyEnchanted":false,"x":)" +
             nested(kMaxArgumentDepth) + "}}",
         "invalid args `query` for command `find_items_cmd`: " + too_deep},
        {"arrays count as levels", "find_items_cmd",
         R"({"worldDir":"w","edition":"java","query":{"enchantments":)" + std::string(kMaxArgumentDepth, '[') +
             std::string(kMaxArgumentDepth, ']') + "}}",
         "invalid args `query` for command `find_items_cmd`: " + too_deep},
        {"export parameters with cave presets", "export_static_site",
         R"({"params":{"worldDir":".","caveRangePresets":{"overworld":[{"id":"a","label":"A","low":0,"high":9}]},
             "defaultSettings":)" + nested(kMaxArgumentDepth - 2) + "}}",
         ""},
        {"export parameters one level over", "export_static_site",
         R"({"params":{"defaultSettings":)" + nested(kMaxArgumentDepth) + "}}",
         "invalid args `params` for command `export_static_site`: " + too_deep},
    };
    for (const auto& c : cases) {
        auto r = bind_args(c.command, specs_of(c.command), call_args_from_text(c.args));
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
            // A structured value that binds comes back unchanged, equal to the same key of the
            // parsed input.
            EXPECT_EQ(r->structured(c.command == std::string("find_items_cmd") ? "query" : "params"),
                      json::parse(c.args)[c.command == std::string("find_items_cmd") ? "query" : "params"])
                << c.what;
        } else {
            ASSERT_FALSE(r.ok()) << c.what;
            EXPECT_EQ(r.error(), c.error) << c.what;
        }
    }
}

// Deep raw text is refused by flagging it before parsing, so no deep tree is ever built. The
// refusal is reported against the command's first declared key, worldDir.
TEST(ArgumentBinding, HostileCallTextIsRefusedWithoutBeingBuilt) {
    const std::string refused = "invalid args `worldDir` for command `find_items_cmd`: the arguments nest arrays "
                                "and objects deeper than " + std::to_string(kMaxCallTextDepth) + " levels";
    // With 100000 levels, a recursive parse or tree build could exhaust the stack; the flag is
    // there so neither happens.
    const std::string deep_query = R"({"worldDir":"w","edition":"java","query":)" + nested(100000) + "}";
    const std::string deep_list = R"({"worldDir":"w","edition":"java","query":{"enchantments":)" +
                                  std::string(100000, '[') + std::string(100000, ']') + "}}";
    struct {
        const char* what;
        CallArgs call;
    } const cases[] = {
        {"a 100000-level query", call_args_from_text(deep_query)},
        {"100000 nested lists", call_args_from_text(deep_list)},
        {"an unclosed run of brackets", call_args_from_text(std::string(600000, '['))},
        {"a window message", parse_window_message(R"({"command":"find_items_cmd","args":)" + deep_query + "}")->args},
    };
    for (const auto& c : cases) {
        // Text from call_args_from_text and the args taken from a window message must both carry
        // the too_deep flag.
        EXPECT_TRUE(c.call.too_deep) << c.what;
        auto r = bind_args("find_items_cmd", specs_of("find_items_cmd"), c.call);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), refused) << c.what;
    }
    // Brackets inside strings are text, not nesting; an empty body is an empty object.
    const std::string brackets = R"({"a":"[[[[{{{{\"[[[["})";
    // The only nesting is the outer object, one level, and one does not exceed the limit of 1.
    EXPECT_FALSE(json_nesting_exceeds(brackets, 1));
    // Two levels exceed 1, so the test is strictly greater than the limit.
    EXPECT_TRUE(json_nesting_exceeds("[[]]", 1));
    // An empty body binds as an empty object, so commands with no keys can be called without text.
    EXPECT_EQ(call_args_from_text("").json, json::object());
    // Text that does not parse is passed on as a bytes payload rather than refused here.
    EXPECT_TRUE(call_args_from_text("{not json").bytes_payload);
}

TEST(ArgumentBinding, PathsWithANulCharacterAreRefused) {
    // This is a JSON escape, so the parsed string holds a real NUL character.
    const std::string nul = R"(\u0000)";
    struct {
        const char* command;
        std::string args;
        const char* key;  // nullptr: binding succeeds
    } const cases[] = {
        {"read_level_dat", R"({"path":"/w/level.dat)" + nul + R"(x"})", "path"},
        {"list_regions", R"({"worldDir":"/w)" + nul + R"(/x","edition":"java","dimension":"overworld"})", "worldDir"},
        {"watch_world", R"({"levelDatPath":")" + nul + R"("})", "levelDatPath"},
        {"select_export_dir", R"({"defaultPath":"/out)" + nul + R"("})", "defaultPath"},
        {"export_world_map",
         R"({"worldDir":"w","edition":"java","dimension":"overworld","outputPath":"o.tif)" + nul +
             R"(","hideWater":false,"blocksPerPixel":2,"seedLow":0,"seedHigh":0,"mcVersion":35,"worldFlags":0})",
         "outputPath"},
        {"export_static_site", R"({"params":{"worldDir":"w","outputDir":"/site)" + nul + R"(/x"}})", "params"},
        {"export_static_site", R"({"params":{"worldDir":"/w)" + nul + R"(","outputDir":"/site"}})", "params"},
        // other texts may hold any character
        {"list_regions", R"({"worldDir":")" QM_SHARED_DIR R"(/fixtures/java/1.18.1-default","edition":"java","dimension":"over)" + nul + R"(world"})", nullptr},
        {"export_static_site", R"({"params":{"levelName":"a)" + nul + R"(b"}})", nullptr},
    };
    // Only keys that name paths are checked for NUL; dimension and levelName keep any character.
    // For export_static_site the whole params object is reported when a path inside it holds a
    // NUL.
    for (const auto& c : cases) {
        auto r = bind_call(c.command, c.args);
        if (!c.key) {
            EXPECT_TRUE(r.ok()) << c.args << ": " << (r.ok() ? "" : r.error());
            continue;
        }
        ASSERT_FALSE(r.ok()) << c.args;
        const std::string prefix =
            "invalid args `" + std::string(c.key) + "` for command `" + c.command + "`: invalid value: string \"";
        // rfind(prefix, 0) == 0 is a starts-with test.
        EXPECT_EQ(r.error().rfind(prefix, 0), 0u) << r.error();
        EXPECT_NE(r.error().find(R"(\u0000)"), std::string::npos) << r.error();
        EXPECT_TRUE(r.error().ends_with("\", expected a path without NUL characters")) << r.error();
    }
}

// The seed is the high half shifted up 32 bits, joined with the low half taken as unsigned. For
// example, low -1 and high 0 give 0x00000000FFFFFFFF = 4294967295, and low 0 with high INT32_MIN
// gives INT64_MIN.
TEST(Seeds, HalvesFormTheSignedSeed) {
    struct {
        int32_t low, high;
        int64_t seed;
    } const cases[] = {
        {-1, 0, 4294967295LL},
        {0, -1, -4294967296LL},
        {-1, -1, -1},
        {1, 1, 4294967297LL},
        {0, INT32_MIN, INT64_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(seed_from_halves(c.low, c.high), c.seed) << c.low << " " << c.high;
    // BoundArgs::seed() combines the bound seedLow and seedHigh in the same way.
    auto r = bind_call("is_slime_chunk", R"({"seedLow":-1,"seedHigh":0,"cx":0,"cz":0})");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->seed(), 4294967295LL);
}

// Binding refuses a worldDir, or a level.dat path, whose folder has disappeared, naming the folder
// as the caller spelled it. It lets through empty paths, export sources, non-level.dat files and
// the commands that drop caches.
TEST(ArgumentBinding, ACallNamingAWorldFolderThatIsGoneIsRefused) {
    test::TempDir dir;
    const std::string world = (dir / "World").string();
    std::filesystem::create_directories(world);
    // A level.dat makes this folder a Java world, so it binds.
    test::write_file(dir / "World" / "level.dat", {1});
    // A plain file, so that file/sub has a path part that is not a folder.
    test::write_file(dir / "file", {1});
    const std::string gone = (dir / "Gone").string();
    const std::string file = (dir / "file").string();
    // Gives the three keys that list_regions requires, with the folder under test.
    auto where = [](const std::string& folder) {
        return json{{"worldDir", folder}, {"edition", "java"}, {"dimension", "overworld"}};
    };
    // Adds the chunk rectangle that get_region_markers_cmd requires, all zero, so that only the
    // folder can fail.
    auto markers = [&](const std::string& folder) {
        json args = where(folder);
        for (const char* k : {"minCx", "minCz", "maxCx", "maxCz"}) args[k] = 0;
        return args;
    };
    struct Case {
        const char* command;
        json args;
        std::optional<std::string> gone;  // the folder the refusal names; none: binding succeeds
    } const cases[] = {
        {"list_regions", where(gone), gone},
        {"list_regions", where(gone + "/"), gone + "/"},  // as the caller spelled it
        {"list_regions", where(file + "/sub"), file + "/sub"},  // a part of the path is a file
        {"get_region_markers_cmd", markers(gone), gone},
        {"render_tile",
         [&] {
             // Fills in render_tile's required tile and cave keys so that only the folder decides
             // the result.
             json a = where(gone);
             for (const char* k : {"tileX", "tileY", "zoom", "caveScanLow", "caveScanHigh"}) a[k] = 0;
             a["hideWater"] = false;
             return a;
         }(),
         gone},
        {"find_items_cmd", {{"worldDir", gone}, {"edition", "java"}, {"query", {{"enchantments", json::array()}, {"onlyEnchanted", false}}}}, gone},
        {"read_level_dat", {{"path", gone + "/level.dat"}}, gone},
        {"watch_world", {{"levelDatPath", gone + "/level.dat"}}, gone},
        // what stays as it was
        {"list_regions", where(world), std::nullopt},
        {"list_regions", where(""), std::nullopt},  // seed only
        {"export_static_site", {{"params", {{"worldDir", gone}, {"outputDir", world}}}}, std::nullopt},
        {"watch_world", {{"levelDatPath", gone + "/region/r.0.0.mca"}}, std::nullopt},  // not a level.dat
        {"read_level_dat", {{"path", world + "/level.dat"}}, std::nullopt},  // the command's own error
        {"read_level_dat", {{"path", "level.dat"}}, std::nullopt},
        // the cached tiles and markers of a world that is gone may still be dropped
        {"delete_tile_cache", {{"worldDir", gone}}, std::nullopt},
        {"invalidate_tile_cache", {{"worldDir", gone}}, std::nullopt},
        {"invalidate_mca_tiles", {{"worldDir", gone}, {"regions", json::array()}}, std::nullopt},
        {"invalidate_marker_cache", {{"worldDir", gone}, {"dimension", "*"}, {"regions", json::array()}}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto r = bind_args(c.command, specs_of(c.command), CallArgs{c.args, false});
        if (c.gone) {
            ASSERT_FALSE(r.ok()) << c.command << " " << c.args.dump();
            // For a level.dat path the message names its folder, not the file.
            EXPECT_EQ(r.error(), "The world folder " + *c.gone + " no longer exists");
        } else {
            EXPECT_TRUE(r.ok()) << c.command << " " << c.args.dump() << ": " << (r.ok() ? "" : r.error());
        }
    }
    // A wrong argument is still named first.
    auto wrong = bind_args("list_regions", specs_of("list_regions"), CallArgs{json{{"worldDir", gone}}, false});
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error(),
              "invalid args `edition` for command `list_regions`: command list_regions missing required key edition");
}

}  // namespace
}  // namespace qm

namespace qm::args_test {

namespace fs = std::filesystem;
using nlohmann::json;

// Paths that are no world of the call's edition are refused, naming the path, by every
// command that reads a world; a world of the edition is read, also where it has no chunks.
TEST(ArgumentBinding, APathThatIsNoWorldIsRefusedNamingIt) {
    // Each case is bound by every command that reads a world, and every one of them must give the
    // same result.
    test::TempDir dir;
    test::write_file(dir / "file", {1});
    // A link to a file is still not a folder; the check follows the link.
    fs::create_symlink(dir / "file", dir / "link-to-file");
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "java");
    test::write_file(dir / "java" / "level.dat", {1});
    fs::create_directories(dir / "bedrock" / "db");
    // A db folder together with a level.dat marks a Bedrock world, which must not pass as Java.
    fs::create_directories(dir / "bedrock-world" / "db");  // a Bedrock world holds a level.dat too
    test::write_file(dir / "bedrock-world" / "level.dat", {1});
    fs::create_symlink(dir / "java", dir / "link-to-java");
    fs::create_directories(dir / "saving");  // a Java world while the game saves its level.dat
    // Only level.dat_old is present, as during a save, and the folder still counts as a Java
    // world.
    test::write_file(dir / "saving" / "level.dat_old", {1});
    // A folder named level.dat does not count as the file.
    fs::create_directories(dir / "folder-level-dat" / "level.dat");
    // A single 5000-character path part is longer than a file name may be, so the check fails with
    // the system's "File name too long" rather than saying the folder is missing.
    const std::string long_path = "/" + std::string(5000, 'w');
    // Makes the absolute path of a name inside the temporary directory.
    auto d = [&](const char* name) { return (dir / name).string(); };
    struct Case {
        std::string world;
        std::string edition;
        std::optional<std::string> error;  // none: the world is read
    } const cases[] = {
        {d("file"), "java", "The world path " + d("file") + " is not a folder"},
        {d("link-to-file"), "java", "The world path " + d("link-to-file") + " is not a folder"},
        {"/dev/zero", "java", "The world path /dev/zero is not a folder"},
        {"/", "java", "The folder / is not a Java world: it holds no level.dat"},
        {"/proc/self", "java", "The folder /proc/self is not a Java world: it holds no level.dat"},
        {d("empty"), "java", "The folder " + d("empty") + " is not a Java world: it holds no level.dat"},
        {d("empty"), "bedrock", "The folder " + d("empty") + " is not a Bedrock world: it holds no db folder"},
        {d("java"), "bedrock", "The folder " + d("java") + " is not a Bedrock world: it holds no db folder"},
        {d("bedrock"), "java", "The folder " + d("bedrock") + " is not a Java world: it holds no level.dat"},
        {long_path, "java", "The world folder " + long_path + " cannot be read: File name too long"},
        {d("java"), "java", std::nullopt},
        {d("link-to-java"), "java", std::nullopt},
        {d("java"), "Bedrock", std::nullopt},  // any edition but "bedrock" is Java
        {d("bedrock"), "bedrock", std::nullopt},
        {d("bedrock-world"), "java",
         "The folder " + d("bedrock-world") +
             " is not a Java world: it is a Bedrock world (it holds a db folder and no region folder)"},
        {d("bedrock-world"), "bedrock", std::nullopt},
        {d("saving"), "java", std::nullopt},
        {d("folder-level-dat"), "java",
         "The folder " + d("folder-level-dat") + " is not a Java world: it holds no level.dat"},
    };
    // Zeros the chunk rectangle so the world path alone decides the binding.
    auto rect = [](json a) {
        for (const char* k : {"minCx", "minCz", "maxCx", "maxCz"}) a[k] = 0;
        return a;
    };
    // Zeros the tile and cave keys and turns hideWater off for render_tile.
    auto tile = [](json a) {
        for (const char* k : {"tileX", "tileY", "zoom", "caveScanLow", "caveScanHigh"}) a[k] = 0;
        a["hideWater"] = false;
        return a;
    };
    // Zeros the block and cave keys for get_block_at.
    auto block = [](json a) {
        for (const char* k : {"blockX", "blockZ", "caveScanLow", "caveScanHigh"}) a[k] = 0;
        a["hideWater"] = false;
        return a;
    };
    for (const Case& c : cases) {
        const json w{{"worldDir", c.world}, {"edition", c.edition}, {"dimension", "overworld"}};
        const std::pair<const char*, json> calls[] = {
            {"list_regions", w},
            {"list_chunk_tickets", w},
            {"get_region_markers_cmd", rect(w)},
            {"get_block_entities_cmd", rect(w)},
            {"get_entities_cmd", rect(w)},
            {"get_poi_cmd", rect(w)},
            {"render_tile", tile(w)},
            {"tile_source_mtime", [&] {
                 json a = w;
                 for (const char* k : {"tileX", "tileY", "zoom"}) a[k] = 0;
                 return a;
             }()},
            {"get_block_at", block(w)},
            {"find_items_cmd", json{{"worldDir", c.world}, {"edition", c.edition},
                                    {"query", {{"item", "bow"}, {"enchantments", json::array()}, {"onlyEnchanted", false}}}}},
        };
        for (const auto& [command, args] : calls) {
            auto r = bind_args(command, specs_of(command), CallArgs{args, false});
            // The path is cut to 80 characters so the 5000-character case does not flood the
            // failure output.
            const std::string what = std::string(command) + " " + c.world.substr(0, 80) + " " + c.edition;
            if (c.error) {
                ASSERT_FALSE(r.ok()) << what;
                EXPECT_EQ(r.error(), *c.error) << what;
            } else {
                EXPECT_TRUE(r.ok()) << what << ": " << (r.ok() ? "" : r.error());
            }
        }
        // The commands without an edition read Java worlds.
        if (c.edition == "java") {
            json a{{"worldDir", c.world}, {"dimension", "overworld"}, {"cx0", 0}, {"cz0", 0}, {"cx1", 0}, {"cz1", 0}};
            auto r = bind_args("get_inhabited_times", specs_of("get_inhabited_times"), CallArgs{a, false});
            // Binding succeeds exactly when the case expects no error.
            EXPECT_EQ(r.ok(), !c.error) << c.world.substr(0, 80);
        }
    }
}

// The world named on the command line whose folder is gone: get_auto_load_data says so in the
// words read_level_dat answers for the same path.
TEST(ArgumentBinding, AStartWorldWhoseFolderIsGoneIsSaidAsReadLevelDatSaysIt) {
    // The start world's check must give the same words as read_level_dat for the same path, so the
    // user sees a single message either way.
    test::TempDir dir;
    // Neither gone nor level.dat exists inside the temporary directory.
    const std::string path = (dir / "gone" / "level.dat").string();
    auto read = bind_args("read_level_dat", specs_of("read_level_dat"), CallArgs{json{{"path", path}}, false});
    ASSERT_FALSE(read.ok());
    auto start = get_auto_load_data_command(path);
    ASSERT_FALSE(start.ok());
    EXPECT_EQ(start.error(), read.error());
    // The message names the missing folder, not the level.dat inside it.
    EXPECT_EQ(start.error(), "The world folder " + (dir / "gone").string() + " no longer exists");
}

}  // namespace qm::args_test
