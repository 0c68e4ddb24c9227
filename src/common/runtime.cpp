#include "common/runtime.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

namespace qm {

struct Runtime::HeavyLane {
    unsigned lanes;
    uint64_t budget;
    std::mutex mutex;
    struct Waiting {
        HeavyTicket ticket;
        std::function<void()> task;
        // When its answer first found no room, at its turn.
        std::optional<std::chrono::steady_clock::time_point> no_room_since;
    };
    std::map<std::string, std::deque<Waiting>> queues;  // by client, each in order of arrival
    std::deque<std::string> turns;                      // clients with requests waiting; front goes next
    std::string last_served;
    size_t waiting = 0;
    unsigned running = 0;
    uint64_t held = 0;
    uint64_t answers_held = 0;  // answer bytes of the requests running
    bool stopping = false;

    std::mutex room_mutex;
    std::function<uint64_t()> room;
    uint64_t room_whole = UINT64_MAX;
    std::chrono::milliseconds room_wait = kAnswerRoomWait;

    // Looks at the lane again while its head waits for room for its answer (under `mutex`).
    std::unique_ptr<asio::steady_timer> room_look;
    bool room_look_armed = false;
};

namespace {

constexpr auto kRoomLook = std::chrono::milliseconds(50);

std::string mib_text(uint64_t bytes) { return std::to_string((bytes + (uint64_t{1} << 20) - 1) >> 20); }

std::string no_room_text(uint64_t answer, uint64_t free, uint64_t running) {
    return "The answer of up to " + mib_text(answer) + " MiB would find no room: answers not yet read by their " +
           "clients leave " + mib_text(free > running ? free - running : 0) +
           " MiB for the answers being built; try again once they are read";
}

}  // namespace

Runtime::Runtime(unsigned workers, unsigned blocking, unsigned heavy_lanes, uint64_t answer_budget)
    : workers_(workers),
      blocking_(blocking),
      ordered_(asio::make_strand(blocking_.get_executor())),
      heavy_(std::make_unique<HeavyLane>()) {
    // The pool keeps at least two threads beyond the heavy lanes for everything else.
    heavy_->lanes = std::clamp(heavy_lanes, 1u, blocking > 2 ? blocking - 2 : 1u);
    heavy_->budget = answer_budget;
    heavy_->room_look = std::make_unique<asio::steady_timer>(workers_.get_executor());
}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(std::function<void()> task) { asio::post(workers_, std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> task) { asio::post(blocking_, std::move(task)); }

void Runtime::spawn_ordered(std::function<void()> task) { asio::post(ordered_, std::move(task)); }

bool Runtime::spawn_heavy(uint64_t bytes, std::function<void()> task) {
    HeavyTicket ticket;
    ticket.bytes = bytes;
    return spawn_heavy(std::move(ticket), std::move(task));
}

bool Runtime::spawn_heavy(HeavyTicket ticket, std::function<void()> task) {
    HeavyLane::Waiting dropped;  // released outside the lock
    {
        std::lock_guard lock(heavy_->mutex);
        HeavyLane& h = *heavy_;
        if (ticket.bytes > h.budget) return false;
        if (h.stopping) {
            dropped.task = std::move(task);
        } else {
            const std::string client = ticket.client;
            auto& queue = h.queues[client];
            if (queue.empty()) {
                // A client that comes (back) takes its turn before the one served last, so that
                // one client's pile keeps no other waiting for more than one of its requests.
                if (!h.turns.empty() && h.turns.back() == h.last_served) {
                    h.turns.insert(h.turns.end() - 1, client);
                } else {
                    h.turns.push_back(client);
                }
            }
            queue.push_back({std::move(ticket), std::move(task)});
            h.waiting++;
        }
    }
    admit_heavy();
    return true;
}

void Runtime::set_answer_room(std::function<uint64_t()> free_bytes, uint64_t whole, std::chrono::milliseconds wait) {
    std::lock_guard lock(heavy_->room_mutex);
    heavy_->room = std::move(free_bytes);
    heavy_->room_whole = whole;
    heavy_->room_wait = wait;
}

void Runtime::admit_heavy() {
    // The room left for answers, read before the lane's lock: its owner takes locks of its own.
    std::optional<uint64_t> room_free;
    uint64_t room_whole = UINT64_MAX;
    std::chrono::milliseconds room_wait{0};
    {
        std::lock_guard lock(heavy_->room_mutex);
        if (heavy_->room) room_free = heavy_->room();
        room_whole = heavy_->room_whole;
        room_wait = heavy_->room_wait;
    }
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::pair<HeavyLane::Waiting, std::optional<std::string>>> drops;
    {
        std::lock_guard lock(heavy_->mutex);
        HeavyLane& h = *heavy_;
        if (h.stopping) return;
        while (!h.turns.empty() && h.running < h.lanes) {
            const std::string client = h.turns.front();
            auto queue = h.queues.find(client);
            HeavyLane::Waiting& head = queue->second.front();
            std::optional<std::optional<std::string>> drop;
            if (head.ticket.abandoned && head.ticket.abandoned()) {
                drop.emplace();
            } else if (h.held + head.ticket.bytes > h.budget) {
                break;  // waits for room in the budget; the others wait behind it
            } else if (room_free && head.ticket.answer_bytes > 0 &&
                       h.answers_held + std::min(head.ticket.answer_bytes, room_whole) > *room_free) {
                // Answers not yet read take the room: their readers make it as they read, or the
                // running requests as they end. It waits for that at its turn, within a bound.
                if (!head.no_room_since) head.no_room_since = now;
                if (now - *head.no_room_since < room_wait) {
                    if (!h.room_look_armed) {
                        h.room_look_armed = true;
                        h.room_look->expires_after(kRoomLook);
                        h.room_look->async_wait([this](const std::error_code&) {
                            {
                                std::lock_guard armed(heavy_->mutex);
                                heavy_->room_look_armed = false;
                            }
                            admit_heavy();
                        });
                    }
                    break;
                }
                drop.emplace(no_room_text(std::min(head.ticket.answer_bytes, room_whole), *room_free, h.answers_held));
            }
            HeavyLane::Waiting next = std::move(head);
            queue->second.pop_front();
            h.waiting--;
            h.turns.pop_front();
            if (queue->second.empty()) {
                h.queues.erase(queue);
            } else if (drop) {
                h.turns.push_front(client);  // a dropped request is no turn
            } else {
                h.turns.push_back(client);
            }
            if (drop) {
                drops.emplace_back(std::move(next), std::move(*drop));
                continue;
            }
            h.last_served = client;
            h.running++;
            h.held += next.ticket.bytes;
            h.answers_held += next.ticket.answer_bytes;
            asio::post(blocking_, [this, bytes = next.ticket.bytes, answer = next.ticket.answer_bytes,
                                   task = std::move(next.task)] {
                try {
                    task();
                } catch (...) {
                    // a task answers its own failures; nothing may escape into the pool
                }
                {
                    std::lock_guard done(heavy_->mutex);
                    heavy_->running--;
                    heavy_->held -= bytes;
                    heavy_->answers_held -= answer;
                }
                admit_heavy();
            });
        }
    }
    for (auto& [waiting, refusal] : drops) {
        if (!refusal && waiting.ticket.work_answers_cancel) {
            asio::post(blocking_, [task = std::move(waiting.task)] {
                try {
                    task();
                } catch (...) {
                }
            });
            continue;
        }
        if (!waiting.ticket.dropped) continue;  // the task is released without running
        asio::post(blocking_, [dropped = std::move(waiting.ticket.dropped), refusal = std::move(refusal)] {
            try {
                dropped(refusal);
            } catch (...) {
            }
        });
    }
}

uint64_t Runtime::answer_budget() const { return heavy_->budget; }

Runtime::HeavyLoad Runtime::heavy_load() const {
    std::lock_guard lock(heavy_->mutex);
    return {heavy_->running, heavy_->waiting, heavy_->held, heavy_->queues.size()};
}

asio::thread_pool::executor_type Runtime::worker_executor() { return workers_.get_executor(); }

void Runtime::shutdown() {
    // Heavy work that has not started is dropped (its tasks answer that they ended without one).
    std::map<std::string, std::deque<HeavyLane::Waiting>> dropped;
    {
        std::lock_guard lock(heavy_->mutex);
        heavy_->stopping = true;
        heavy_->room_look->cancel();
        dropped.swap(heavy_->queues);
        heavy_->turns.clear();
        heavy_->waiting = 0;
    }
    dropped.clear();
    workers_.join();
    blocking_.join();
}

std::unique_ptr<Runtime> make_default_runtime() {
    unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    return std::make_unique<Runtime>(std::max(4u, cores), 16u + 2u * cores, std::max(2u, cores / 2));
}

}  // namespace qm
