// The served program over a world whose chests hold items named by 60,000 letters (about 1.8 GB
// of names in a 4 MB region file): the marker requests of the region, the item search at its
// largest limit and the site export each answer, the slime-chunk watchdog keeps answering
// meanwhile, and the program stays within a few hundred MB of address space.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "../support/hostile_world.h"
#include "../support/served_program.h"
#include "../support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const fs::path kRequestFixtures = fs::path(QM_SHARED_DIR) / "fixtures";

// A light call answers in milliseconds; this bound catches one held up behind a hostile request,
// which takes tens of seconds here (find_stone only a few, but its limited form runs the same way
// for longer). Generous: beside the browser tests on two busy cores the watchdog once waited 3.4 s.
constexpr auto kWatchdogBound = 10s;
// How long a hostile request may take before the test calls it hung. Not a bound it checks: the
// slowest, a site export, takes 70-80 s on two busy cores and three times that beside the browser
// tests.
constexpr int kHangSeconds = 900;
// The address space the program may grow by once it has answered a first call. Before the
// request budgets the strings were copied into records, a JSON tree and its text: each of these
// requests took the process past 4 GB.
constexpr long kHeadroomMib = 768;

// Asks `is_slime_chunk` over and over on a thread of its own and keeps the slowest answer.
class Watchdog {
public:
    explicit Watchdog(const qm::test::ServedProgram& program)
        : thread_([this, &program] {
              while (!stop_) {
                  const auto start = Clock::now();
                  const json r =
                      program.invoke("is_slime_chunk", {{"seedLow", 0}, {"seedHigh", 0}, {"cx", -2}, {"cz", 0}}, 30);
                  const auto took = Clock::now() - start;
                  {
                      std::lock_guard lock(mutex_);
                      slowest_ = std::max(slowest_, took);
                      if (r != json({{"ok", true}, {"value", true}})) wrong_.push_back(r.dump());
                  }
                  ++answers_;
                  std::this_thread::sleep_for(100ms);
              }
          }) {}
    ~Watchdog() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    Clock::duration slowest() {
        std::lock_guard lock(mutex_);
        return slowest_;
    }
    std::vector<std::string> wrong() {
        std::lock_guard lock(mutex_);
        return wrong_;
    }
    int answers() const { return answers_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> answers_{0};
    std::mutex mutex_;
    Clock::duration slowest_{};
    std::vector<std::string> wrong_;
    std::thread thread_;
};

// A request and what it must answer.
struct HostileRequest {
    std::string name;
    std::string command;
    json args;
    void (*check)(const json& answer);
};

// The chests of the region as block-entity records: every one of them, names cut short.
void check_block_entities(const json& list) {
    ASSERT_TRUE(list.is_array()) << list.dump().substr(0, 200);
    EXPECT_EQ(list.size(), 31u * 36u);
    size_t longest = 0;
    for (const json& chest : list) {
        ASSERT_TRUE(chest.contains("items")) << chest.dump().substr(0, 200);
        for (const json& item : chest["items"]) {
            ASSERT_TRUE(item.contains("customName")) << item.dump().substr(0, 200);
            longest = std::max(longest, item["customName"].get<std::string>().size());
        }
    }
    EXPECT_GT(longest, 0u);
    EXPECT_LE(longest, 256u) << "item names are cut where they are shown";
}

std::vector<HostileRequest> requests(const std::string& world, const std::string& site) {
    const json region = {{"worldDir", world}, {"edition", "java"}, {"dimension", "overworld"},
                         {"minCx", 0},        {"minCz", 0},        {"maxCx", 31},
                         {"maxCz", 31}};
    const json level = {{"worldDir", world}, {"edition", "java"}};
    return {
        {"block_entities", "get_block_entities_cmd", region,
         [](const json& r) {
             ASSERT_EQ(r.value("ok", false), true) << r.dump().substr(0, 300);
             check_block_entities(r["value"]);
         }},
        {"region_markers", "get_region_markers_cmd", region,
         [](const json& r) {
             ASSERT_EQ(r.value("ok", false), true) << r.dump().substr(0, 300);
             check_block_entities(r["value"]["blockEntities"]);
         }},
        {"find_stone_limit_20000", "find_items_cmd",
         {{"worldDir", world},
          {"edition", "java"},
          {"query", {{"item", "stone"}, {"enchantments", json::array()}, {"onlyEnchanted", false}, {"limit", 20000}}}},
         [](const json& r) {
             ASSERT_EQ(r.value("ok", false), true) << r.dump().substr(0, 300);
             EXPECT_EQ(r["value"]["hits"].size(), 20000u);
             EXPECT_EQ(r["value"]["truncated"], true);
         }},
        {"find_stone", "find_items_cmd",
         {{"worldDir", world},
          {"edition", "java"},
          {"query", {{"item", "stone"}, {"enchantments", json::array()}, {"onlyEnchanted", false}}}},
         [](const json& r) {
             ASSERT_EQ(r.value("ok", false), true) << r.dump().substr(0, 300);
             EXPECT_FALSE(r["value"]["hits"].empty());
         }},
        {"static_site", "export_static_site",
         {{"params",
           {{"worldDir", world},
            {"edition", "java"},
            {"outputDir", site},
            {"seedLow", 0},
            {"seedHigh", 0},
            {"mcVersion", 22},
            {"worldFlags", 0},
            {"levelName", "Hostile chests"},
            {"dataVersion", 2860},
            {"versionName", "1.18.1"},
            {"worldType", "default"},
            {"difficulty", 2},
            {"worldTime", 0},
            {"borderCenterX", 0},
            {"borderCenterZ", 0},
            {"borderSize", 100},
            {"gameRules", json::object()},
            {"allowCommands", nullptr},
            {"dimensions", {"overworld"}},
            {"includeBiomeTiles", false},
            {"includeUndergroundTiles", false},
            {"includeChunkTiles", true},
            {"includeChunkHideWaterTiles", false},
            {"caveRangePresets", json::object()},
            {"includeOreVeins", false},
            {"includeCarvers", false},
            {"includeLocalDifficulty", false},
            {"rollLootFor", json::array()},
            {"defaultSettings", json::object()},
            {"markerGroups", nullptr}}}},
         [](const json& r) {
             // The site's block-entity files are held to the markers' budget: written, or refused in words.
             if (r.value("ok", false)) {
                 EXPECT_TRUE(r["value"].is_null()) << r.dump().substr(0, 300);
             } else {
                 ASSERT_TRUE(r.contains("error")) << r.dump().substr(0, 300);
                 EXPECT_FALSE(r["error"].get<std::string>().empty());
             }
         }},
    };
}

TEST(HostileRequests, HugeItemNamesAnswerWithinBoundedMemoryWhileTheWatchdogAnswers) {
    qm::test::TempDir dir;
    const fs::path world = dir / "world";
    fs::create_directories(world / "region");
    fs::copy_file(kRequestFixtures / "java" / "1.18.1-default" / "level.dat", world / "level.dat");
    qm::test::write_file(world / "region" / "r.0.0.mca", qm::test::hostile_chest_region(qm::test::HostileChests{}));

    // Each thread's allocator arena would reserve 64 MiB of address space it hardly uses.
    qm::test::ServedProgram program(dir / "cache", {"MALLOC_ARENA_MAX=2"});
    ASSERT_EQ(program.invoke("is_slime_chunk", {{"seedLow", 0}, {"seedHigh", 0}, {"cx", -2}, {"cz", 0}}),
              json({{"ok", true}, {"value", true}}));
    const long start_hwm = program.status_kib("VmHWM");
    ASSERT_TRUE(program.limit_address_space(kHeadroomMib * 1024));

    for (const HostileRequest& req : requests(world.string(), (dir / "site").string())) {
        SCOPED_TRACE(req.name);
        const auto start = Clock::now();
        Watchdog watchdog(program);
        auto answer =
            std::async(std::launch::async, [&] { return program.invoke(req.command, req.args, kHangSeconds); });
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(kHangSeconds)), std::future_status::ready)
            << "no answer in " << kHangSeconds << " s";
        const json r = answer.get();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        watchdog.stop();
        ASSERT_TRUE(program.running()) << "the program ended";
        req.check(r);
        EXPECT_TRUE(watchdog.wrong().empty()) << watchdog.wrong().front();
        EXPECT_LT(watchdog.slowest(), kWatchdogBound);
        std::printf("%s: answered in %.1f s, slowest of %d watchdog answers %.0f ms, peak resident %ld MiB\n",
                    req.name.c_str(), seconds, watchdog.answers(),
                    std::chrono::duration<double, std::milli>(watchdog.slowest()).count(),
                    program.status_kib("VmHWM") / 1024);
    }
    const long peak_mib = (program.status_kib("VmHWM") - start_hwm) / 1024;
    std::printf("peak resident growth %ld MiB, address space peak %ld MiB\n", peak_mib,
                program.status_kib("VmPeak") / 1024);
    // The site export holds the most (its tile workers as well): about 600 MiB measured.
    EXPECT_LT(peak_mib, 700) << "peak resident MiB above the program's start";
}

}  // namespace

namespace {

// Every chest of a storage hall is answered; stacks past the region's budget are counted, not listed.
void check_storage_hall(const json& list, const qm::test::StorageHall& hall, std::size_t* cut) {
    ASSERT_TRUE(list.is_array()) << list.dump().substr(0, 200);
    EXPECT_EQ(list.size(), static_cast<std::size_t>(hall.chunks * hall.chests_per_chunk));
    for (const json& chest : list) {
        long long shown = 0;
        for (const json& box : chest.value("items", json::array()))
            shown += 1 + static_cast<long long>(box.value("contents", json::array()).size());
        const long long omitted = chest.value("itemsOmitted", 0LL);
        ASSERT_EQ(shown + omitted, hall.stacks_per_chest()) << chest.dump().substr(0, 300);
        if (omitted > 0) ++*cut;
    }
}

}  // namespace

TEST(HostileRequests, AStorageHallAnswersEveryChestAndExportsWithItsContentsCut) {
    // 64 chunks of 16 chests, every slot a shulker box of 27 stacks: 1,024 chests holding
    // 746,496 stacks, more than one region may show.
    const qm::test::StorageHall hall;
    qm::test::TempDir dir;
    const fs::path world = dir / "world";
    fs::create_directories(world / "region");
    fs::copy_file(kRequestFixtures / "java" / "1.18.1-default" / "level.dat", world / "level.dat");
    qm::test::write_file(world / "region" / "r.0.0.mca", qm::test::storage_hall_region(hall));

    qm::test::ServedProgram program(dir / "cache", {"MALLOC_ARENA_MAX=2"});
    const long start_hwm = program.status_kib("VmHWM");
    const json region = {{"worldDir", world.string()}, {"edition", "java"}, {"dimension", "overworld"},
                         {"minCx", 0}, {"minCz", 0}, {"maxCx", 31}, {"maxCz", 31}};
    const auto start = Clock::now();
    const json r = program.invoke("get_region_markers_cmd", region, kHangSeconds);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_EQ(r.value("ok", false), true) << r.dump().substr(0, 300);
    std::size_t cut = 0;
    check_storage_hall(r["value"]["blockEntities"], hall, &cut);
    EXPECT_GT(cut, 0u);
    const long peak_mib = (program.status_kib("VmHWM") - start_hwm) / 1024;
    std::printf("storage hall markers: answered in %.1f s, %zu of 1024 chests cut, peak resident growth %ld MiB\n",
                seconds, cut, peak_mib);
    RecordProperty("storage_hall_seconds", std::to_string(seconds));
    RecordProperty("storage_hall_peak_mib", std::to_string(peak_mib));
    EXPECT_LT(peak_mib, 700) << "peak resident MiB above the program's start";

    const fs::path site = dir / "site";
    json params = requests(world.string(), site.string()).back().args;
    params["params"]["levelName"] = "Storage hall";
    params["params"]["includeChunkTiles"] = false;
    const json exported = program.invoke("export_static_site", params, kHangSeconds);
    ASSERT_EQ(exported.value("ok", false), true) << exported.dump().substr(0, 300);
    std::optional<fs::path> file;
    for (const auto& e : fs::recursive_directory_iterator(site))
        if (e.path().filename() == "0_0.json" && e.path().parent_path().filename() == "block-entities") file = e.path();
    ASSERT_TRUE(file) << "no block-entity file of region 0, 0";
    std::ifstream in(*file);
    const json written = json::parse(in);
    std::size_t written_cut = 0;
    check_storage_hall(written, hall, &written_cut);
    EXPECT_EQ(written_cut, cut);
}
