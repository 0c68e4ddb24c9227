// The asynchronous runtime: worker threads for command tasks, a blocking pool for long work
// (file reading, decoding, rendering, world generation, exports), and the heavy lane in front
// of that pool for requests whose work or answer grows with their arguments.
//
// The heavy lane keeps such requests from taking the whole pool and the whole memory: at most
// `heavy_lanes` of them run at once, and together they hold at most `answer_budget` bytes (each
// its own estimate of what it holds while it builds its answer). The others wait; one that is
// larger than the whole budget is refused at once. Waiting requests take turns between their
// turn keys (HeavyTicket::client; each key's own in the order they came), so one key's pile
// delays another's request by at most the run of one request. A waiting request whose client has gone (its
// ticket says it was abandoned) is dropped when its turn comes and never starts; one whose
// answer would not fit the room left for answers not yet read (see set_answer_room) waits at its
// turn, the others behind it, until their readers have made room, and is refused when none came
// within the room's wait, before it builds anything. Light work never waits behind heavy work: it goes to
// the pool directly, which always keeps threads beyond the heavy lanes.
// Thread-safety: every member may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

namespace qm {

// Bytes that the answers being built may hold together in the running program: with the
// transports' 128 MiB of answers not yet read, the program stays well under 1.5 GB.
inline constexpr uint64_t kDefaultAnswerBudget = uint64_t{768} << 20;
// How long a heavy request whose answer finds no room beside the answers not yet read waits for
// their readers before it is refused.
inline constexpr std::chrono::milliseconds kAnswerRoomWait{20'000};

// What the heavy lane knows of one request besides its work.
struct HeavyTicket {
    uint64_t bytes = 0;         // budget bytes held while it runs
    uint64_t answer_bytes = 0;  // the longest answer text it may give (0: small or unknown)
    // The turn it waits in: turns are taken between these keys ("" is one key). Callers choose
    // keys that nobody can multiply by naming itself anew (see the transport's dispatcher).
    std::string client;
    // Asked when its turn comes (from any thread, O(1)): true drops the request unstarted.
    std::function<bool()> abandoned;
    // Called (off the lane's lock, on the blocking pool) instead of the work when the request is
    // dropped: with no text when it was abandoned, with the reason when it was refused.
    std::function<void(std::optional<std::string> refusal)> dropped;
    // An abandoned request whose work answers its own cancel at once (it looks at it before any
    // work) runs that work instead, outside the lane and its budget, rather than `dropped`.
    bool work_answers_cancel = false;
};

class Runtime {
public:
    Runtime(unsigned workers, unsigned blocking, unsigned heavy_lanes = 2,
            uint64_t answer_budget = kDefaultAnswerBudget);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs `task` on a worker thread.
    void spawn(std::function<void()> task);
    // Runs `task` on the blocking pool.
    void spawn_blocking(std::function<void()> task);
    // Runs `task` on the blocking pool after every task handed in here before it has ended:
    // one at a time, in the order they came.
    void spawn_ordered(std::function<void()> task);
    // Runs `task` on the blocking pool in the heavy lane, holding `bytes` of the answer budget
    // until it returns; it waits (in order of arrival) while the lanes are taken or the budget
    // has no room. False, with the task dropped, when `bytes` exceed the whole budget.
    bool spawn_heavy(uint64_t bytes, std::function<void()> task);
    // The same for a request with a ticket: its client's turn, its abandonment, its answer's room.
    bool spawn_heavy(HeavyTicket ticket, std::function<void()> task);

    // Where answers wait until their clients read them (a transport): `free_bytes` tells the
    // room it has left now (O(1), callable from any thread, takes no lock of the runtime's).
    // A heavy request starts only when its answer fits what is left after the answers of the
    // heavy requests running; otherwise it waits at its turn (looking again every few tens of
    // milliseconds) and is refused once `wait` has passed without room. Unset: no such check.
    // `whole` is the room when nothing is held: an estimate above it counts as the whole room
    // (an answer past the room is refused by its holder; the estimate alone never refuses it).
    void set_answer_room(std::function<uint64_t()> free_bytes, uint64_t whole,
                         std::chrono::milliseconds wait = kAnswerRoomWait);

    uint64_t answer_budget() const;
    // Heavy tasks running and waiting, and the budget bytes they hold (for tests and logs).
    struct HeavyLoad {
        unsigned running = 0;
        size_t waiting = 0;
        uint64_t bytes = 0;
        size_t clients = 0;  // clients with requests waiting
    };
    HeavyLoad heavy_load() const;

    asio::thread_pool::executor_type worker_executor();

    // Drops heavy work that waits for its place, waits for the rest to finish and joins every
    // thread. Heavy work handed in afterwards is dropped too.
    void shutdown();

private:
    struct HeavyLane;
    void admit_heavy();

    asio::thread_pool workers_;
    asio::thread_pool blocking_;
    asio::strand<asio::thread_pool::executor_type> ordered_;
    std::unique_ptr<HeavyLane> heavy_;
};

// Sizes for the running program: workers follow the core count, the blocking pool is larger
// because its tasks wait on disks and locks, and half the cores (at least 2) run heavy work.
std::unique_ptr<Runtime> make_default_runtime();

}  // namespace qm
