/*
 * Reads each chunk's InhabitedTime for a rectangle of chunks from a world's region files, and
 * combines it with world time and game difficulty into the game's regional and local difficulty
 * figures. read_inhabited_grid groups the chunks by region so each file is read once, then fills a
 * row-major grid. Both task functions wrap that grid reader. day_part and special are shared by
 * regional_difficulty and local_difficulties_task, so both give the same multiplier for the same
 * inputs.
 */
#include "world/inhabited.h"

#include <algorithm>
#include <map>

#include "world/inflate.h"
#include "world/region_reader.h"
#include "common/file_io.h"

namespace qm {

std::vector<std::int64_t> read_inhabited_grid(const std::filesystem::path& world, const std::string& dimension,
                                              std::int32_t cx0, std::int32_t cz0, std::int32_t cx1, std::int32_t cz1) {
    // Width and height are computed in 64 bits, so a span from the lowest to the highest 32-bit
    // chunk cannot overflow; e.g. cx0 = -3 and cx1 = 4 give w = 8.
    const std::int64_t w = std::int64_t{cx1} - cx0 + 1;
    const std::int64_t h = std::int64_t{cz1} - cz0 + 1;
    if (w <= 0 || h <= 0 || w > kMaxChunkRect || h > kMaxChunkRect || w * h > kMaxChunkRect) return {};
    std::vector<std::int64_t> grid(static_cast<std::size_t>(w * h), -1);

    // Group the chunks by region, keeping visiting order within a group.
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::pair<std::int64_t, std::int64_t>>> groups;
    // floor_div keeps negative chunks in the right region: chunk -1 goes to region -1 and chunk 31
    // to region 0. The std::map then visits the regions in sorted key order.
    for (std::int64_t cz = cz0; cz <= cz1; ++cz)
        for (std::int64_t cx = cx0; cx <= cx1; ++cx) groups[{floor_div(cx, 32), floor_div(cz, 32)}].push_back({cx, cz});

    for (const auto& [region, chunks] : groups) {
        auto path = region_file_path(world, dimension, static_cast<std::int32_t>(region.first),
                                     static_cast<std::int32_t>(region.second));
        if (!path) continue;
        auto bytes = read_whole_file(*path);
        // A region file that cannot be read, or that holds 4095 bytes or fewer, is skipped, and
        // all its chunks keep the -1 of "not read".
        if (!bytes || bytes->size() <= 4095) continue;
        // One tracker is made per file and shared by every chunk read from it, so damage seen in
        // one chunk carries over to that file's later chunks.
        RegionDamage damage;  // a damaged file costs a bounded amount of work
        for (const auto& [cx, cz] : chunks) {
            // floor_mod gives the chunk's slot inside its region, 0..31 even for negative chunks;
            // e.g. chunk -1 is slot 31 of region -1.
            auto root = read_region_chunk(*bytes, static_cast<int>(floor_mod(cx, 32)),
                                          static_cast<int>(floor_mod(cz, 32)), &damage);
            if (!root) continue;
            // A chunk read without an InhabitedTime tag gets 0, which sets it apart from an unread
            // chunk (-1).
            grid[static_cast<std::size_t>((cz - cz0) * w + (cx - cx0))] =
                nbt_as_long(nbt_child(*root, "InhabitedTime")).value_or(0);
        }
    }
    return grid;
}

namespace {

constexpr double kMoon[8] = {1.0, 0.75, 0.5, 0.25, 0.0, 0.25, 0.5, 0.75};
constexpr double kScale[4] = {0.0, 2.25, 4.5, 6.75};

struct DayPart {
    double moon = 0;
    double day_factor = 0;
};

DayPart day_part(std::int64_t world_time) {
    // Integer division counts whole days of 24000 ticks; e.g. world_time 50000 gives days 2, so
    // moon = kMoon[2] = 0.5 and day_factor = 2/63, about 0.032.
    const std::int64_t days = world_time / 24000;
    DayPart d;
    // The cast to unsigned before masking keeps the index in 0..7 even when world_time, and so
    // days, is negative.
    d.moon = kMoon[static_cast<std::uint64_t>(days) & 7];
    d.day_factor = std::clamp(static_cast<double>(days) / 63.0, 0.0, 1.0);
    return d;
}

double special(std::int32_t difficulty, const DayPart& d, std::int64_t inhabited) {
    const double inhabited_factor = std::clamp(static_cast<double>(inhabited) / 3600000.0, 0.0, 1.0);
    // Worked example: difficulty 2, inhabited 1800000 (factor 0.5), moon 0.5 and day_factor 0.032
    // give 0.2 + (2/3)(0.125 + 0.024), about 0.299.
    const double s = 0.4 * inhabited_factor + (difficulty / 3.0) * (0.25 * d.moon + 0.75 * d.day_factor);
    return std::clamp(s, 0.0, 1.0);
}

}  // namespace

RegionalDifficulty regional_difficulty(std::int32_t difficulty, std::int64_t world_time, std::int64_t inhabited) {
    if (difficulty == 0) return {};
    RegionalDifficulty r;
    r.special_multiplier = special(difficulty, day_part(world_time), inhabited);
    // The index is clamped, so a difficulty above 3 uses 6.75. With the example above and
    // difficulty 2, regional = 4.5 × 0.299, about 1.35.
    r.regional = kScale[std::clamp(difficulty, 0, 3)] * r.special_multiplier;
    return r;
}

std::vector<std::int64_t> inhabited_times_task(const std::string& world_dir, const std::string& dimension,
                                               std::int32_t cx0, std::int32_t cz0, std::int32_t cx1, std::int32_t cz1) {
    return read_inhabited_grid(world_dir, dimension, cx0, cz0, cx1, cz1);
}

std::vector<double> local_difficulties_task(const std::string& world_dir, const std::string& dimension,
                                            std::int32_t cx0, std::int32_t cz0, std::int32_t cx1, std::int32_t cz1,
                                            std::int32_t game_difficulty, std::int64_t world_time) {
    const auto grid = read_inhabited_grid(world_dir, dimension, cx0, cz0, cx1, cz1);
    std::vector<double> out;
    out.reserve(grid.size());
    const DayPart d = day_part(world_time);
    for (std::int64_t v : grid) {
        // Unread chunks stay -1, and peaceful (difficulty 0) gives 0 without using the formula.
        // Any other chunk gets the special multiplier alone, not the regional figure.
        if (v < 0)
            out.push_back(-1.0);
        else if (game_difficulty == 0)
            out.push_back(0.0);
        else
            out.push_back(special(game_difficulty, d, v));
    }
    return out;
}

}  // namespace qm
