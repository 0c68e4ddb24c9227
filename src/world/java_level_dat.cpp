/*
 * Builds a LevelInfo for a Java world from its level.dat, the files newer versions keep beside it,
 * and the player files. read_java_level_dat reads Data and then the seed, which decides whether
 * world_gen_settings.dat must be read. It then calls read_level_fields, read_side_files and
 * read_players in that order on the same LevelInfo. The order matters: side files override the day
 * time and fill game rules only when level.dat had none. Players need the host UUID from Data and
 * the usercache names. The DataVersion thresholds 2566 and 4335 pick the layout at each step.
 */
#include "world/java_level_dat.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <system_error>

#include "common/dimension.h"
#include "common/names.h"
#include "world/format_guard.h"
#include "world/nbt_file.h"
#include "world/text_component.h"
#include "world/usercache.h"

namespace qm {

namespace fs = std::filesystem;

// Trailing slashes are stripped so "world/level.dat/" still has "world" as its parent, but a lone
// "/" is kept. That root has an empty relative path, so it gives none; a bare "level.dat" gives
// the empty path.
std::optional<fs::path> parent_folder(const fs::path& file) {
    std::string s = file.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    const fs::path p(s);
    if (p.empty() || p.relative_path().empty()) return std::nullopt;
    return p.parent_path();
}

// Both the old bare generator names and the namespaced ones map to one type name. Any other value,
// including unknown modded generators, counts as "custom".
std::string world_type_of_generator(std::string_view g) {
    if (g == "default" || g == "minecraft:overworld") return "default";
    if (g == "flat" || g == "minecraft:flat") return "flat";
    if (g == "amplified" || g == "minecraft:amplified") return "amplified";
    if (g == "largeBiomes" || g == "minecraft:large_biomes") return "large_biomes";
    if (g == "minecraft:single_biome") return "single_biome";
    return "custom";
}

// Each int is printed as eight hex digits of its two's-complement bits (e.g. -1 gives "ffffffff").
// The 32 digits are then cut 8-4-4-4-12 into the usual UUID text. Any array not of exactly four
// ints gives an empty string.
std::string uuid_text_of_ints(const std::vector<std::int32_t>& ints) {
    if (ints.size() != 4) return {};
    char hex[33];
    std::snprintf(hex, sizeof(hex), "%08x%08x%08x%08x", static_cast<std::uint32_t>(ints[0]),
                  static_cast<std::uint32_t>(ints[1]), static_cast<std::uint32_t>(ints[2]),
                  static_cast<std::uint32_t>(ints[3]));
    const std::string h(hex, 32);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

// All-or-nothing: one element that is not a double makes the whole result none. An empty list
// gives an empty vector.
std::optional<std::vector<double>> nbt_double_list(const NbtValue* value) {
    const NbtList* list = nbt_as_list(value);
    if (list == nullptr) return std::nullopt;
    std::vector<double> out;
    for (const NbtValue& e : list->items) {
        const double* d = std::get_if<double>(&e.data);
        if (d == nullptr) return std::nullopt;
        out.push_back(*d);
    }
    return out;
}

// An Int tag is an old numeric dimension and a string is a namespaced id, given the minecraft
// prefix when it lacks one. A null or any other tag falls back to the overworld.
std::string dimension_id_of(const NbtValue* value) {
    if (value != nullptr) {
        if (const auto* i = std::get_if<std::int32_t>(&value->data))
            return std::string(game_id_of_java_dimension_number(*i));
        if (auto s = nbt_as_string(value)) return with_minecraft_prefix(*s);
    }
    return std::string(dimension_game_id(Dimension::Overworld));
}

std::string version_name_of(std::int32_t dv) {
    // Each bound is the first DataVersion of the release it names.
    static constexpr std::pair<std::int32_t, const char*> kTable[] = {
        {4998, "26.3"},   {4903, "26.2"},   {4787, "26.x"}, {4786, "26.1"},   {4189, "1.21.4"},
        {4080, "1.21.2"}, {3953, "1.21"},   {3700, "1.20.4"}, {3465, "1.20.1"}, {3337, "1.19.4"},
        {3218, "1.19.3"}, {2860, "1.18"},   {2724, "1.17"}, {2566, "1.16"},
    };
    // The table is in falling order, so the first bound at or below dv names the release; e.g. dv
    // 3955 stops at 3953 and gives "1.21".
    for (const auto& [min, name] : kTable)
        if (dv >= min) return name;
    return "pre-1.16";
}

namespace {

// Drops the error text: a missing or unreadable side file is simply absent here.
std::optional<NbtValue> read_optional(const fs::path& path) {
    auto r = read_gzip_nbt_file(path);
    if (!r) return std::nullopt;
    return std::move(r).value();
}

// A string counts as valid UTF-8 exactly when sanitising leaves it unchanged.
bool valid_utf8(std::string_view s) { return sanitize_utf8(s) == s; }

// Older player data keeps the respawn point as SpawnX/Y/Z on the player itself. Each coordinate is
// set from its own tag, and the dimension is touched only when its tag exists.
void fill_respawn(PlayerInfo& p, const NbtValue& player) {
    p.respawn_x = nbt_as_int(nbt_child(player, "SpawnX"));
    p.respawn_y = nbt_as_int(nbt_child(player, "SpawnY"));
    p.respawn_z = nbt_as_int(nbt_child(player, "SpawnZ"));
    if (const NbtValue* d = nbt_child(player, "SpawnDimension")) p.respawn_dimension = dimension_id_of(d);
}

std::optional<PlayerInfo> player_from_file(const NbtValue& root, const std::string& uuid,
                                           const std::optional<std::string>& host_uuid,
                                           const std::map<std::string, std::string>& names) {
    if (!root.is(NbtTag::Compound)) return std::nullopt;
    auto pos = nbt_double_list(nbt_child(root, "Pos"));
    // A player without at least three position doubles is skipped entirely.
    if (!pos || pos->size() < 3) return std::nullopt;
    PlayerInfo p;
    p.uuid = uuid;
    // Names come from usercache keyed by the lowercased UUID, so a player missing from it keeps an
    // unset name.
    if (auto it = names.find(uuid); it != names.end()) p.name = it->second;
    p.x = (*pos)[0];
    p.y = (*pos)[1];
    p.z = (*pos)[2];
    p.dimension = dimension_id_of(nbt_child(root, "Dimension"));
    p.is_host = host_uuid.has_value() && *host_uuid == uuid;
    const NbtValue* entity = nbt_child(nbt_child(root, "RootVehicle"), "Entity");
    if (entity != nullptr && entity->is(NbtTag::Compound)) {
        if (auto id = nbt_as_string(nbt_child(entity, "id"))) p.mount_type = strip_prefix_copy(*id);
        if (auto name = nbt_as_string(nbt_child(entity, "CustomName"))) {
            std::string plain = json_text_to_plain(*name);
            if (!plain.empty()) p.mount_name = std::move(plain);
        }
    }
    // A present "respawn" tag takes precedence even when it is not a compound or lacks a three-int
    // pos; then the respawn stays unset and the older SpawnX fields are not consulted.
    if (const NbtValue* respawn = nbt_child(root, "respawn")) {
        const auto* pos3 = nbt_as_int_array(nbt_child(respawn, "pos"));
        if (respawn->is(NbtTag::Compound) && pos3 != nullptr && pos3->size() >= 3) {
            p.respawn_x = (*pos3)[0];
            p.respawn_y = (*pos3)[1];
            p.respawn_z = (*pos3)[2];
            if (const NbtValue* d = nbt_child(respawn, "dimension")) p.respawn_dimension = dimension_id_of(d);
        }
    } else {
        fill_respawn(p, root);
    }
    return p;
}

std::vector<PlayerInfo> scan_players(const fs::path& world, const std::optional<std::string>& host_uuid) {
    const auto names = read_usercache(world);
    std::vector<PlayerInfo> players;
    std::set<std::string> seen;
    // playerdata is scanned before players/data. With the seen set, a UUID found in both folders
    // is read only from playerdata.
    for (const fs::path& dir : {world / "playerdata", world / "players" / "data"}) {
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec) continue;
        // Any error while iterating ends the scan of that folder, keeping the players found so
        // far.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const fs::path& path = it->path();
            if (path.extension() != ".dat") continue;
            const std::string stem = path.stem().string();
            // Only file stems shaped like a hyphenated UUID (36 characters, four hyphens, valid
            // UTF-8) are read. The hex digits themselves are not checked.
            if (stem.size() != 36 || std::count(stem.begin(), stem.end(), '-') != 4 || !valid_utf8(stem)) continue;
            const std::string uuid = ascii_lower(stem);
            if (!seen.insert(uuid).second) continue;
            auto root = read_optional(path);
            if (!root) continue;
            if (auto p = player_from_file(*root, uuid, host_uuid, names)) players.push_back(std::move(*p));
        }
    }
    // The host sorts first, then names ascending. stable_sort keeps the folder-and-directory order
    // among equal keys.
    std::stable_sort(players.begin(), players.end(), [](const PlayerInfo& a, const PlayerInfo& b) {
        if (a.is_host != b.is_host) return a.is_host;
        return a.name < b.name;
    });
    return players;
}

}  // namespace

namespace {

// The seed, from where the level.dat's DataVersion keeps it; newer worlds keep it in
// world_gen_settings.dat, which is then kept for the world type.
struct SeedSource {
    std::int64_t seed = 0;
    std::optional<NbtValue> world_gen_settings;
};

Result<SeedSource> read_seed(const fs::path& world, const NbtValue* data, std::int32_t dv) {
    SeedSource out;
    // From DataVersion 4335 the seed lives in world_gen_settings.dat, and that file is kept in the
    // result. read_side_files relies on it being set whenever dv >= 4335, which holds because a
    // failed read returns an error here.
    if (dv >= 4335) {
        auto wgs = read_gzip_nbt_file(world / "data" / "minecraft" / "world_gen_settings.dat");
        if (!wgs) return fail("Cannot read world_gen_settings.dat: " + wgs.error());
        out.world_gen_settings = std::move(wgs).value();
        auto s = nbt_as_long(nbt_child(nbt_child(*out.world_gen_settings, "data"), "seed"));
        if (!s) return fail("seed not found in world_gen_settings.dat");
        out.seed = *s;
    } else if (dv < 2566) {
        auto s = nbt_as_long(nbt_child(data, "RandomSeed"));
        if (!s) return fail("Missing RandomSeed");
        out.seed = *s;
    } else {
        auto s = nbt_as_long(nbt_child(nbt_child(data, "WorldGenSettings"), "seed"));
        if (!s) return fail("Missing WorldGenSettings.seed");
        out.seed = *s;
    }
    return out;
}

// The fields level.dat's "Data" holds itself: spawn, time, difficulty, game rules, brands,
// border, commands and version name.
void read_level_fields(const NbtValue* data, LevelInfo& info) {
    auto get = [&](std::string_view key) { return nbt_child(data, key); };
    // The newer layout keeps the spawn as a "spawn" compound with an int array pos; only x and z
    // are taken, so its y is not used.
    const auto* spawn_pos = nbt_as_int_array(nbt_child(get("spawn"), "pos"));
    if (spawn_pos != nullptr && spawn_pos->size() >= 3) {
        info.spawn_x = (*spawn_pos)[0];
        info.spawn_z = (*spawn_pos)[2];
    } else {
        auto sx = nbt_as_int(get("SpawnX"));
        auto sz = nbt_as_int(get("SpawnZ"));
        info.spawn_x = sx.value_or(0);
        info.spawn_z = sz.value_or(0);
        // Missing older spawn fields default to 0 and raise the format-change warning once per
        // key.
        if (!sx || !sz) warn_format_change(format_keys::kLevelDatSpawn, format_keys::kLevelDatSpawnDetail);
    }
    // Only pre-2566 worlds name their type here; read_side_files sets it for newer ones.
    if (info.data_version < 2566)
        info.world_type = world_type_of_generator(nbt_as_string(get("generatorName")).value_or("default"));

    std::optional<std::int64_t> day;
    // DayTime wins over Time when present. The value is then reduced to 0..23999; e.g. -1000 %
    // 24000 is -1000 in C++, and adding 24000 gives 23000.
    if (const NbtValue* dt = get("DayTime"))
        day = nbt_as_long(dt);
    else
        day = nbt_as_long(get("Time"));
    if (day) {
        std::int64_t r = *day % 24000;
        if (r < 0) r += 24000;
        info.day_time = static_cast<std::int32_t>(r);
    }
    info.world_time = nbt_as_long(get("Time"));
    const std::optional<std::int32_t> difficulty = nbt_as_int(get("Difficulty"));
    // A missing Difficulty reads as 2. difficulty_saved records whether the tag was really there.
    info.difficulty = difficulty.value_or(2);
    info.difficulty_saved = difficulty.has_value();

    if (const NbtCompound* rules = nbt_as_compound(get("GameRules"))) {
        // Only string-valued rules are kept here; the typed rules of game_rules.dat are handled in
        // read_side_files.
        for (const NbtEntry& e : rules->entries)
            if (auto s = nbt_as_string(&e.value)) info.game_rules[e.name] = std::string(*s);
    }

    if (const NbtList* brands = nbt_as_list(get("ServerBrands")))
        for (const NbtValue& b : brands->items)
            if (auto s = nbt_as_string(&b)) info.server_brands.emplace_back(*s);
    info.border_center_x = nbt_as_double(get("BorderCenterX")).value_or(0.0);
    info.border_center_z = nbt_as_double(get("BorderCenterZ")).value_or(0.0);
    // Border fields missing from level.dat take fixed defaults, so they are always set.
    info.border_size = nbt_as_double(get("BorderSize")).value_or(60000000.0);
    if (auto ac = nbt_as_int(get("allowCommands"))) info.allow_commands = *ac != 0;
    // A stored Version.Name wins; otherwise the name is derived from DataVersion, e.g. "pre-1.16"
    // below 2566.
    if (auto name = nbt_as_string(nbt_child(get("Version"), "Name")))
        info.version_name = std::string(*name);
    else
        info.version_name = version_name_of(info.data_version);
}

// What newer game versions keep beside level.dat: the world type's generator settings
// (world_gen_settings.dat or "WorldGenSettings"), the day time (world_clocks.dat, before
// level.dat's own) and the game rules (game_rules.dat, when level.dat has none).
void read_side_files(const fs::path& world, const NbtValue* data, const SeedSource& seed, LevelInfo& info) {
    const std::int32_t dv = info.data_version;
    if (dv >= 2566) {
        // For dv >= 4335 the optional filled by read_seed is dereferenced, so this must run after
        // a successful read_seed.
        const NbtValue* base =
            dv >= 4335 ? nbt_child(*seed.world_gen_settings, "data") : nbt_child(data, "WorldGenSettings");
        const NbtValue* settings =
            nbt_child(nbt_child(nbt_child(nbt_child(base, "dimensions"), "minecraft:overworld"), "generator"),
                      "settings");
        // A settings compound means custom generator settings. A settings string is mapped like a
        // generator name, and anything else counts as "default".
        if (settings != nullptr && settings->is(NbtTag::Compound))
            info.world_type = "custom";
        else if (auto s = nbt_as_string(settings))
            info.world_type = world_type_of_generator(*s);
        else
            info.world_type = "default";
    }

    // world_clocks.dat, when readable, overrides the day time taken from level.dat, with the same
    // reduction into 0..23999.
    if (auto clocks = read_optional(world / "data" / "minecraft" / "world_clocks.dat")) {
        const NbtValue* ow = nbt_child(nbt_child(*clocks, "data"), "minecraft:overworld");
        if (ow != nullptr && ow->is(NbtTag::Compound)) {
            if (auto day = nbt_as_long(nbt_child(ow, "total_ticks"))) {
                std::int64_t r = *day % 24000;
                if (r < 0) r += 24000;
                info.day_time = static_cast<std::int32_t>(r);
            }
        }
    }

    if (info.game_rules.empty()) {
        if (auto gr = read_optional(world / "data" / "minecraft" / "game_rules.dat")) {
            if (const NbtCompound* rules = nbt_as_compound(nbt_child(*gr, "data"))) {
                for (const NbtEntry& e : rules->entries) {
                    std::string value;
                    // Byte rules become "true"/"false" and Int rules their decimal text, matching
                    // the string form level.dat uses. Other tag types are skipped.
                    if (const auto* b = std::get_if<std::int8_t>(&e.value.data))
                        value = *b != 0 ? "true" : "false";
                    else if (const auto* i = std::get_if<std::int32_t>(&e.value.data))
                        value = std::to_string(*i);
                    else if (auto s = nbt_as_string(&e.value))
                        value = std::string(*s);
                    else
                        continue;
                    // Namespaced rule names lose their prefix so they share keys with level.dat's
                    // own rule names.
                    info.game_rules[strip_prefix_copy(e.name)] = std::move(value);
                }
            }
        }
    }
    // Runs after both rule sources, so spawnChunkRadius from either one is parsed.
    if (auto it = info.game_rules.find("spawnChunkRadius"); it != info.game_rules.end())
        info.spawn_chunk_radius = parse_decimal_i32(it->second);
}

// The host player's position (its own player file, or level.dat's "Player" in older worlds)
// and every player of the player folders; a world without player files lists the host alone.
void read_players(const fs::path& world, const NbtValue* data, LevelInfo& info) {
    const std::int32_t dv = info.data_version;
    std::optional<std::string> host_uuid;
    if (const auto* ints = nbt_as_int_array(nbt_child(data, "singleplayer_uuid"))) host_uuid = uuid_text_of_ints(*ints);
    std::optional<NbtValue> host_file;
    const NbtValue* host = nullptr;
    // From 4335 on, the host file is looked up only in players/data and level.dat's own Player tag
    // is never used. Older worlds try playerdata first, then players/data.
    if (dv >= 4335) {
        if (host_uuid) host_file = read_optional(world / "players" / "data" / (*host_uuid + ".dat"));
    } else if (host_uuid) {
        host_file = read_optional(world / "playerdata" / (*host_uuid + ".dat"));
        if (!host_file) host_file = read_optional(world / "players" / "data" / (*host_uuid + ".dat"));
    }
    if (host_file)
        host = &*host_file;
    else if (dv < 4335)
        host = nbt_child(data, "Player");
    // player_x, player_y, player_z and player_dimension are set together here. That is why the
    // fallback below may dereference all four after checking only player_x.
    if (auto pos = nbt_double_list(nbt_child(host, "Pos")); pos && pos->size() >= 3) {
        info.player_x = (*pos)[0];
        info.player_y = (*pos)[1];
        info.player_z = (*pos)[2];
        info.player_dimension = dimension_id_of(nbt_child(host, "Dimension"));
    }

    info.players = scan_players(world, host_uuid);
    // A world whose player folders give no readable player still lists the host when a host
    // position was found. Its respawn point comes only from level.dat's Player tag.
    if (info.players.empty() && info.player_x) {
        PlayerInfo p;
        p.uuid = host_uuid.value_or("");
        p.x = *info.player_x;
        p.y = *info.player_y;
        p.z = *info.player_z;
        p.dimension = *info.player_dimension;
        p.is_host = true;
        if (const NbtValue* player = nbt_child(data, "Player")) fill_respawn(p, *player);
        info.players.push_back(std::move(p));
    }
}

}  // namespace

Result<LevelInfo> read_java_level_dat(const fs::path& level_dat) {
    const auto world_opt = parent_folder(level_dat);
    if (!world_opt) return fail("level.dat has no parent directory");
    const fs::path world = *world_opt;

    auto root_r = read_gzip_nbt_file(level_dat);
    if (!root_r) return fail(root_r.error());
    const NbtValue* data = nbt_child(root_r.value(), "Data");
    if (data == nullptr) return fail("Missing Data tag in level.dat");

    LevelInfo info;
    info.edition = Edition::Java;
    info.world_dir = sanitize_utf8(world.string());
    // A missing DataVersion reads as 0, which sends every later step down its oldest path.
    info.data_version = nbt_as_int(nbt_child(data, "DataVersion")).value_or(0);
    info.level_name = std::string(nbt_as_string(nbt_child(data, "LevelName")).value_or("Unknown World"));

    auto seed = read_seed(world, data, info.data_version);
    if (!seed) return fail(seed.error());
    // The seed is kept as signed decimal text, so negative seeds keep their sign.
    info.seed = std::to_string(seed->seed);

    read_level_fields(data, info);
    read_side_files(world, data, seed.value(), info);
    read_players(world, data, info);
    return info;
}

}  // namespace qm
