// A start of an export while one runs, through the commands as a client sends them: the start
// is refused and the running export stays where the client's cancel reaches it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "../support/command_test.h"
#include "../support/site_export_args.h"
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

json site_params(const fs::path& out) { return test::small_site_params("/nowhere", out); }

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

// Runs `then` on the thread that emits the first event of one name (which waits for it), and
// records the names of all events in the order they came.
class EventTrigger : public EventSink {
public:
    EventTrigger(std::string name, std::function<void(const Json&)> then)
        : name_(std::move(name)), then_(std::move(then)) {}
    void emit(const std::string& name, const Json& payload) override {
        {
            std::lock_guard lock(mutex_);
            names_.push_back(name);
            if (name != name_ || fired_) return;
            fired_ = true;
        }
        then_(payload);
    }
    std::vector<std::string> names() {
        std::lock_guard lock(mutex_);
        return names_;
    }

private:
    std::string name_;
    std::function<void(const Json&)> then_;
    std::mutex mutex_;
    std::vector<std::string> names_;
    bool fired_ = false;
};

// A caller that starts the next export as soon as the last one's end is told, on its done or
// error event, is never told that one is still running: the slot is free before the event.
TEST_F(ExportStarts, TheNextExportStartsOnTheEventThatEndsTheLast) {
    const fs::path world = dir / "world";
    fs::create_directories(world / "region");
    fs::copy_file(std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default/region/r.0.0.mca",
                  world / "region" / "r.0.0.mca");
    fs::copy_file(std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default/level.dat", world / "level.dat");
    json relative = site_params(dir / "unused");
    relative["outputDir"] = "relative/site";
    struct {
        const char* what;
        const char* start;
        const char* event;  // the event the next start is sent on
        json first, next;
        json payload;  // of that event
    } const cases[] = {
        {"a site export that ends", "export_static_site", "static-export:done",
         {{"params", site_params(dir / "site-a")}}, {{"params", site_params(dir / "site-b")}}, nullptr},
        {"a site export that fails", "export_static_site", "static-export:error", {{"params", relative}},
         {{"params", site_params(dir / "site-c")}}, "The export folder must be an absolute path"},
        {"a world map", "export_world_map", "export:done", map_args(world, dir / "a.tif"),
         map_args(world, dir / "b.tif"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_future<Reply> next;
        Json said;
        auto trigger = std::make_shared<EventTrigger>(c.event, [&](const Json& payload) {
            said = payload;
            next = submit(c.start, c.next);
            // Its answer before the last export goes on: a start that came too early is refused.
            await(next, c.start);
        });
        events.add_sink(trigger);
        const std::shared_future<Reply> started = submit(c.start, c.first);
        const Reply& first = await(started, c.start);
        ASSERT_TRUE(next.valid()) << "no " << c.event << " came; the export answered " << first.payload;
        if (c.payload.is_string()) {
            ASSERT_FALSE(first.ok);
            EXPECT_EQ(said, first.payload);
            EXPECT_EQ(said.get<std::string>().rfind(c.payload.get<std::string>(), 0), 0u) << said;
        } else {
            ASSERT_TRUE(first.ok) << first.payload;
            EXPECT_EQ(said, c.payload);
        }
        const Reply& second = await(next, c.start);
        EXPECT_TRUE(second.ok) << second.payload;
        // The run that ended told its end once: the next one's events follow.
        const std::vector<std::string> names = trigger->names();
        EXPECT_EQ(std::count(names.begin(), names.end(), std::string(c.event)), c.payload.is_string() ? 1 : 2);
    }
}

}  // namespace export_starts_test
}  // namespace qm
