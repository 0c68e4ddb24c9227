// Starts `quillmere --serve` and asks many heavy or large requests at once, the way several tabs
// and scripts do: light calls still answer promptly, and the program's memory stays bounded.
// The figures (time of each light call, peak resident memory) are printed for the record; the
// bounds asserted are generous, for a busy two-core machine.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "../support/heavy_lane.h"
#include "../support/served_program.h"
#include "../support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The served program, with its cache folder below `cache_home`, and the calls of a page's tab and
// of a script that counts its answer.
class ProgramUnderLoad : public qm::test::ServedProgram {
public:
    using ServedProgram::ServedProgram;

    httplib::Headers auth() const { return {{"X-Quillmere-Token", token()}}; }
    httplib::Client client(int timeout_s = 60) const {
        httplib::Client c("127.0.0.1", port());
        c.set_read_timeout(timeout_s, 0);
        return c;
    }
    // A call answered on a client's event stream: accepted at once, holds no connection.
    bool post_for_client(const std::string& name, const std::string& client_id, int call, const json& args) const {
        auto res = client().Post(("/invoke/" + name + "?client=" + client_id + "&call=" + std::to_string(call)).c_str(),
                                 auth(), args.dump(), "application/json");
        return res && res->status == 202;
    }
    // A waiting call whose answer is counted, not kept: its status, length and first bytes.
    struct Counted {
        int status = -1;
        size_t bytes = 0;
        std::string head;
    };
    Counted invoke_counted(const std::string& name, const json& args) const {
        httplib::Client c = client(600);
        httplib::Request req;
        req.method = "POST";
        req.path = "/invoke/" + name;
        req.headers = auth();
        req.body = args.dump();
        req.set_header("Content-Type", "application/json");
        Counted out;
        req.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) {
            if (out.head.size() < 64) out.head.append(data, std::min<size_t>(length, 64 - out.head.size()));
            out.bytes += length;
            return true;
        };
        auto res = c.send(req);
        if (res) out.status = res->status;
        return out;
    }
};

json search_of(int32_t bx1, int32_t bz1) {
    return {{"seedLow", 77}, {"seedHigh", 0}, {"mcVersion", 22}, {"dimension", "overworld"}, {"worldFlags", 0},
            {"bx0", 0},      {"bz0", 0},      {"bx1", bx1},      {"bz1", bz1},               {"enabled", {"village"}}};
}

TEST(RequestsUnderLoad, LightCallsAnswerPromptlyWhileManyCappedSearchesRun) {
    qm::test::TempDir cache;
    ProgramUnderLoad program(cache.path());
    // 34 searches at the cap of 512 x 512 regions, each of its own client and request id.
    constexpr int kHeavy = 34;
    const int32_t edge = 509 * 512;
    for (int i = 0; i < kHeavy; i++) {
        json args = search_of(edge, edge);
        args["reqId"] = 1000 + i;
        ASSERT_TRUE(program.post_for_client("zadidiva_find_all_structures", "heavy" + std::to_string(i), 1, args));
    }
    ASSERT_TRUE(qm::test::wait_for_structure_files(cache.path(), 77, 1, std::chrono::seconds(60)))
        << "the searches are not under way";
    struct Light {
        const char* name;
        json args;
    };
    const Light lights[] = {
        {"list_saves_worlds", json::object()},
        {"get_slime_chunks", {{"seedLow", 1}, {"seedHigh", 0}, {"cx0", 0}, {"cz0", 0}, {"cx1", 3}, {"cz1", 3}}},
        {"zadidiva_find_all_structures", search_of(600, 600)},
        {"is_slime_chunk", {{"seedLow", 0}, {"seedHigh", 0}, {"cx", -2}, {"cz", 0}}},
        {"zadidiva_cancel_request", {{"reqId", 999999}}},
    };
    for (int round = 0; round < 2; round++) {
        for (const Light& l : lights) {
            const auto start = Clock::now();
            const json r = program.invoke(l.name, l.args, 30);
            const double took = std::chrono::duration<double>(Clock::now() - start).count();
            std::printf("%s under %d capped searches: %.3f s\n", l.name, kHeavy, took);
            EXPECT_EQ(r.value("ok", false), true) << l.name << ": " << r.dump().substr(0, 200);
            EXPECT_LT(took, 10.0) << l.name;
        }
    }
    // Cancelled, running and waiting searches end soon; each wrote at most its share of files.
    for (int i = 0; i < kHeavy; i++)
        program.post_for_client("zadidiva_cancel_request", "heavy" + std::to_string(i), 2, {{"reqId", 1000 + i}});
    // Not cancelled, they would take hours: the test's own searches then never get their places.
    EXPECT_TRUE(qm::test::wait_until_heavy_work_ended({program.port(), program.token(), program.cache_home()},
                                                      std::chrono::seconds(120)))
        << "the searches went on after their cancels";
    const size_t files = qm::test::structure_files(cache.path(), 77);
    std::printf("structure cache files after %d cancelled capped searches: %zu\n", kHeavy, files);
    EXPECT_LE(files, size_t(kHeavy) * 2048 + 64);
}

TEST(RequestsUnderLoad, LargeAnswersAskedAtOnceStayWithinTheMemoryBound) {
    qm::test::TempDir cache;
    ProgramUnderLoad program(cache.path());
    // The biome grids come from a 1.17 generator: its answers are about as large as a newer one's
    // (10.4 MB against 11.3 MB) for a fiftieth of the computing, and only the memory the answers
    // hold matters here.
    const json slot = program.invoke(
        "zadidiva_setup_generator", {{"seedLow", 5}, {"seedHigh", 0}, {"mcVersion", 21}, {"dimension", 0}, {"flags", 0}});
    ASSERT_EQ(slot.value("ok", false), true) << slot.dump();
    const long start_mib = program.status_kib("VmHWM") / 1024;
    struct Batch {
        const char* what;
        const char* command;
        json args;
        int count;
    };
    const Batch batches[] = {
        {"8 slime grids of 4096 x 4096 chunks", "get_slime_chunks",
         {{"seedLow", 1}, {"seedHigh", 0}, {"cx0", -2048}, {"cz0", -2048}, {"cx1", 2047}, {"cz1", 2047}}, 8},
        // A quarter of the largest grid's cells at 64 blocks a cell: the largest takes minutes.
        {"3 biome grids of 2048 x 2048 at scale 64", "zadidiva_get_biomes",
         {{"slot", slot["value"]}, {"seedLow", 5}, {"seedHigh", 0}, {"dimension", 0}, {"worldFlags", 0},
          {"mcVersion", 21}, {"x", -1024}, {"z", -1024}, {"width", 2048}, {"height", 2048}, {"scale", 64}}, 3},
    };
    for (const Batch& b : batches) {
        std::vector<ProgramUnderLoad::Counted> answers(size_t(b.count));
        std::vector<std::thread> callers;
        const auto start = Clock::now();
        for (int i = 0; i < b.count; i++)
            callers.emplace_back([&, i] { answers[size_t(i)] = program.invoke_counted(b.command, b.args); });
        for (auto& t : callers) t.join();
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        int answered = 0, busy = 0;
        for (const auto& a : answers) {
            // A whole answer, or the transport's "try again" while it holds the others' answers.
            if (a.status == 200 && a.head.rfind("{\"ok\":true,\"value\":", 0) == 0) answered++;
            else if (a.status == 503) busy++;
            // Refused before it was built: its answer would not have found room beside the others.
            else if (a.status == 200 && a.head.rfind("{\"ok\":false,\"error\":\"The answer of up to", 0) == 0) busy++;
            else ADD_FAILURE() << b.what << ": status " << a.status << ", " << a.head;
        }
        const long peak_mib = program.status_kib("VmHWM") / 1024;
        std::printf("%s at once: %d answered (%zu bytes each), %d told to try again, %.1f s, peak %ld MiB "
                    "(%ld MiB at start)\n",
                    b.what, answered, answers[0].bytes, busy, took, peak_mib, start_mib);
        EXPECT_GE(answered, 1) << b.what;
        EXPECT_LT(peak_mib, 1536) << b.what;
    }
}

}  // namespace
