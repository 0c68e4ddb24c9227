// The served program's memory while many clients read the markers of storage-hall regions
// (1,024 chests of full shulker boxes each) at the same moment: every answer is complete, the
// records being built count against the heavy lane's budget so that peak resident memory stays
// bounded, and once the load is over resident memory falls back to about what the marker
// caches keep. Light calls made meanwhile never wait for the marker work, its answers or the
// memory they free: the slowest is printed (the aim is well under a second). The figures are
// printed for the record; memory is asserted, and of times only that no light call hangs.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../support/hostile_world.h"
#include "../support/served_program.h"
#include "../support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

const fs::path kLoadFixtures = fs::path(QM_SHARED_DIR) / "fixtures";

constexpr int kClients = 12;
// Before marker work counted against the heavy lane, 12 such clients peaked at about 3.6 GB.
constexpr long kPeakBoundMib = 1536;
// What the marker caches may keep (512 MiB) and room for the program's own memory besides.
constexpr long kAfterLoadSlackMib = 512 + 192;

json hall_region_args(const std::string& world, int rx) {
    return {{"worldDir", world}, {"edition", "java"}, {"dimension", "overworld"},
            {"minCx", rx * 32},  {"minCz", 0},        {"maxCx", rx * 32 + 31},
            {"maxCz", 31}};
}

// A waiting call of client `who`, answered whole: {"ok":..,"value"|"error":..} or {"http": status}.
json hall_call_as(const qm::test::ServedProgram& program, const std::string& who, const std::string& name,
             const json& args) {
    httplib::Client c("127.0.0.1", program.port());
    c.set_read_timeout(1800, 0);
    auto res = c.Post(("/invoke/" + name).c_str(),
                      {{"X-Quillmere-Token", program.token()}, {"X-Quillmere-Client", who}}, args.dump(),
                      "application/json");
    if (!res || res->status != 200) return json{{"http", res ? res->status : -1}};
    return json::parse(res->body, nullptr, false);
}

TEST(MarkerLoadMemory, ManyClientsOnStorageHallRegionsStayWithinTheBudget) {
    const qm::test::StorageHall hall;  // 64 chunks of 16 chests
    qm::test::TempDir dir;
    const fs::path world = dir / "world";
    fs::create_directories(world / "region");
    fs::copy_file(kLoadFixtures / "java" / "1.18.1-default" / "level.dat", world / "level.dat");
    const auto region = qm::test::storage_hall_region(hall);
    for (int rx = 0; rx < kClients; ++rx)
        qm::test::write_file(world / "region" / ("r." + std::to_string(rx) + ".0.mca"), region);

    qm::test::ServedProgram program(dir / "cache");
    const long start_mib = program.status_kib("VmRSS") / 1024;

    // Each client asks for its own region, half of them all three kinds at once.
    std::vector<json> answers(kClients);
    std::vector<std::thread> clients;
    std::atomic<int> running{kClients};
    const auto start = Clock::now();
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            const std::string command = i % 2 == 0 ? "get_region_markers_cmd" : "get_block_entities_cmd";
            answers[i] =
                hall_call_as(program, "client-" + std::to_string(i), command, hall_region_args(world.string(), i));
            running--;
        });
    }
    // Light calls one after another while the clients read: the seed's slime test (answered
    // where calls are dispatched) and the region list (a folder listing on the pool). Each pair
    // is a few tens of milliseconds apart: every call's own time is still measured, while calls
    // fired back to back would only load the machine that the clients' work shares.
    const json slime = {{"seedLow", 0}, {"seedHigh", 0}, {"cx", -2}, {"cz", 0}};
    const json regions = {{"worldDir", world.string()}, {"edition", "java"}, {"dimension", "overworld"}};
    double slowest = 0;
    int light = 0;
    while (running.load() > 0) {
        for (const auto& [name, args] : {std::pair{"is_slime_chunk", slime}, std::pair{"list_regions", regions}}) {
            const auto asked = Clock::now();
            const json r = hall_call_as(program, "light", name, args);
            slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - asked).count());
            light++;
            EXPECT_EQ(r.value("ok", false), true) << name << ": " << r.dump().substr(0, 200);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto& t : clients) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    for (int i = 0; i < kClients; ++i) {
        const json& r = answers[i];
        ASSERT_TRUE(r.is_object() && r.value("ok", false)) << "client " << i << ": " << r.dump().substr(0, 300);
        const json& records = i % 2 == 0 ? r["value"]["blockEntities"] : r["value"];
        EXPECT_EQ(records.size(), 1024u) << "client " << i;
    }
    answers.clear();

    const long peak_mib = program.status_kib("VmHWM") / 1024;
    // Resident memory after the load: the answers are gone, the caches keep at most their budget.
    long after_mib = program.status_kib("VmRSS") / 1024;
    const auto settle_until = Clock::now() + std::chrono::seconds(120);  // hang guard only
    while (after_mib > start_mib + kAfterLoadSlackMib && Clock::now() < settle_until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        after_mib = program.status_kib("VmRSS") / 1024;
    }
    std::printf("%d clients: answered in %.1f s; resident %ld MiB at start, peak %ld MiB, %ld MiB after; "
                "%d light calls meanwhile, the slowest %.3f s\n",
                kClients, seconds, start_mib, peak_mib, after_mib, light, slowest);
    RecordProperty("marker_load_light_call_slowest_ms", std::to_string(static_cast<long>(slowest * 1000)));
    EXPECT_LT(slowest, 30.0) << "a light call hung behind the marker work";
    RecordProperty("marker_load_peak_mib", std::to_string(peak_mib));
    RecordProperty("marker_load_after_mib", std::to_string(after_mib));
    EXPECT_LT(peak_mib, kPeakBoundMib);
    EXPECT_LE(after_mib, start_mib + kAfterLoadSlackMib);
}

}  // namespace
