/*
 * Turns a Bedrock level.dat into a LevelInfo. The header's second 32-bit field gives the NBT
 * length, the NBT is read as one root compound with the le_nbt readers, and named entries fill the
 * summary, with defaults where they are missing. After the header, only an NBT read error or a
 * missing RandomSeed fails. read_bedrock_level_dat loads the file and passes its parent folder as
 * the world folder.
 */
#include "bedrock/level_dat.h"

#include <span>

#include "bedrock/le_nbt.h"
#include "common/dimension.h"
#include "common/file_io.h"
#include "common/utf8.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

int32_t load_i32_le(const char* p) {
    uint32_t u = 0;
    // Little endian: bytes 10 00 00 00 give 16.
    for (int i = 0; i < 4; ++i) u |= uint32_t{static_cast<uint8_t>(p[i])} << (8 * i);
    return static_cast<int32_t>(u);
}

std::string dimension_id(std::optional<int32_t> code) {
    // A missing dimension code is treated as code 0.
    return std::string(dimension_game_id(dimension_of_bedrock_code(code.value_or(0))));
}

}  // namespace

Result<LevelInfo> parse_bedrock_level_dat(std::string_view bytes, const std::string& world_dir) {
    // Exactly eight bytes pass this check but leave the NBT view below empty, which then fails as
    // a short buffer.
    if (bytes.size() <= 7) return fail("Bedrock level.dat too short");
    const int32_t declared = load_i32_le(bytes.data() + 4);
    std::string_view nbt;
    // substr clamps to the bytes after the header; e.g. a declared length of 1000 in a 500-byte
    // file reads 492 bytes. Zero or negative lengths leave the view empty.
    if (declared >= 1) nbt = bytes.substr(8, static_cast<size_t>(declared));  // cut at the end of the file
    if (nbt.empty()) return fail("failed to fill whole buffer");
    const auto first = static_cast<uint8_t>(nbt[0]);
    if (first != 10) return fail("Expected root TAG_Compound (10), got " + std::to_string(first));

    LeNbtCursor cursor(std::span(reinterpret_cast<const uint8_t*>(nbt.data()), nbt.size()));
    // Position 1 skips the tag byte checked above; the root name is read and discarded.
    cursor.pos = 1;
    if (auto name = read_le_nbt_string(cursor); !name) return fail(name.error());
    auto root_value = read_le_nbt_compound(cursor);
    if (!root_value) return fail(root_value.error());
    // read_le_nbt_compound returns a compound on success, so this pointer is not null.
    const auto& root = *root_value->get<LeNbtCompound>();

    LevelInfo info;
    const auto seed = le_nbt_int_any(le_nbt_child(root, "RandomSeed"));
    if (!seed) return fail("Missing RandomSeed in Bedrock level.dat");
    info.seed = std::to_string(*seed);

    const auto* level_name = le_nbt_child(root, "LevelName");
    info.level_name = level_name && level_name->get<std::string>() ? *level_name->get<std::string>() : "Unknown World";
    info.spawn_x = le_nbt_int(le_nbt_child(root, "SpawnX")).value_or(0);
    info.spawn_z = le_nbt_int(le_nbt_child(root, "SpawnZ")).value_or(0);
    const auto difficulty = le_nbt_int(le_nbt_child(root, "Difficulty"));
    info.difficulty = difficulty.value_or(2);
    // difficulty_saved tells a value read from the file apart from the default of 2.
    info.difficulty_saved = difficulty.has_value();

    std::vector<int32_t> version;
    if (const auto* v = le_nbt_child(root, "lastOpenedWithVersion"); v && v->get<LeNbtList>()) {
        for (const auto& e : *v->get<LeNbtList>()) {
            if (auto n = le_nbt_int(&e)) version.push_back(*n);
        }
    }
    // Only the first three integer entries form the name; e.g. [1, 20, 81, 1, 0] gives "1.20.81".
    // Entries that are not Byte, Short or Int are left out before counting.
    if (version.size() >= 3) {
        info.version_name =
            std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]);
    } else {
        info.version_name = "Bedrock (storage v" +
                            std::to_string(le_nbt_int(le_nbt_child(root, "StorageVersion")).value_or(0)) + ")";
    }

    // The game writes "FlatWorldLayers" into every world (its default layers, or "null"), so the
    // generator number decides where the file has one: 0 old (limited), 1 infinite, 2 flat.
    const auto* flat = le_nbt_child(root, "FlatWorldLayers");
    if (const auto generator = le_nbt_int(le_nbt_child(root, "Generator"))) {
        // Any generator value other than 0 and 2 counts as default.
        info.world_type = *generator == 2 ? "flat" : *generator == 0 ? "limited" : "default";
    } else if (flat && flat->get<std::string>() && !flat->get<std::string>()->empty()) {
        info.world_type = "flat";
    } else if (le_nbt_child(root, "limitedWorldOriginPoint")) {
        info.world_type = "limited";
    } else {
        info.world_type = "default";
    }

    if (const auto* player = le_nbt_child(root, "Player"); player && player->get<LeNbtCompound>()) {
        const auto& p = *player->get<LeNbtCompound>();
        const auto* pos = le_nbt_child(p, "Pos");
        if (!p.empty() && pos && pos->get<LeNbtList>() && pos->get<LeNbtList>()->size() >= 3) {
            const auto& list = *pos->get<LeNbtList>();
            auto coord = [](const LeNbtValue& e) {
                const float* f = e.get<float>();
                // List entries that are not floats give 0.0 for that coordinate.
                return f ? static_cast<double>(*f) : 0.0;
            };
            info.player_x = coord(list[0]);
            info.player_y = coord(list[1]);
            info.player_z = coord(list[2]);
            const auto* dim = le_nbt_child(p, "DimensionId");
            // DimensionId is read first; Dimension is used only when it is absent.
            if (!dim) dim = le_nbt_child(p, "Dimension");
            info.player_dimension = dimension_id(le_nbt_int(dim));
        }
    }

    if (const auto time = le_nbt_int_any(le_nbt_child(root, "Time"))) {
        // For example, a time of 50000 gives day time 2000, and -30000 gives -6000.
        info.world_time = *time;
        info.day_time = static_cast<int32_t>(*time % 24000);  // keeps the sign of the time
    }
    if (const auto commands = le_nbt_int(le_nbt_child(root, "commandsEnabled"))) {
        info.allow_commands = *commands != 0;
    }

    // Fields that this reader does not take from Bedrock's level.dat get fixed values.
    info.data_version = 0;
    info.border_center_x = 0.0;
    info.border_center_z = 0.0;
    info.border_size = 60000000.0;
    info.edition = Edition::Bedrock;
    info.world_dir = world_dir;
    return info;
}

Result<LevelInfo> read_bedrock_level_dat(const fs::path& level_dat) {
    // An empty path or a bare root has no file name and no parent world folder.
    if (level_dat.empty() || !level_dat.has_relative_path()) return fail("level.dat has no parent");
    // The world folder text is made valid UTF-8 before it is stored in the summary.
    const std::string world_dir = sanitize_utf8(level_dat.parent_path().string());
    auto bytes = read_file(level_dat, kSmallFileLimit);
    if (!bytes) return fail("Cannot read level.dat: " + bytes.error());
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return parse_bedrock_level_dat(text, world_dir);
}

}  // namespace qm
