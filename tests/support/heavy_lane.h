// What the served program does with heavy requests, learnt from what it does rather than from the
// CPU it gets: wide structure searches that hold a place in its heavy lane for minutes and show
// that they run by the cache files they write, and a drain that only gets through once every heavy
// request that came before it has ended.
//
// The program runs at most heavy_places() heavy requests at once: max(2, cores / 2) lanes within
// an answer budget of 768 MiB, of which a search over the widest rectangle holds 256 MiB; the rest
// wait in the order they came. A test that holds every place but one with searches of its own
// and then asks a quick heavy request gets its answer only once nothing else heavy runs.
//
// Thread-safety: the functions may be called from any thread; a LaneHolders belongs to one.
#pragma once

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "never_answered.h"

namespace qm::test {

// How to reach a served program, and the cache folder it was started with (XDG_CACHE_HOME).
struct ServedEndpoint {
    int port = 0;
    std::string token;
    std::filesystem::path cache_home;
};

// The heavy requests the program runs at once, from its own sizing: the process and the program
// it starts see the same cores.
inline int heavy_places() {
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    const unsigned lanes = std::max(2u, cores / 2);
    constexpr unsigned kWideSearchesInBudget = 768 / 256;
    return static_cast<int>(std::min(lanes, kWideSearchesInBudget));
}

// A structure search over about the largest rectangle a search takes (500 × 500 cache regions):
// minutes of work that writes a cache file per region as it goes (its first ones within a second
// or so) and stops between regions when cancelled. `req_id` 0: none.
inline nlohmann::json wide_search(int seed_low, uint64_t req_id = 0) {
    nlohmann::json args = {{"seedLow", seed_low}, {"seedHigh", 0},  {"mcVersion", 35}, {"dimension", "overworld"},
                           {"worldFlags", 0},     {"bx0", 0},       {"bz0", 0},        {"bx1", 500 * 512},
                           {"bz1", 500 * 512},    {"enabled", {"village"}}};
    if (req_id != 0) args["reqId"] = req_id;
    return args;
}

// The structure cache files written for the seed (seedHigh 0) below the program's cache folder.
inline size_t structure_files(const std::filesystem::path& cache_home, int seed_low) {
    char seed[20];
    std::snprintf(seed, sizeof seed, "%016llx", static_cast<unsigned long long>(static_cast<uint32_t>(seed_low)));
    size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(cache_home, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& p = it->path();
        const std::string name = p.filename().string();
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".json.gz") == 0 &&
            p.parent_path().parent_path().filename() == seed &&
            p.parent_path().parent_path().parent_path().filename() == "structures")
            n++;
    }
    return n;
}

// Waits until at least `count` structure cache files of the seed exist (at most `limit`).
inline bool wait_for_structure_files(const std::filesystem::path& cache_home, int seed_low, size_t count,
                                     std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (structure_files(cache_home, seed_low) < count) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A waiting call of `client` ("" : none), answered on a thread of its own: the answer's text, or
// "no answer" when the call failed as such.
inline std::future<std::string> waiting_call(const ServedEndpoint& program, const std::string& command,
                                             const nlohmann::json& args, const std::string& client = "",
                                             int timeout_s = 600) {
    return std::async(std::launch::async, [program, command, body = args.dump(), client, timeout_s] {
        httplib::Headers headers = {{"X-Quillmere-Token", program.token}};
        if (!client.empty()) headers.emplace("X-Quillmere-Client", client);
        httplib::Client c("127.0.0.1", program.port);
        c.set_read_timeout(timeout_s, 0);
        auto res = c.Post(("/invoke/" + command).c_str(), headers, body, "application/json");
        return res ? res->body : std::string("no answer");
    });
}

// A heavy request that answers at once once it has its place: the ore-vein columns of the largest
// area (224 MiB of budget) for a seed that no generator slot holds, answered with [].
inline std::future<std::string> quick_heavy_call(const ServedEndpoint& program) {
    return waiting_call(program, "zadidiva_get_ore_vein_columns",
                        {{"slot", 0}, {"seedLow", 424242}, {"seedHigh", 0}, {"dimension", 0}, {"worldFlags", 0},
                         {"mcVersion", 35}, {"cx0", 0}, {"cz0", 0}, {"cx1", 255}, {"cz1", 255}, {"reqId", 0}});
}
inline constexpr const char* kQuickHeavyAnswer = R"({"ok":true,"value":[]})";

// Wide searches of a client of the test's own that hold places in the heavy lane until they are
// released: each is cancelled by its request id, and its answer ([]) is waited for.
class LaneHolders {
public:
    LaneHolders(const ServedEndpoint& program, int count) : program_(program) {
        static std::atomic<int> next_seed{700000};
        static std::atomic<int> next_client{1};
        client_ = "lane-holders-" + std::to_string(next_client++);
        for (int i = 0; i < count; i++) {
            Holder h{next_seed++, uint64_t(i) + 1, {}};
            h.answer = waiting_call(program_, "zadidiva_find_all_structures", wide_search(h.seed, h.req_id), client_);
            holders_.push_back(std::move(h));
        }
    }
    ~LaneHolders() {
        release();
        // A search that never answers its cancel is stuck: waiting on would hold the test forever.
        for (auto& h : holders_)
            if (h.answer.valid() && h.answer.wait_for(kNeverAnswered) != std::future_status::ready)
                abort_unanswered("a cancelled wide search");
    }
    LaneHolders(const LaneHolders&) = delete;
    LaneHolders& operator=(const LaneHolders&) = delete;

    // Waits until every one of them has written a cache file: all of them hold a place at once
    // (they run for minutes). False when one has not within `limit`.
    bool wait_until_running(std::chrono::milliseconds limit) const {
        const auto give_up = std::chrono::steady_clock::now() + limit;
        for (const Holder& h : holders_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up -
                                                                                      std::chrono::steady_clock::now());
            if (!wait_for_structure_files(program_.cache_home, h.seed, 1, std::max(left, std::chrono::milliseconds(0))))
                return false;
        }
        return true;
    }

    // Cancels them and waits for their answers; whether each answered [] within `limit`. A cancel
    // reaches only a call the program has taken in, so it is sent again while one goes on.
    bool release(std::chrono::seconds limit = std::chrono::seconds(120)) {
        bool all = true;
        const auto give_up = std::chrono::steady_clock::now() + limit;
        for (Holder& h : holders_) {
            if (!h.answer.valid()) continue;
            for (;;) {
                waiting_call(program_, "zadidiva_cancel_request", {{"reqId", h.req_id}}, client_).wait();
                const auto next = std::min(give_up, std::chrono::steady_clock::now() + std::chrono::seconds(5));
                if (h.answer.wait_until(next) == std::future_status::ready) break;
                if (std::chrono::steady_clock::now() >= give_up) break;
            }
            if (h.answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                all = false;
                continue;
            }
            all = h.answer.get() == R"({"ok":true,"value":[]})" && all;
        }
        return all;
    }

private:
    struct Holder {
        int seed;
        uint64_t req_id;
        std::future<std::string> answer;
    };
    ServedEndpoint program_;
    std::string client_;
    std::vector<Holder> holders_;
};

// Waits until every heavy request asked before has ended: heavy_places() wide searches of the
// test's own then all hold a place at once, and nothing else can. They are cancelled before this
// returns. False when that did not happen within `limit`.
inline bool wait_until_heavy_work_ended(const ServedEndpoint& program, std::chrono::milliseconds limit) {
    LaneHolders holders(program, heavy_places());
    const bool drained = holders.wait_until_running(limit);
    const bool released = holders.release();
    return drained && released;
}

}  // namespace qm::test
