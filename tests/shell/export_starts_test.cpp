// A start of an export while one runs, through the commands as a client sends them: the start
// is refused and the running export stays where the client's cancel reaches it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

#include "../support/command_test.h"
#include "../support/temp_dir.h"

namespace qm {
namespace export_starts_test {

namespace fs = std::filesystem;
using nlohmann::json;

// Holds the thread that emits the first event of one name until released.
class HoldingSink : public EventSink {
public:
    explicit HoldingSink(std::string name) : name_(std::move(name)) {}
    void emit(const std::string& name, const Json&) override {
        if (name != name_) return;
        std::unique_lock lock(mutex_);
        if (held_) return;
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
    }
    bool wait_held() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(120), [&] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::string name_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

class ExportStarts : public test::CommandTest {
protected:
    test::TempDir dir;
    std::shared_ptr<HoldingSink> sink;
    void TearDown() override {
        if (sink) sink->release();
        CommandTest::TearDown();
    }
};

json site_params(const fs::path& out) {
    return json{{"worldDir", "/nowhere"},
                {"edition", "java"},
                {"outputDir", out.string()},
                {"seedLow", 1},
                {"seedHigh", 0},
                {"mcVersion", 22},
                {"worldFlags", 0},
                {"levelName", "W"},
                {"dataVersion", 2865},
                {"versionName", "1.18.1"},
                {"worldType", "default"},
                {"difficulty", 2},
                {"worldTime", 0},
                {"borderCenterX", 0.0},
                {"borderCenterZ", 0.0},
                {"borderSize", 100.0},
                {"gameRules", json::object()},
                {"dimensions", json::array({"overworld"})},
                {"includeBiomeTiles", false},
                {"includeUndergroundTiles", false},
                {"includeChunkTiles", false},
                {"includeChunkHideWaterTiles", false},
                {"caveRangePresets", json::object()},
                {"includeOreVeins", false},
                {"includeCarvers", false},
                {"includeLocalDifficulty", false},
                {"rollLootFor", json::array()},
                {"defaultSettings", json::object()},
                {"markerGroups", nullptr}};
}

json map_args(const fs::path& world, const fs::path& out) {
    return json{{"worldDir", world.string()}, {"edition", "java"},   {"dimension", "overworld"},
                {"outputPath", out.string()}, {"hideWater", false}, {"blocksPerPixel", 16.0},
                {"seedLow", 1902876885},      {"seedHigh", 2004941766}, {"mcVersion", 22},
                {"worldFlags", 0}};
}

TEST_F(ExportStarts, ARefusedSecondStartLeavesTheRunningExportItsCancel) {
    const fs::path world = dir / "world";
    fs::create_directories(world / "region");
    fs::copy_file(std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default/region/r.0.0.mca",
                  world / "region" / "r.0.0.mca");
    fs::copy_file(std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default/level.dat", world / "level.dat");
    struct {
        const char* start;
        const char* cancel;
        const char* progress;  // the event the first export is held at
        json first, second;
        const char* refused;
    } const cases[] = {
        {"export_static_site", "cancel_static_export", "static-export:progress",
         {{"params", site_params(dir / "site-a")}}, {{"params", site_params(dir / "site-b")}},
         "A site export is already running."},
        {"export_world_map", "cancel_export", "export:progress", map_args(world, dir / "a.tif"),
         map_args(world, dir / "b.tif"), "A world-map export is already running."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        sink = std::make_shared<HoldingSink>(c.progress);
        events.add_sink(sink);
        const auto first = submit(c.start, c.first);
        ASSERT_TRUE(sink->wait_held()) << "the first export reported no progress";

        // The same client starts again and is refused; then it cancels.
        const Reply refused = call(c.start, c.second);
        ASSERT_FALSE(refused.ok);
        EXPECT_EQ(refused.payload, c.refused);
        EXPECT_TRUE(call(c.cancel, json::object()).ok);
        sink->release();

        const Reply& ended = await(first, c.start);
        ASSERT_FALSE(ended.ok) << "the first export ran to its end after its cancel";
        EXPECT_EQ(ended.payload, "Export cancelled.");
        EXPECT_FALSE(fs::exists(dir / "site-b"));
        EXPECT_FALSE(fs::exists(dir / "b.tif"));
    }
}

}  // namespace export_starts_test
}  // namespace qm
