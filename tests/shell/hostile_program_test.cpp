// The served program against damaged world files: every command that reads one answers within
// a bound with its error or empty answer while other commands keep answering, and SIGTERM ends
// the program promptly even while a torn tile waits for its retry.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "../support/damaged_files.h"
#include "../support/served_program.h"
#include "../support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using qm::test::Damage;
using qm::test::ServedProgram;

// The fixture worlds; each test copies one before damaging it.
const fs::path kFixtures = fs::path(QM_SHARED_DIR) / "fixtures";

// Copies the tree, then adds owner read, write and execute to every entry and to the top folder,
// so that copies of read-only fixtures can be removed, replaced and cleaned up with the temporary
// folder.
void copy_tree(const fs::path& from, const fs::path& to) {
    fs::copy(from, to, fs::copy_options::recursive);
    for (const auto& e : fs::recursive_directory_iterator(to))
        fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec,
                        fs::perm_options::add);
    fs::permissions(to, fs::perms::owner_all, fs::perm_options::add);
}

std::vector<uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void write_bytes(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Sets the compression byte of local chunk (lx, lz) of a region file to one no reader knows.
void tear_chunk(const fs::path& region, int lx, int lz) {
    auto bytes = read_bytes(region);
    // The region header holds 4 bytes per chunk at index lz*32+lx. For (1, 0) that is offset 4,
    // whose first three bytes give the chunk's start in 4096-byte sectors, big-endian.
    const size_t e = static_cast<size_t>(lz * 32 + lx) * 4;
    const size_t sector = (size_t{bytes[e]} << 16) | (size_t{bytes[e + 1]} << 8) | bytes[e + 2];
    ASSERT_NE(sector, 0u) << "the fixture has no chunk there";
    // A chunk begins with its 4-byte length, so byte 4 of its sector is the compression byte.
    bytes[sector * 4096 + 4] = 99;
    write_bytes(region, bytes);
}

// A region file whose first `n` chunks hold one payload each (compression `compression`).
std::vector<uint8_t> region_of(int n, const std::vector<uint8_t>& payload, uint8_t compression) {
    // Two zeroed header sectors come first, so the first chunk lands in sector 2.
    std::vector<uint8_t> out(8192, 0);
    for (int i = 0; i < n; ++i) {
        // Each chunk starts where the last padded one ended. With a 100-byte payload, chunk 0
        // takes sector 2 (4 + 1 + 100 bytes) and chunk 1 starts at sector 3.
        const size_t sector = out.size() / 4096;
        const size_t e = static_cast<size_t>(i) * 4;
        out[e] = static_cast<uint8_t>(sector >> 16);
        out[e + 1] = static_cast<uint8_t>(sector >> 8);
        out[e + 2] = static_cast<uint8_t>(sector);
        out[e + 3] = 1;
        // The length also counts the compression byte that follows it, hence the +1; it is written
        // big-endian.
        const uint32_t len = static_cast<uint32_t>(payload.size() + 1);
        for (int k = 3; k >= 0; --k) out.push_back(static_cast<uint8_t>(len >> (8 * k)));
        out.push_back(compression);
        out.insert(out.end(), payload.begin(), payload.end());
        // Rounds up to whole sectors: 8192 + 105 = 8297 bytes becomes 12288.
        out.resize((out.size() + 4095) / 4096 * 4096, 0);
    }
    return out;
}

// A zlib stream of `size` zero bytes.
std::vector<uint8_t> zlib_of_zeros(size_t size) {
    std::vector<uint8_t> in(size, 0);
    // compressBound is the largest output zlib may need at any level; the vector is then cut to
    // the size compress2 reports for level 1.
    uLongf out_size = compressBound(static_cast<uLong>(in.size()));
    std::vector<uint8_t> out(out_size);
    compress2(out.data(), &out_size, in.data(), static_cast<uLong>(in.size()), 1);
    out.resize(out_size);
    return out;
}

// A chunk root whose "sections" list holds nearly the value cap of empty compounds.
std::vector<uint8_t> tiny_values_chunk() {
    std::vector<uint8_t> b = {10, 0, 0, 9, 0, 8, 's', 'e', 'c', 't', 'i', 'o', 'n', 's', 10};
    // n = 8 MiB - 16 = 8,388,592 elements. The count is written as 4 big-endian bytes, followed by
    // one zero byte per element and one more zero byte at the end.
    const uint32_t n = (8u << 20) - 16;
    for (int k = 3; k >= 0; --k) b.push_back(static_cast<uint8_t>(n >> (8 * k)));
    b.resize(b.size() + n, 0);
    b.push_back(0);
    return b;
}

// Which file of the copied world a case damages.
enum class Target { JavaRegion, JavaLevelDat, BedrockLevelDat, BedrockCurrent };

struct DamageCase {
    std::string name;
    Target target;
    Damage damage;
    bool bomb = false;        // JavaRegion only: inflate bombs instead of `damage`
    bool value_cap = false;   // JavaRegion only: value-cap chunks instead of `damage`
    // Lets gtest print a case by its name instead of its bytes.
    friend void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }
};

// All cases share one served program and its cache folder, made once for the suite. The program is
// deleted before the folder it uses.
class HostileProgram : public ::testing::TestWithParam<DamageCase> {
protected:
    static void SetUpTestSuite() {
        cache_ = new qm::test::TempDir();
        program_ = new ServedProgram(cache_->path());
    }
    static void TearDownTestSuite() {
        delete program_;
        delete cache_;
    }

    // Another command answers promptly while the damaged one runs.
    static void expect_others_answer() {
        // Both calls together must finish within 5 s: is_slime_chunk for seed 0 at chunk (-2, 0)
        // must be true, and an intact level.dat must read successfully.
        const auto start = Clock::now();
        EXPECT_EQ(program_->invoke("is_slime_chunk", {{"seedLow", 0}, {"seedHigh", 0}, {"cx", -2}, {"cz", 0}}, 5),
                  json({{"ok", true}, {"value", true}}));
        const json good =
            program_->invoke("read_level_dat", {{"path", (kFixtures / "java" / "1.18.1-default" / "level.dat").string()}}, 5);
        EXPECT_EQ(good.value("ok", false), true) << good.dump();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    }

    static qm::test::TempDir* cache_;
    static ServedProgram* program_;
};
qm::test::TempDir* HostileProgram::cache_ = nullptr;
ServedProgram* HostileProgram::program_ = nullptr;

// A command and what it must answer.
struct Call {
    std::string name;
    json args;
    std::function<void(const json&)> check;
};

TEST_P(HostileProgram, CommandsAnswerWithinABoundWhileOthersStillAnswer) {
    const DamageCase& c = GetParam();
    qm::test::TempDir dir;
    std::vector<Call> calls;
    // The error text the damage should produce, computed with the same size argument the file is
    // damaged with below: 0 for a region file and 8 MiB otherwise.
    const std::string reason = qm::test::damage_text(c.damage, c.target == Target::JavaRegion ? 0 : 8u << 20);

    if (c.target == Target::JavaRegion) {
        const fs::path world = dir / "java";
        copy_tree(kFixtures / "java" / "1.18.1-default", world);
        const fs::path region = world / "region" / "r.0.0.mca";
        fs::remove(region);
        // Bombs: 64 chunks, each a zlib stream (compression 2) that inflates to 64 MiB + 1 zero
        // bytes.
        if (c.bomb) {
            write_bytes(region, region_of(64, zlib_of_zeros((size_t{64} << 20) + 1), 2));
        } else if (c.value_cap) {
            // Eight chunks marked 3 (uncompressed), each holding the near-cap list.
            write_bytes(region, region_of(8, tiny_values_chunk(), 3));
        } else {
            qm::test::make_damaged(region, c.damage, 0);
        }
        const std::string w = world.string();
        // A tile over the damaged region must still answer ok.
        calls.push_back({"render_tile",
                         {{"worldDir", w}, {"edition", "java"}, {"dimension", "overworld"}, {"tileX", 0}, {"tileY", 0},
                          {"zoom", 2}, {"hideWater", false}, {"caveScanLow", 0}, {"caveScanHigh", 0}},
                         [](const json& r) { EXPECT_EQ(r.value("ok", false), true) << r.dump(); }});
        calls.push_back({"get_block_at",
                         {{"worldDir", w}, {"edition", "java"}, {"dimension", "overworld"}, {"hideWater", false},
                          {"caveScanLow", 0}, {"caveScanHigh", 0}, {"blockX", 8}, {"blockZ", 8}},
                         [](const json& r) {
                             ASSERT_EQ(r.value("ok", false), true) << r.dump();
                             // No block is found: either there is no value at all, or the value
                             // has no block name.
                             EXPECT_TRUE(r["value"].is_null() || r["value"]["blockName"].is_null()) << r.dump();
                         }});
        calls.push_back({"get_inhabited_times",
                         {{"worldDir", w}, {"dimension", "overworld"}, {"cx0", 0}, {"cz0", 0}, {"cx1", 3}, {"cz1", 0}},
                         [](const json& r) { EXPECT_EQ(r, json({{"ok", true}, {"value", {-1, -1, -1, -1}}})) << r.dump(); }});
        calls.push_back({"get_region_markers_cmd",
                         {{"worldDir", w}, {"edition", "java"}, {"dimension", "overworld"}, {"minCx", 0}, {"minCz", 0},
                          {"maxCx", 31}, {"maxCz", 31}},
                         [](const json& r) { EXPECT_EQ(r.value("ok", false), true) << r.dump(); }});
    } else if (c.target == Target::JavaLevelDat) {
        const fs::path world = dir / "java";
        copy_tree(kFixtures / "java" / "1.18.1-default", world);
        fs::remove(world / "level.dat");
        qm::test::make_damaged(world / "level.dat", c.damage, 8u << 20);
        const std::string path = (world / "level.dat").string();
        // A folder is named as such before any reading.
        const std::string error = c.damage == Damage::Directory ? path + " is a folder, not a level.dat file"
                                                                 : "Cannot open " + path + ": " + reason;
        calls.push_back({"read_level_dat", {{"path", path}}, [error](const json& r) {
                             EXPECT_EQ(r, json({{"ok", false}, {"error", error}}));
                         }});
    } else {
        const fs::path world = dir / "bedrock";
        copy_tree(kFixtures / "bedrock" / "1.18.0-default", world);
        const std::string path = (world / "level.dat").string();
        if (c.target == Target::BedrockLevelDat) {
            fs::remove(world / "level.dat");
            qm::test::make_damaged(world / "level.dat", c.damage, 8u << 20);
            // Bedrock's reader words its failure differently from Java's; a folder is still named
            // as such first.
            const std::string error = c.damage == Damage::Directory ? path + " is a folder, not a level.dat file"
                                                                     : "Cannot read level.dat: " + reason;
            calls.push_back({"read_level_dat", {{"path", path}}, [error](const json& r) {
                                 EXPECT_EQ(r, json({{"ok", false}, {"error", error}}));
                             }});
        } else {
            // A damaged database file: the database does not open, and the world's commands say so.
            fs::remove(world / "db" / "CURRENT");
            qm::test::make_damaged(world / "db" / "CURRENT", c.damage, 8u << 20);
            const auto open_failed = [](const json& r) {
                ASSERT_EQ(r.value("ok", true), false) << r.dump();
                // rfind at position 0 checks only the prefix, so the database's own wording after
                // it may vary.
                EXPECT_EQ(r["error"].get<std::string>().rfind("LevelDB open failed: ", 0), 0u) << r.dump();
            };
            calls.push_back({"read_level_dat", {{"path", path}}, open_failed});
            calls.push_back({"list_regions",
                             {{"worldDir", world.string()}, {"edition", "bedrock"}, {"dimension", "overworld"}},
                             open_failed});
        }
    }

    // A region of bombs costs a few full inflates per request, seconds on a busy machine; the
    // bound is far below what reading every chunk of it took.
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        // The damaged call runs on its own thread so the other commands can be tried while it is
        // under way. It must be ready within 45 s, well below the 120 given to invoke.
        auto answer = std::async(std::launch::async, [&] { return program_->invoke(call.name, call.args, 120); });
        expect_others_answer();
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(45)), std::future_status::ready) << "no answer in 45 s";
        call.check(answer.get());
    }
    // Checked once more after every damaged call has answered.
    expect_others_answer();
}

// The last argument names each instance after its case, such as RegionPipe, in test names and
// filters.
INSTANTIATE_TEST_SUITE_P(
    Files, HostileProgram,
    ::testing::Values(DamageCase{"RegionPipe", Target::JavaRegion, Damage::Pipe},
                      DamageCase{"RegionLinkToDevZero", Target::JavaRegion, Damage::DevZero},
                      DamageCase{"RegionDirectory", Target::JavaRegion, Damage::Directory},
                      DamageCase{"RegionLinkLoop", Target::JavaRegion, Damage::LinkLoop},
                      DamageCase{"RegionOfInflateBombs", Target::JavaRegion, Damage::Pipe, true},
                      DamageCase{"RegionOfValueCapChunks", Target::JavaRegion, Damage::Pipe, false, true},
                      DamageCase{"JavaLevelDatPipe", Target::JavaLevelDat, Damage::Pipe},
                      DamageCase{"JavaLevelDatLinkToDevZero", Target::JavaLevelDat, Damage::DevZero},
                      DamageCase{"JavaLevelDatDirectory", Target::JavaLevelDat, Damage::Directory},
                      DamageCase{"JavaLevelDatLinkLoop", Target::JavaLevelDat, Damage::LinkLoop},
                      DamageCase{"JavaLevelDatTooLarge", Target::JavaLevelDat, Damage::TooLarge},
                      DamageCase{"BedrockLevelDatPipe", Target::BedrockLevelDat, Damage::Pipe},
                      DamageCase{"BedrockLevelDatLinkToDevZero", Target::BedrockLevelDat, Damage::DevZero},
                      DamageCase{"BedrockLevelDatDirectory", Target::BedrockLevelDat, Damage::Directory},
                      DamageCase{"BedrockDatabasePipe", Target::BedrockCurrent, Damage::Pipe},
                      DamageCase{"BedrockDatabaseLinkToDevZero", Target::BedrockCurrent, Damage::DevZero}),
    [](const auto& info) { return info.param.name; });

TEST(StopSignal, SigtermEndsTheProgramWhileATornTileWaitsForItsRetry) {
    qm::test::TempDir dir;
    const fs::path world = dir / "java";
    copy_tree(kFixtures / "java" / "1.18.1-default", world);
    // Chunk (1, 0) gets an unknown compression byte, so rendering the zoom-4 tile over it meets
    // the tear, and the program logs its first retry before SIGTERM is sent.
    tear_chunk(world / "region" / "r.0.0.mca", 1, 0);

    ServedProgram program(dir / "cache");
    auto pending = std::async(std::launch::async, [&] {
        return program.invoke("render_tile",
                              {{"worldDir", world.string()}, {"edition", "java"}, {"dimension", "overworld"},
                               {"tileX", 0}, {"tileY", 0}, {"zoom", 4}, {"hideWater", false}, {"caveScanLow", 0},
                               {"caveScanHigh", 0}},
                              30);
    });
    ASSERT_TRUE(program.wait_for_error_text("retry 1/3 in 6s", std::chrono::seconds(20))) << program.error_output();

    std::chrono::milliseconds took{0};
    // Waits up to 30 s for the program to end and fills `took`; -1 means it was still running.
    const int status = program.terminate(std::chrono::seconds(30), took);
    ASSERT_NE(status, -1) << "still running 30 s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    // Well before the retry's 6 s, with a margin for a busy machine.
    EXPECT_LT(took, std::chrono::milliseconds(4000));
    // Waits for the pending call to return, whatever it answered.
    pending.wait();
}

// A stop while a map export writes its file removes the hidden temporary file beside the chosen
// path (it grows to hundreds of MB for a large world).
TEST(StopSignal, SigtermDuringAMapExportLeavesNoTemporaryFile) {
    qm::test::TempDir dir;
    const fs::path world = dir / "java";
    copy_tree(kFixtures / "java" / "1.18.1-default", world);
    fs::create_directories(dir / "maps");

    ServedProgram program(dir / "cache");
    auto pending = std::async(std::launch::async, [&] {
        // A quarter block per pixel makes the image large, so its writing lasts long enough to be
        // caught: the folder is polled every 10 ms for a .tmp entry, for up to 60 s.
        return program.invoke("export_world_map",
                              {{"worldDir", world.string()}, {"edition", "java"}, {"dimension", "overworld"},
                               {"outputPath", (dir / "maps" / "map.tiff").string()}, {"hideWater", false},
                               {"blocksPerPixel", 0.25}, {"seedLow", 0}, {"seedHigh", 0}, {"mcVersion", 22},
                               {"worldFlags", 0}},
                              120);
    });
    auto temporary_shows = [&] {
        for (const auto& e : fs::directory_iterator(dir / "maps")) {
            if (e.path().extension() == ".tmp") return true;
        }
        return false;
    };
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (!temporary_shows() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(temporary_shows()) << "no temporary file within 60 s";

    std::chrono::milliseconds took{0};
    const int status = program.terminate(std::chrono::seconds(30), took);
    ASSERT_NE(status, -1) << "still running 30 s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    // The folder must be empty afterwards, holding neither the temporary nor the chosen map.tiff.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir / "maps")) left.push_back(e.path().filename().string());
    // left.front() is evaluated only when the expectation fails, which means only when the vector
    // is not empty.
    EXPECT_TRUE(left.empty()) << left.front();
    pending.wait();
}

}  // namespace
