// The served program's memory while a page pans across a base of storage-hall regions (1,024
// chests of full shulker boxes each): the marker caches keep at most their budget, the memory
// of each answer goes back to the system, and resident memory stays bounded however many
// regions are asked. Asking a region again after it left the cache answers the same records;
// other spellings of the world folder and a wide rectangle over land without region files add
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "../support/hostile_world.h"
#include "../support/served_program.h"
#include "../support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

const fs::path kPanFixtures = fs::path(QM_SHARED_DIR) / "fixtures";

// Before the caches had a budget, each such region added about 500 MiB that stayed: eight of
// them passed 4 GB.
constexpr long kResidentBoundMib = 1536;
constexpr int kRegions = 5;

json region_args(const std::string& world, int rx) {
    return {{"worldDir", world}, {"edition", "java"}, {"dimension", "overworld"},
            {"minCx", rx * 32},  {"minCz", 0},        {"maxCx", rx * 32 + 31},
            {"maxCz", 31}};
}

TEST(MarkerMemory, PanningAcrossStorageHallRegionsStaysBounded) {
    const qm::test::StorageHall hall;  // 64 chunks of 16 chests
    qm::test::TempDir dir;
    const fs::path world = dir / "world";
    fs::create_directories(world / "region");
    fs::copy_file(kPanFixtures / "java" / "1.18.1-default" / "level.dat", world / "level.dat");
    const auto region = qm::test::storage_hall_region(hall);
    for (int rx = 0; rx < kRegions; ++rx)
        qm::test::write_file(world / "region" / ("r." + std::to_string(rx) + ".0.mca"), region);
    const fs::path bare = dir / "bare";
    fs::create_directories(bare);
    fs::copy_file(kPanFixtures / "java" / "1.18.1-default" / "level.dat", bare / "level.dat");

    qm::test::ServedProgram program(dir / "cache");
    const long start_mib = program.status_kib("VmRSS") / 1024;
    std::printf("start: resident %ld MiB\n", start_mib);
    std::string first;
    for (int rx = 0; rx < kRegions; ++rx) {
        const auto start = Clock::now();
        const json r = program.invoke("get_region_markers_cmd", region_args(world.string(), rx), 600);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        ASSERT_EQ(r.value("ok", false), true) << r.dump().substr(0, 300);
        ASSERT_EQ(r["value"]["blockEntities"].size(), 1024u);
        if (rx == 0) first = r["value"].dump();
        std::printf("region %d: answered in %.1f s, resident %ld MiB after it, peak %ld MiB\n", rx, seconds,
                    program.status_kib("VmRSS") / 1024, program.status_kib("VmHWM") / 1024);
    }
    const long after_panning_mib = program.status_kib("VmRSS") / 1024;

    // Region 0 left the cache long ago: read again, it answers what it answered first.
    const json again = program.invoke("get_region_markers_cmd", region_args(world.string(), 0), 600);
    ASSERT_EQ(again.value("ok", false), true) << again.dump().substr(0, 300);
    EXPECT_TRUE(again["value"].dump() == first) << "a region read again answers the same records";

    // Other spellings of the folder find the region just asked in the cache.
    for (const std::string& spelling : {world.string() + "/.", world.string() + "/./.", world.string() + "/"}) {
        const auto start = Clock::now();
        const json r = program.invoke("get_block_entities_cmd", region_args(spelling, 0), 600);
        ASSERT_EQ(r.value("ok", false), true) << spelling;
        EXPECT_EQ(r["value"].size(), 1024u) << spelling;
        std::printf("%s: answered in %.1f s\n", spelling.c_str(),
                    std::chrono::duration<double>(Clock::now() - start).count());
    }

    // The widest rectangle over a world without region files keeps nothing.
    const long before_wide_mib = program.status_kib("VmRSS") / 1024;
    json wide = region_args(bare.string(), 0);
    wide["minCx"] = wide["minCz"] = -8192;
    wide["maxCx"] = wide["maxCz"] = 8191;
    const auto wide_start = Clock::now();
    const json w = program.invoke("get_region_markers_cmd", wide, 600);
    const double wide_seconds = std::chrono::duration<double>(Clock::now() - wide_start).count();
    ASSERT_EQ(w.value("ok", false), true) << w.dump().substr(0, 300);
    const long after_wide_mib = program.status_kib("VmRSS") / 1024;
    std::printf("widest rectangle without files: answered in %.1f s, resident %ld MiB before, %ld MiB after\n",
                wide_seconds, before_wide_mib, after_wide_mib);
    EXPECT_LT(after_wide_mib - before_wide_mib, 64);

    const long peak_mib = program.status_kib("VmHWM") / 1024;
    std::printf("after %d regions: resident %ld MiB, peak %ld MiB\n", kRegions, after_panning_mib, peak_mib);
    RecordProperty("marker_pan_resident_mib", std::to_string(after_panning_mib));
    RecordProperty("marker_pan_peak_mib", std::to_string(peak_mib));
    EXPECT_LT(peak_mib, kResidentBoundMib);
}

}  // namespace
