/*
 * Implements the world commands on top of the Java readers and an injected BedrockBranches. Each
 * command sends Bedrock work to the branch, chosen by the edition argument or by is_bedrock_world
 * for a level.dat, and does everything else through the Java readers, producing ordered JSON.
 * read_world_summary is the shared path for read_level_dat and get_auto_load_data. It refuses a
 * folder, dispatches Bedrock, replaces a missing Java level.dat's error with a folder-level
 * explanation, and annotates a failed Java read beside a db folder. Failures travel as Result
 * errors, and paths inside their text pass through sanitize_utf8.
 */
#include "world/world_commands.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "common/utf8.h"
#include "common/world_path.h"

#include "world/block_at.h"
#include "world/cave_window.h"
#include "world/chunk_tickets.h"
#include "world/inhabited.h"
#include "world/nbt.h"
#include "world/java_level_dat.h"
#include "world/region_reader.h"
#include "world/saved_worlds.h"

namespace qm {

namespace fs = std::filesystem;

// Built once in a function-local static and returned by reference, so every default argument
// shares one instance.
const BedrockBranches& bedrock_not_available() {
    static const BedrockBranches branches{
        [](const fs::path&) -> Result<LevelInfo> { return fail("Bedrock worlds are not available yet"); },
        [](const std::string&, const std::string&) -> Result<nlohmann::ordered_json> {
            // The default region list is an empty array, not an error.
            return nlohmann::ordered_json::array();
        },
        [](const std::string&, const std::string&, bool, std::optional<CaveWindow>, std::int32_t,
           std::int32_t) -> Result<nlohmann::ordered_json> { return nlohmann::ordered_json(nullptr); },
    };
    return branches;
}

std::string folder_of_worlds_text(const std::string& folder) {
    return "The folder " + folder + " holds worlds, not a world: open one of the folders inside it";
}

std::optional<std::string> missing_level_dat_text(const fs::path& level_dat) {
    // Only a file named exactly level.dat is considered; any other name keeps the reader's own
    // error.
    if (level_dat.filename() != "level.dat") return std::nullopt;
    struct stat st {};
    // Continues only when stat failed with ENOENT. An existing file, or a failure of another kind,
    // is left for the reader to report.
    if (::stat(level_dat.c_str(), &st) == 0 || errno != ENOENT) return std::nullopt;
    const fs::path folder = level_dat.parent_path();
    std::error_code ec;
    // A parent that is gone or is not a folder is also left to the reader.
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    // While the game saves, level.dat is for a moment only level.dat_old and level.dat_new:
    // world_folder_error takes that folder for a world, and the reader's own words stand.
    auto refused = world_folder_error(folder.string(), "java");
    // When world_folder_error accepts the folder as a world, for instance during a save, the
    // reader's own error stands.
    if (!refused) return std::nullopt;
    std::vector<SavedWorld> inside;
    list_world_folders(folder, inside);
    // A folder whose subfolders hold level.dat files is taken for a saves folder rather than a
    // broken world.
    if (!inside.empty()) return folder_of_worlds_text(sanitize_utf8(folder.string()));
    return sanitize_utf8(*refused);
}

Result<LevelInfo> read_world_summary(const std::string& path, const BedrockBranches& bedrock) {
    const fs::path p(path);
    const auto world = parent_folder(p);
    // Fails before touching the filesystem when parent_folder yields nothing for the path.
    if (!world) return fail("level.dat has no parent directory");
    std::error_code ec;
    // A folder passed in place of the file is refused before the edition check.
    if (fs::is_directory(p, ec)) return fail(sanitize_utf8(path) + " is a folder, not a level.dat file");
    // A Bedrock level.dat is handled entirely by the branch; the missing-file explanation below
    // applies to Java only.
    if (is_bedrock_world(*world)) return bedrock.read_level_dat(p);
    // Checked before the read, so a folder-level explanation replaces the reader's "No such file"
    // error.
    if (auto missing = missing_level_dat_text(p)) return fail(std::move(*missing));
    auto java = read_java_level_dat(p);
    // A "db" folder without CURRENT looks like a damaged Bedrock world, which is read as Java:
    // the reader's error alone would not say why.
    if (!java && fs::is_directory(*world / "db", ec)) {
        return fail(java.error() + " (read as a Java world: " + sanitize_utf8((*world / "db" / "CURRENT").string()) +
                    " does not exist, so this is no Bedrock world)");
    }
    return java;
}

Result<nlohmann::ordered_json> read_level_dat_command(const std::string& path, const BedrockBranches& bedrock) {
    auto info = read_world_summary(path, bedrock);
    if (!info) return fail(info.error());
    return level_info_to_json(info.value());
}

std::optional<std::string> find_level_dat_argument(const std::vector<std::string>& args) {
    // "--level-dat=/w/level.dat" gives "/w/level.dat". A bare "--level-dat=" gives "", which
    // get_auto_load_data_command treats as no path.
    constexpr std::string_view prefix = "--level-dat=";
    for (const std::string& a : args)
        if (a.starts_with(prefix)) return a.substr(prefix.size());
    return std::nullopt;
}

Result<nlohmann::ordered_json> get_auto_load_data_command(const std::optional<std::string>& level_dat_arg,
                                                          const BedrockBranches& bedrock) {
    // An empty path answers null rather than an error.
    if (!level_dat_arg || level_dat_arg->empty()) return nlohmann::ordered_json(nullptr);
    // A world named on the command line whose folder is gone says so, as read_level_dat does.
    if (const fs::path p(*level_dat_arg); p.filename() == "level.dat" && p.has_parent_path() &&
                                          world_folder_is_gone(p.parent_path().string())) {
        // This check runs before read_world_summary, and only for a path ending in level.dat that
        // has a parent.
        return fail(world_folder_gone_text(p.parent_path().string()));
    }
    auto info = read_world_summary(*level_dat_arg, bedrock);
    if (!info) return fail(info.error());
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    // The path is echoed as it was given, not normalized, so the caller can match it against its
    // own argument.
    out.push_back(sanitize_utf8(*level_dat_arg));
    out.push_back(level_info_to_json(info.value()));
    return out;
}

Result<nlohmann::ordered_json> list_regions_command(const std::string& world_dir, const std::string& edition,
                                                    const std::string& dimension, const BedrockBranches& bedrock) {
    // Only the exact string "bedrock" goes to the branch; any other edition, empty included, is
    // read as Java.
    if (edition == "bedrock") return bedrock.list_regions(world_dir, dimension);
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    // Each region becomes a two-element [x, z] array, in the order list_java_regions returns them.
    for (const auto& [x, z] : list_java_regions(world_dir, dimension))
        out.push_back(nlohmann::ordered_json::array({x, z}));
    return out;
}

nlohmann::ordered_json get_inhabited_times_command(const std::string& world_dir, const std::string& dimension,
                                                   std::int32_t cx0, std::int32_t cz0, std::int32_t cx1,
                                                   std::int32_t cz1) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    // Values are kept in the order the task returns them, so the caller must know that order to
    // map each value to a chunk.
    for (std::int64_t v : inhabited_times_task(world_dir, dimension, cx0, cz0, cx1, cz1)) out.push_back(v);
    return out;
}

nlohmann::ordered_json get_local_difficulties_command(const std::string& world_dir, const std::string& dimension,
                                                      std::int32_t cx0, std::int32_t cz0, std::int32_t cx1,
                                                      std::int32_t cz1, std::int32_t game_difficulty,
                                                      std::int64_t world_time) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (double v : local_difficulties_task(world_dir, dimension, cx0, cz0, cx1, cz1, game_difficulty, world_time))
        out.push_back(v);
    return out;
}

Result<nlohmann::ordered_json> get_block_at_command(const std::string& world_dir, const std::string& edition,
                                                    const std::string& dimension, bool hide_water,
                                                    std::optional<std::int32_t> cave_y, std::int32_t cave_scan_low,
                                                    std::int32_t cave_scan_high, std::int32_t block_x,
                                                    std::int32_t block_z,
                                                    std::optional<std::int32_t> game_difficulty,
                                                    std::optional<std::int64_t> world_time,
                                                    const BedrockBranches& bedrock) {
    // cave_window_of packs the three cave arguments for the branch. The game difficulty and world
    // time are passed only to the Java task.
    if (edition == "bedrock")
        return bedrock.block_at(world_dir, dimension, hide_water, cave_window_of(cave_y, cave_scan_low, cave_scan_high),
                                block_x, block_z);
    return block_at_java_task(world_dir, dimension, hide_water, cave_y, cave_scan_low, cave_scan_high, block_x, block_z,
                              game_difficulty, world_time);
}

nlohmann::ordered_json list_chunk_tickets_command(const std::string& world_dir, const std::string& edition,
                                                  const std::string& dimension) {
    // The edition is passed through unchanged, and the answer is plain JSON, so there is no error
    // path here.
    return list_chunk_tickets(world_dir, edition, dimension);
}

}  // namespace qm
