#include "shell/world_watch.h"
#include "world/edition.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "../bedrock/bedrock_test_support.h"
#include "../support/inotify_count.h"
#include "../support/temp_dir.h"
#include "bedrock/db_cache.h"

namespace qm {
namespace world_watch_test {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

class FakeClock final : public WatchClock {
public:
    WatchTime t{std::chrono::hours(1)};
    WatchTime now() const override { return t; }
};

void write_file(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A watch environment that records what it emits and traces.
struct Recorder {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::vector<std::pair<std::string, std::string>> events;  // name, compact JSON
    std::vector<std::string> watch_changes;                   // "watch:changed" payloads, kept apart
    std::vector<std::string> traces;
    int reads = 0;
    std::function<Result<Json>(const std::string&)> reader = [this](const std::string& path) -> Result<Json> {
        ++reads;
        Json j = Json::object();
        j["seed"] = "42";
        j["worldDir"] = fs::path(path).parent_path().string();
        // The one summary reader serves both editions; a Bedrock world's summary says so.
        if (is_bedrock_world(fs::path(path).parent_path())) j["edition"] = "bedrock";
        return j;
    };

    WatchEnv env() {
        WatchEnv e;
        e.emit = [this](const std::string& n, const Json& p) {
            if (n == "watch:changed") watch_changes.push_back(p.dump());
            else events.emplace_back(n, p.dump());
        };
        e.trace = [this](const std::string& line) { traces.push_back(line); };
        e.read_summary = [this](const std::string& p) { return reader(p); };
        e.clock = clock;
        e.threads = false;
        return e;
    }
    // Lets `watcher` take in what changed on disk, then advances the clock by `wait` and
    // delivers what is due by then.
    void settle(DebouncedWatcher& watcher, milliseconds wait) {
        watcher.step(clock->t);
        clock->t += wait;
        watcher.step(clock->t);
    }
    void clear() {
        events.clear();
        traces.clear();
    }
};

// A report's payload as a watch of `level_dat` sends it: the object, naming that level.dat last.
std::string of_world(const std::string& payload, const std::string& level_dat) {
    Json j = Json::parse(payload);
    j["levelDatPath"] = level_dat;
    return j.dump();
}

// A Java world folder with region folders of three dimensions.
struct JavaWorld {
    test::TempDir dir;
    fs::path world = dir / "My World";
    JavaWorld() {
        write_file(world / "level.dat");
        fs::create_directories(world / "region");
        fs::create_directories(world / "DIM-1" / "region");
        fs::create_directories(world / "dimensions/minecraft/the_end/region");
        fs::create_directories(world / "dimensions/mymod/caves/region");
        fs::create_directories(world / "entities");
    }
    std::string region(const std::string& rel) const { return (world / rel).string(); }
};

TEST(RegionPathRule, MapsRegionFilesToDimensionAndRegion) {
    JavaWorld w;
    struct Case {
        const char* rel;
        std::optional<RegionChangeKey> key;
    };
    const Case cases[] = {
        {"region/r.0.-1.mca", RegionChangeKey{"overworld", 0, -1}},
        {"DIM-1/region/r.2.3.mca", RegionChangeKey{"nether", 2, 3}},
        {"dimensions/minecraft/the_end/region/r.0.0.mca", RegionChangeKey{"end", 0, 0}},
        {"dimensions/mymod/caves/region/r.5.5.mca", RegionChangeKey{"caves", 5, 5}},
        {"region/r.1.2.3.mca", RegionChangeKey{"overworld", 1, 2}},
        {"region/r.+4.-0.mca", RegionChangeKey{"overworld", 4, 0}},
        {"region/r.2147483647.-2147483648.mca", RegionChangeKey{"overworld", 2147483647, -2147483647 - 1}},
        {"region/r.2147483648.0.mca", std::nullopt},
        {"entities/r.0.0.mca", std::nullopt},
        {"region/r.0.0.mca.tmp", std::nullopt},
        {"region/R.0.0.mca", std::nullopt},
        {"region/r.0.0.MCA", std::nullopt},
        {"region/r.x.0.mca", std::nullopt},
        {"region/r.5.mca", std::nullopt},
        {"region/r..1.mca", std::nullopt},
        {"region/.mca", std::nullopt},
        {"missing/region/r.0.0.mca", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(region_of_path(w.world, w.world / c.rel), c.key) << c.rel;
    }
}

// A Java world, a recorder and the region holds, with the recorder's environment, the start
// time and a batch of one overworld region file.
class RegionHoldsTest : public ::testing::Test {
protected:
    JavaWorld w;
    Recorder rec;
    RegionHolds holds;
    const WatchEnv env = rec.env();
    const WatchTime t = rec.clock->t;
    const WatchBatch r00{{w.region("region/r.0.0.mca")}};
};

TEST_F(RegionHoldsTest, FirstChangeAtOnceThenOneSettledReportPerHold) {
    on_region_files_changed(env, w.world, holds, r00, t);
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0], (std::pair<std::string, std::string>{"region:changed", R"({"dimension":"overworld","regions":[[0,0]]})"}));
    EXPECT_EQ(rec.traces, std::vector<std::string>{"region:changed dim=overworld regions=[(0, 0)]"});
    rec.clear();

    on_region_files_changed(env, w.world, holds, r00, t + seconds(3));
    on_region_files_changed(env, w.world, holds, r00, t + seconds(12));
    flush_settled_regions(env, holds, t + milliseconds(19500));
    EXPECT_TRUE(rec.events.empty());

    flush_settled_regions(env, holds, t + seconds(20));
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].second, R"({"dimension":"overworld","regions":[[0,0]]})");
    EXPECT_EQ(rec.traces, std::vector<std::string>{"region:changed (settled) dim=overworld regions=[(0, 0)]"});
    rec.clear();

    // The settled report started a new hold: T + 25 s waits until T + 40 s.
    on_region_files_changed(env, w.world, holds, r00, t + seconds(25));
    flush_settled_regions(env, holds, t + milliseconds(39500));
    EXPECT_TRUE(rec.events.empty());
    flush_settled_regions(env, holds, t + seconds(40));
    EXPECT_EQ(rec.events.size(), 1u);
}

TEST_F(RegionHoldsTest, QuietRegionIsForgottenAfterTwoHoldsAndThenReportedAtOnce) {
    on_region_files_changed(env, w.world, holds, r00, t);
    flush_settled_regions(env, holds, t + milliseconds(39500));
    EXPECT_EQ(holds.hold_until.size(), 1u);
    flush_settled_regions(env, holds, t + seconds(40));
    EXPECT_TRUE(holds.hold_until.empty());
    EXPECT_EQ(rec.events.size(), 1u);

    // A change after the hold ended (T + 30 s in a fresh run) is reported at once.
    RegionHolds again;
    rec.clear();
    on_region_files_changed(env, w.world, again, r00, t);
    on_region_files_changed(env, w.world, again, r00, t + seconds(30));
    EXPECT_EQ(rec.events.size(), 2u);
}

TEST_F(RegionHoldsTest, OneEventPerDimensionAndOneRegionPerFile) {
    const WatchBatch batch{{w.region("region/r.0.0.mca"), w.region("DIM-1/region/r.0.0.mca"),
                            w.region("region/r.0.0.mca"), w.region("entities/r.0.0.mca")}};
    on_region_files_changed(env, w.world, holds, batch, t);
    std::vector<std::string> payloads;
    for (auto& [name, payload] : rec.events) payloads.push_back(payload);
    std::sort(payloads.begin(), payloads.end());
    EXPECT_EQ(payloads, (std::vector<std::string>{R"({"dimension":"nether","regions":[[0,0]]})",
                                                  R"({"dimension":"overworld","regions":[[0,0]]})"}));
}

TEST_F(RegionHoldsTest, HeldRegionChangedAfterItsHoldIsSentAtOnceAndAgainWhenSettled) {
    on_region_files_changed(env, w.world, holds, r00, t);
    on_region_files_changed(env, w.world, holds, r00, t + seconds(5));  // held
    rec.clear();
    // The hold ended at T + 20 s, but no flush pass has run yet.
    on_region_files_changed(env, w.world, holds, r00, t + milliseconds(20100));
    EXPECT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.traces, std::vector<std::string>{"region:changed dim=overworld regions=[(0, 0)]"});
    EXPECT_EQ(holds.held_regions.size(), 1u);
    rec.clear();
    flush_settled_regions(env, holds, t + milliseconds(20500));
    EXPECT_TRUE(rec.events.empty());
    flush_settled_regions(env, holds, t + milliseconds(40100));
    EXPECT_EQ(rec.traces, std::vector<std::string>{"region:changed (settled) dim=overworld regions=[(0, 0)]"});
}

TEST_F(RegionHoldsTest, WatcherErrorOnlyTracesAndLostEventsRefreshTheWholeWorld) {
    on_region_files_changed(env, w.world, holds, WatchBatch{{}, false, "queue broken"}, t);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(rec.traces, std::vector<std::string>{"region watcher error (events may be dropped): queue broken"});
    rec.clear();
    on_region_files_changed(env, w.world, holds, WatchBatch{{}, true, std::nullopt}, t);
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].second, R"({"dimension":"*","regions":[]})");
}

TEST(LevelHandler, SendsTheSummaryOrTheReadersError) {
    Recorder rec;
    const auto env = rec.env();
    on_level_dat_changed(env, "/w/level.dat", WatchBatch{{"/w/level.dat"}});
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0], (std::pair<std::string, std::string>{"seed:changed", R"({"seed":"42","worldDir":"/w"})"}));
    rec.clear();
    rec.reader = [](const std::string&) -> Result<Json> { return fail("level.dat: truncated gzip stream"); };
    on_level_dat_changed(env, "/w/level.dat", WatchBatch{{"/w/playerdata/a.dat"}});
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0], (std::pair<std::string, std::string>{"seed:error", R"({"message":"level.dat: truncated gzip stream"})"}));
    rec.clear();
    on_level_dat_changed(env, "/w/level.dat", WatchBatch{{}, false, "broken"});
    EXPECT_TRUE(rec.events.empty());
    EXPECT_TRUE(rec.traces.empty());
}

TEST(BedrockHandler, AnyBatchIsOneChangeOfEverything) {
    Recorder rec;
    WatchBatch ten;
    for (int i = 0; i < 10; ++i) ten.paths.push_back("/w/db/00000" + std::to_string(i) + ".ldb");
    on_bedrock_db_changed(rec.env(), ten);
    on_bedrock_db_changed(rec.env(), WatchBatch{{}, false, "gone"});
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].second, R"({"dimension":"*","regions":[]})");
    EXPECT_TRUE(rec.traces.empty());
}

TEST(WatchWorld, RefusesPathsWithoutParentOrNotNamingALevelDat) {
    JavaWorld w;
    Recorder rec;
    WatchState state;
    ASSERT_TRUE(watch_world(state, WatchLock(state.mutex), (w.world / "level.dat").string(), rec.env()));
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {"", "level.dat has no parent"},
        {"/", "level.dat has no parent"},
        {"level.dat", "level.dat has no parent"},
        {(w.world / "region" / "r.0.0.mca").string(), "watch_world expects the path of a level.dat, got "},
        {(w.world / "level.dat_old").string(), "watch_world expects the path of a level.dat, got "},
        {w.world.string() + "/", "watch_world expects the path of a level.dat, got "},
    };
    for (const Case& c : cases) {
        auto s = watch_world(state, WatchLock(state.mutex), c.path, rec.env());
        ASSERT_FALSE(s) << c.path;
        EXPECT_EQ(s.error().rfind(c.error, 0), 0u) << s.error();
        // The current watch stays.
        EXPECT_TRUE(state.level_debouncer && state.world_debouncer) << c.path;
    }
}

TEST(WatchWorld, MissingLevelDatFailsAndLeavesNoWatchAtAll) {
    JavaWorld w;
    Recorder rec;
    WatchState state;
    ASSERT_TRUE(watch_world(state, WatchLock(state.mutex), (w.world / "level.dat").string(), rec.env()));
    auto s = watch_world(state, WatchLock(state.mutex), (w.dir / "Gone" / "level.dat").string(), rec.env());
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().find("No such file or directory"), std::string::npos) << s.error();
    EXPECT_FALSE(state.level_debouncer);
    EXPECT_FALSE(state.world_debouncer);
    EXPECT_FALSE(state.holds);
}

#ifndef NDEBUG
TEST(WatchWorldDeathTest, ChangingTheWatchWithoutHoldingItsMutexIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    JavaWorld w;
    Recorder rec;
    WatchState state;
    std::mutex other;
    EXPECT_DEATH((void)watch_world(state, WatchLock(other), (w.world / "level.dat").string(), rec.env()), "");
    EXPECT_DEATH(stop_world_watch(state, WatchLock(state.mutex, std::defer_lock)), "");
}
#endif

TEST(WatchWorld, JavaWorldReportsRegionsAndPlayerFilesThroughItsWatchers) {
    JavaWorld w;
    write_file(w.world / "playerdata" / "a.dat");
    Recorder rec;
    WatchState state;
    ASSERT_TRUE(watch_world(state, WatchLock(state.mutex), (w.world / "level.dat").string(), rec.env()));
    ASSERT_TRUE(state.holds);

    write_file(w.world / "region" / "r.0.-1.mca", "chunks");
    write_file(w.world / "DIM-1" / "region" / "r.2.3.mca", "chunks");
    rec.settle(*state.world_debouncer, milliseconds(4999));
    EXPECT_TRUE(rec.events.empty());
    rec.clock->t += milliseconds(1);
    state.world_debouncer->step(rec.clock->t);
    std::vector<std::string> payloads;
    for (auto& [name, payload] : rec.events) {
        EXPECT_EQ(name, "region:changed");
        payloads.push_back(payload);
    }
    std::sort(payloads.begin(), payloads.end());
    const std::string level = (w.world / "level.dat").string();
    EXPECT_EQ(payloads, (std::vector<std::string>{of_world(R"({"dimension":"nether","regions":[[2,3]]})", level),
                                                  of_world(R"({"dimension":"overworld","regions":[[0,-1]]})", level)}));
    rec.clear();

    // A player file and level.dat: the summary is read again, once per batch.
    write_file(w.world / "playerdata" / "a.dat", "moved");
    write_file(w.world / "level.dat", "saved");
    rec.settle(*state.level_debouncer, milliseconds(500));
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].first, "seed:changed");
    EXPECT_EQ(rec.reads, 1);

    // A watch of the same world again forgets the holds: the next change is reported at once.
    rec.clear();
    ASSERT_TRUE(watch_world(state, WatchLock(state.mutex), (w.world / "level.dat").string(), rec.env()));
    write_file(w.world / "region" / "r.0.-1.mca", "more");
    rec.clock->t += seconds(1);
    rec.settle(*state.world_debouncer, seconds(5));
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].second, of_world(R"({"dimension":"overworld","regions":[[0,-1]]})", level));

    stop_world_watch(state, WatchLock(state.mutex));
    EXPECT_FALSE(state.level_debouncer || state.world_debouncer || state.flush_running || state.flush_thread);
}

TEST(WatchWorld, PlayerFolderCreatedLaterIsNotWatched) {
    JavaWorld w;
    Recorder rec;
    WatchState state;
    ASSERT_TRUE(watch_world(state, WatchLock(state.mutex), (w.world / "level.dat").string(), rec.env()));
    write_file(w.world / "playerdata" / "a.dat");
    rec.settle(*state.level_debouncer, seconds(1));
    EXPECT_TRUE(rec.events.empty());
    write_file(w.world / "level.dat", "saved");
    rec.settle(*state.level_debouncer, seconds(1));
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].first, "seed:changed");
}

TEST(WatchWorld, BedrockWorldReportsEveryDatabaseChangeAsOne) {
    test::TempDir dir;
    const fs::path world = dir / "bedrock";
    write_file(world / "level.dat");
    write_file(world / "db" / "CURRENT", "MANIFEST-000001\n");
    Recorder rec;
    WatchState state;
    ASSERT_TRUE(watch_world(state, WatchLock(state.mutex), (world / "level.dat").string(), rec.env()));
    EXPECT_FALSE(state.flush_running);
    EXPECT_FALSE(state.holds);
    for (int i = 0; i < 10; ++i) write_file(world / "db" / ("00001" + std::to_string(i) + ".ldb"));
    rec.settle(*state.world_debouncer, seconds(5));
    const std::string level = (world / "level.dat").string();
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].second, of_world(R"({"dimension":"*","regions":[]})", level));

    rec.clear();
    write_file(world / "level.dat", "saved");
    rec.settle(*state.level_debouncer, seconds(1));
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].second, of_world(R"({"seed":"42","worldDir":")" + world.string() + R"(","edition":"bedrock"})", level));
}

// A change of the database is reported once the program reads the changed database: at once
// when it already does, else by the first flush pass after it does; changes that come while one
// waits are reported with it, and nothing is reported twice.
TEST(WatchWorld, BedrockChangeIsReportedOnceTheChangedDatabaseIsRead) {
    test::TempDir dir;
    const fs::path world = dir / "bedrock";
    write_file(world / "level.dat");
    write_file(world / "db" / "CURRENT", "MANIFEST-000001\n");
    Recorder rec;
    bool read_afresh = false;
    std::vector<std::string> asked;
    WatchEnv env = rec.env();
    env.bedrock_read_afresh = [&](const std::string& world_dir) {
        asked.push_back(world_dir);
        return BedrockDbFreshness{!read_afresh, 0};  // the world is not open: every read counts
    };
    WatchState state;
    ASSERT_TRUE(watch_world(state, WatchLock(state.mutex), (world / "level.dat").string(), env));
    ASSERT_TRUE(state.bedrock_change);
    const auto flush = [&] { flush_bedrock_db_change(env, *state.bedrock_change, state.world.get()); };
    const std::string everything = of_world(R"({"dimension":"*","regions":[]})", (world / "level.dat").string());

    flush();
    EXPECT_EQ(asked, std::vector<std::string>{world.string()}) << "the flush looks while nothing waits";
    EXPECT_TRUE(rec.events.empty()) << "nothing waits, nothing is reported";

    // The files still settle: nothing is reported, however often the flush looks or the
    // database changes again.
    write_file(world / "db" / "000005.log", "appended");
    rec.settle(*state.world_debouncer, seconds(5));
    flush();
    write_file(world / "db" / "000005.log", "appended more");
    rec.settle(*state.world_debouncer, seconds(5));
    flush();
    EXPECT_TRUE(rec.events.empty());
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), world.string());

    // Read afresh: the first flush pass reports it, once.
    read_afresh = true;
    flush();
    flush();
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0], std::make_pair(std::string("region:changed"), everything));

    // A change whose database is read at once is reported by its batch.
    rec.clear();
    write_file(world / "db" / "000005.log", "saved");
    rec.settle(*state.world_debouncer, seconds(5));
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].second, everything);
    flush();
    EXPECT_EQ(rec.events.size(), 1u);

    // A stopped watch reports its waiting change no more.
    rec.clear();
    read_afresh = false;
    write_file(world / "db" / "000006.log", "x");
    rec.settle(*state.world_debouncer, seconds(5));
    const std::shared_ptr<BedrockDbChange> waiting = state.bedrock_change;
    const std::shared_ptr<WatchedWorld> watched = state.world;
    stop_world_watch(state, WatchLock(state.mutex));
    read_afresh = true;
    flush_bedrock_db_change(env, *waiting, watched.get());
    EXPECT_TRUE(rec.events.empty());
}

TEST(WatchWorld, FlushThreadRunsAndStopsPromptly) {
    JavaWorld w;
    Recorder rec;
    WatchEnv env = rec.env();
    env.threads = true;
    env.clock = steady_watch_clock();
    // A long period: a stop that waited for the thread's next pass instead of waking it would
    // take about this long, far longer than any machine takes to wake and join a thread.
    env.flush_period = std::chrono::minutes(2);
    WatchState state;
    ASSERT_TRUE(watch_world(state, WatchLock(state.mutex), (w.world / "level.dat").string(), env));
    ASSERT_TRUE(state.flush_thread && state.flush_thread->joinable());
    const auto before = std::chrono::steady_clock::now();
    stop_world_watch(state, WatchLock(state.mutex));
    EXPECT_LT(std::chrono::steady_clock::now() - before, env.flush_period / 2);
    EXPECT_FALSE(state.flush_thread);
}

// The watchers are released without waiting for their threads, so a handler of the old watch
// may still be running when the page opens another world: once watch_world has answered, it
// sends nothing (a page would otherwise show the old world's summary for the new one).
TEST(WatchWorld, AHandlerOfAReplacedWatchSendsNothingOnceTheNewWatchHasAnswered) {
    JavaWorld a;
    JavaWorld b;
    const fs::path a_level = a.world / "level.dat";
    write_file(a.world / "region" / "r.1.1.mca", "chunks");
    struct Case {
        const char* name;
        std::function<void(const WatchEnv&, WatchedWorld*)> run;  // one handler call of world a's watch
        const char* event;
    } const cases[] = {
        {"level.dat saved",
         [&](const WatchEnv& env, WatchedWorld* w) { on_level_dat_changed(env, a_level.string(), WatchBatch{{a_level.string()}}, w); },
         "seed:changed"},
        {"region file written",
         [&](const WatchEnv& env, WatchedWorld* w) {
             RegionHolds holds;
             on_region_files_changed(env, a.world, holds, WatchBatch{{a.region("region/r.1.1.mca")}}, WatchTime{}, w);
         },
         "region:changed"},
        {"database written", [&](const WatchEnv& env, WatchedWorld* w) { on_bedrock_db_changed(env, WatchBatch{{"x"}}, w); }, "region:changed"},
    };
    for (const Case& c : cases) {
        Recorder rec;
        WatchState state;
        ASSERT_TRUE(watch_world(state, WatchLock(state.mutex), a_level.string(), rec.env())) << c.name;
        const std::shared_ptr<WatchedWorld> old = state.world;  // what the old watch's handlers hold
        c.run(rec.env(), old.get());
        ASSERT_EQ(rec.events.size(), 1u) << c.name << ": the running watch reports";
        EXPECT_EQ(rec.events[0].first, c.event) << c.name;
        rec.clear();

        ASSERT_TRUE(watch_world(state, WatchLock(state.mutex), (b.world / "level.dat").string(), rec.env())) << c.name;
        c.run(rec.env(), old.get());
        EXPECT_TRUE(rec.events.empty()) << c.name << ": the replaced watch reports nothing";
        const std::shared_ptr<WatchedWorld> current = state.world;
        c.run(rec.env(), current.get());
        EXPECT_EQ(rec.events.size(), 1u) << c.name << ": the new watch reports";
        rec.clear();
        stop_world_watch(state, WatchLock(state.mutex));
        c.run(rec.env(), current.get());
        EXPECT_TRUE(rec.events.empty()) << c.name << ": nothing after a stop";
    }
}

TEST(WatchWorld, AWorldFolderThatGoesAwayIsSaidOnceAndThenNothingIsReported) {
    enum class Edition { Java, Bedrock };
    enum class Gone { Deleted, MovedAway, ReplacedByACopy };
    struct Case {
        const char* name;
        Edition edition;
        Gone how;
    } const cases[] = {
        {"java folder deleted", Edition::Java, Gone::Deleted},
        {"java folder moved away", Edition::Java, Gone::MovedAway},
        {"java folder replaced by a copy", Edition::Java, Gone::ReplacedByACopy},
        {"bedrock folder deleted", Edition::Bedrock, Gone::Deleted},
        {"bedrock folder moved away", Edition::Bedrock, Gone::MovedAway},
    };
    for (const Case& c : cases) {
        JavaWorld w;
        if (c.edition == Edition::Bedrock) write_file(w.world / "db" / "CURRENT", "MANIFEST-000001\n");
        Recorder rec;
        WatchState state;
        ASSERT_TRUE(watch_world(state, WatchLock(state.mutex), (w.world / "level.dat").string(), rec.env())) << c.name;
        const fs::path away = w.dir / "away";
        switch (c.how) {
            case Gone::Deleted: fs::remove_all(w.world); break;
            case Gone::MovedAway: fs::rename(w.world, away); break;
            case Gone::ReplacedByACopy:
                fs::rename(w.world, away);
                fs::copy(away, w.world, fs::copy_options::recursive);
                break;
        }
        rec.settle(*state.level_debouncer, milliseconds(500));
        rec.settle(*state.world_debouncer, seconds(5));
        const std::string said = of_world(seed_error_payload("The world folder " + w.world.string() + " no longer exists").dump(),
                                          (w.world / "level.dat").string());
        EXPECT_EQ(rec.events, (std::vector<std::pair<std::string, std::string>>{{"seed:error", said}})) << c.name;
        // Changes of the folder that was moved away, and of what stands at the path now.
        const fs::path moved = c.how == Gone::Deleted ? w.world : away;
        write_file(moved / "level.dat", "saved");
        write_file(moved / "region" / "r.0.0.mca", "chunks");
        write_file(w.world / "level.dat", "saved");
        write_file(w.world / "region" / "r.0.0.mca", "chunks");
        rec.settle(*state.level_debouncer, milliseconds(500));
        rec.settle(*state.world_debouncer, seconds(5));
        if (state.holds) flush_settled_regions(rec.env(), *state.holds, rec.clock->t + seconds(60), state.world.get());
        EXPECT_EQ(rec.events, (std::vector<std::pair<std::string, std::string>>{{"seed:error", said}}))
            << c.name << ": nothing more";
    }
}

TEST(WatchWorld, ALevelDatReplacedBySavingKeepsTheWatch) {
    // The game saves level.dat by renaming: for a moment the world has none.
    JavaWorld w;
    Recorder rec;
    WatchState state;
    ASSERT_TRUE(watch_world(state, WatchLock(state.mutex), (w.world / "level.dat").string(), rec.env()));
    fs::rename(w.world / "level.dat", w.world / "level.dat_old");
    rec.settle(*state.level_debouncer, milliseconds(500));
    write_file(w.world / "level.dat", "saved");
    rec.settle(*state.level_debouncer, milliseconds(500));
    ASSERT_FALSE(rec.events.empty());
    for (const auto& [name, payload] : rec.events) EXPECT_EQ(name, "seed:changed") << payload;
    EXPECT_FALSE(state.world->gone);
}

// Pages of one program share its one watch: each report says whose it is, as watch_world was
// given it (spelling and all), so that a page takes only its own world's.
TEST(WatchWorld, EveryReportNamesTheLevelDatItWasGiven) {
    JavaWorld java;
    test::TempDir dir;
    const fs::path bedrock = dir / "bedrock";
    write_file(bedrock / "level.dat");
    write_file(bedrock / "db" / "CURRENT", "MANIFEST-000001\n");
    struct Case {
        const char* name;
        std::string level_dat;  // as given
        std::function<void(Recorder&, WatchState&)> change;
        std::string payload;  // before the path is added
        std::function<void(Recorder&)> setup = [](Recorder&) {};
    } const cases[] = {
        {"java region", (java.world / "." / "level.dat").string(),
         [&](Recorder& rec, WatchState& st) {
             write_file(java.world / "region" / "r.3.4.mca", "chunks");
             rec.settle(*st.world_debouncer, seconds(5));
         },
         R"({"dimension":"overworld","regions":[[3,4]]})"},
        {"java level.dat saved", (java.world / "level.dat").string(),
         [&](Recorder& rec, WatchState& st) {
             write_file(java.world / "level.dat", "saved");
             rec.settle(*st.level_debouncer, seconds(1));
         },
         R"({"seed":"42","worldDir":")" + java.world.string() + R"("})"},
        {"java level.dat broken", (java.world / "level.dat").string(),
         [&](Recorder& rec, WatchState& st) {
             write_file(java.world / "level.dat", "broken");
             rec.settle(*st.level_debouncer, seconds(1));
         },
         R"({"message":"level.dat: truncated gzip stream"})",
         [](Recorder& rec) { rec.reader = [](const std::string&) -> Result<Json> { return fail("level.dat: truncated gzip stream"); }; }},
        {"bedrock database", (bedrock / "level.dat").string(),
         [&](Recorder& rec, WatchState& st) {
             write_file(bedrock / "db" / "000005.ldb");
             rec.settle(*st.world_debouncer, seconds(5));
         },
         R"({"dimension":"*","regions":[]})"},
    };
    for (const Case& c : cases) {
        Recorder rec;
        c.setup(rec);
        WatchState state;
        ASSERT_TRUE(watch_world(state, WatchLock(state.mutex), c.level_dat, rec.env())) << c.name;
        rec.clock->t += seconds(1);
        c.change(rec, state);
        ASSERT_EQ(rec.events.size(), 1u) << c.name;
        EXPECT_EQ(rec.events[0].second, of_world(c.payload, c.level_dat)) << c.name;
        EXPECT_EQ(Json::parse(rec.events[0].second).items().begin().key(), Json::parse(c.payload).items().begin().key())
            << c.name << ": the payload keeps its own members first";
    }
}

// Every change of the program's one watch is told to every page, in the order the watches were
// made: a page whose world was watched learns that another world's watch took its place.
TEST(WatchWorld, EveryChangeOfTheOneWatchIsToldToThePages) {
    JavaWorld a;
    JavaWorld b;
    const std::string a_level = (a.world / "level.dat").string();
    const std::string b_level = (b.world / "level.dat").string();
    const auto told = [](const std::string& path) { return R"({"levelDatPath":)" + Json(path).dump() + "}"; };
    const std::string none = R"({"levelDatPath":null})";
    Recorder rec;
    WatchState state;
    const auto watch = [&](const std::string& path) { return watch_world(state, WatchLock(state.mutex), path, rec.env()); };

    ASSERT_TRUE(watch(a_level));
    ASSERT_TRUE(watch(b_level));
    ASSERT_TRUE(watch(b_level));  // the same world again: told again, the page sees its own world
    EXPECT_EQ(rec.watch_changes, (std::vector<std::string>{told(a_level), told(b_level), told(b_level)}));
    rec.watch_changes.clear();

    // Refused before the watch is touched: the watch stays, nothing is told.
    ASSERT_FALSE(watch(""));
    ASSERT_FALSE(watch((a.world / "region" / "r.0.0.mca").string()));
    EXPECT_TRUE(rec.watch_changes.empty());

    // A watch that fails once the old one has stopped leaves nothing watched, and says so.
    ASSERT_FALSE(watch((a.dir / "Gone" / "level.dat").string()));
    EXPECT_EQ(rec.watch_changes, std::vector<std::string>{none});
    rec.watch_changes.clear();

    ASSERT_TRUE(watch(a_level));
    unwatch_world(state, WatchLock(state.mutex), rec.env());
    unwatch_world(state, WatchLock(state.mutex), rec.env());  // nothing watched: nothing changes
    EXPECT_EQ(rec.watch_changes, (std::vector<std::string>{told(a_level), none}));
    EXPECT_TRUE(rec.events.empty()) << "the watch's change is no report of a world";
}

// A burst of watch_world calls (a page switching worlds, several clients at once) holds no
// more file watches than the current watch: a watch that ends gives its file watches back
// before the next one starts. The number of them a user may hold at once is small and shared
// with every program of the user, so watches given back late fail the calls that follow.
TEST(WatchWorld, ABurstOfWatchesHoldsTheFileWatchesOfOneWatchAtATime) {
    JavaWorld java;
    test::TempDir dir;
    const fs::path bedrock = dir / "bedrock";
    write_file(bedrock / "level.dat");
    write_file(bedrock / "db" / "CURRENT", "MANIFEST-000001\n");
    const std::string levels[2] = {(java.world / "level.dat").string(), (bedrock / "level.dat").string()};
    struct Case {
        const char* name;
        bool unwatch_between;
    } const cases[] = {
        {"each watch replaces the one before", false},
        {"each watch is ended before the next", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder rec;
        WatchEnv env = rec.env();
        env.threads = true;
        env.clock = steady_watch_clock();
        WatchState state;
        const int before = test::held_inotify_instances();
        int most = 0;
        int failed = 0;
        for (int i = 0; i < 300; ++i) {
            if (!watch_world(state, WatchLock(state.mutex), levels[i % 2], env)) ++failed;
            most = std::max(most, test::held_inotify_instances() - before);
            if (c.unwatch_between) {
                unwatch_world(state, WatchLock(state.mutex), env);
                most = std::max(most, test::held_inotify_instances() - before);
            }
        }
        EXPECT_EQ(failed, 0);
        EXPECT_LE(most, 2) << "a watch has two watchers: level.dat and the world";
        unwatch_world(state, WatchLock(state.mutex), env);
        EXPECT_EQ(test::held_inotify_instances(), before);
    }
}

// A Bedrock world copied from the fixtures and opened by the program's database cache, with
// a watch whose environment asks that cache, as the program's does.
struct WatchedBedrockWorld {
    test::TempDir dir;
    fs::path world = test::copy_fixture("1.17.40-default", dir.path());
    std::string level = (world / "level.dat").string();
    BedrockDbCache cache;
    Recorder rec;
    WatchEnv env = rec.env();
    WatchState state;
    WatchedBedrockWorld() {
        cache.shadow_root = dir / "shadows";
        cache.change_check_interval = std::chrono::hours(1);  // only the watch looks at the files
        cache.settle_limit = milliseconds(0);                 // a change seen is read afresh at once
        read_bedrock_worlds_through(env, cache);
    }
    std::uint64_t open_id() {
        auto db = cache.current();
        return db ? db->id() : 0;
    }
    void flush() { flush_bedrock_db_change(env, *state.bedrock_change, state.world.get()); }
};

// One re-read of the changed database gives one report. A batch whose change the re-read
// already covered (the game writes its files at different moments, so they come in batches
// apart) or that names only the lock file, which is no part of the database, reports nothing
// more; a change after the re-read is reported with the next one.
TEST(WatchWorld, EachReadOfAChangedBedrockDatabaseIsReportedOnce) {
    struct Case {
        const char* name;
        const char* later_file;  // written 3 s after the first change, before the re-read
    } const cases[] = {
        {"a file the re-read covered", "MANIFEST-000002"},
        {"the lock file", "LOCK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchedBedrockWorld w;
        ASSERT_TRUE(w.cache.open(w.world.string()));
        const std::uint64_t opened = w.open_id();
        ASSERT_TRUE(watch_world(w.state, WatchLock(w.state.mutex), w.level, w.env));
        DebouncedWatcher& db_watcher = *w.state.world_debouncer;
        const std::string everything = of_world(R"({"dimension":"*","regions":[]})", w.level);
        const auto rewrite = [&](const std::string& name) {
            const fs::path file = w.world / "db" / name;
            std::string text;
            if (fs::exists(file)) text = std::string(std::istreambuf_iterator<char>(std::ifstream(file, std::ios::binary).rdbuf()), {});
            write_file(file, text);
            db_watcher.step(w.rec.clock->t);
        };

        rewrite("CURRENT");
        w.rec.clock->t += seconds(3);
        rewrite(c.later_file);
        w.rec.clock->t += seconds(2);
        db_watcher.step(w.rec.clock->t);  // CURRENT's batch: read afresh, with both changes
        ASSERT_EQ(w.rec.events.size(), 1u);
        EXPECT_EQ(w.rec.events[0].second, everything);
        const std::uint64_t reread = w.open_id();
        EXPECT_NE(reread, opened);
        EXPECT_NE(reread, 0u) << "the world was read afresh, not closed";

        w.rec.clock->t += seconds(3);
        db_watcher.step(w.rec.clock->t);  // the later file's batch
        w.flush();
        EXPECT_EQ(w.rec.events.size(), 1u) << "the re-read is reported once";
        EXPECT_EQ(w.open_id(), reread);

        rewrite("CURRENT");
        w.rec.clock->t += seconds(5);
        db_watcher.step(w.rec.clock->t);
        EXPECT_EQ(w.rec.events.size(), 2u) << "a change after the re-read is reported";
        EXPECT_NE(w.open_id(), reread);
    }
}

// The watch's flush thread asks for the changed database to be read afresh while no batch
// waits too, so that the files' settle time is counted from soon after the game wrote them;
// the report still comes with the batch, once.
TEST(WatchWorld, TheFlushLooksAtTheDatabaseBeforeItsBatchComes) {
    WatchedBedrockWorld w;
    ASSERT_TRUE(w.cache.open(w.world.string()));
    const std::uint64_t opened = w.open_id();
    ASSERT_TRUE(watch_world(w.state, WatchLock(w.state.mutex), w.level, w.env));
    write_file(w.world / "db" / "CURRENT", "MANIFEST-000002\n");
    w.state.world_debouncer->step(w.rec.clock->t);
    w.flush();
    EXPECT_NE(w.open_id(), opened) << "read afresh before the batch came";
    EXPECT_TRUE(w.rec.events.empty()) << "the report waits for the batch";
    w.rec.clock->t += seconds(5);
    w.state.world_debouncer->step(w.rec.clock->t);
    w.flush();
    EXPECT_EQ(w.rec.events.size(), 1u);
}

// The private copy of a watched Bedrock world whose folder is deleted is closed and removed
// while the program runs on.
TEST(WatchWorld, ADeletedBedrockWorldsPrivateCopyIsRemovedWhileItIsWatched) {
    WatchedBedrockWorld w;
    w.env.threads = true;
    w.env.clock = steady_watch_clock();
    w.env.flush_period = milliseconds(20);
    w.env.level_delay = milliseconds(20);
    w.env.world_delay = milliseconds(20);
    ASSERT_TRUE(w.cache.open(w.world.string()));
    const fs::path shadow = w.cache.current()->shadow();
    ASSERT_TRUE(fs::exists(shadow));
    ASSERT_TRUE(watch_world(w.state, WatchLock(w.state.mutex), w.level, w.env));
    fs::remove_all(w.world);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fs::exists(shadow) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_FALSE(fs::exists(shadow));
    EXPECT_TRUE(w.cache.open_worlds().empty());
    stop_world_watch(w.state, WatchLock(w.state.mutex));
}

}  // namespace
}  // namespace qm
