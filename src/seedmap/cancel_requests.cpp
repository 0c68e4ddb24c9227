/*
 * Backs the cancel functions with process-wide state: cancels waiting to be taken, and recently
 * ended ids whose late cancels are refused. One mutex guards both sets and the queue. Every
 * function passes over id 0.
 */
#include "seedmap/cancel_requests.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <set>

namespace qm {

namespace {

// Once more ids than this have ended, the oldest is forgotten, and a late cancel of it is stored
// again.
constexpr std::size_t kRememberedEnds = 4096;

struct Requests {
    std::mutex mutex;
    std::set<uint64_t> cancelled;
    std::set<uint64_t> ended;        // ids whose request ended lately
    std::deque<uint64_t> end_order;  // the same, oldest first (may name ids begun again since)
};

Requests& requests() {
    static Requests r;
    return r;
}

}  // namespace

void cancel_request(uint64_t id) {
    if (id == 0) return;
    auto& r = requests();
    std::lock_guard lock(r.mutex);
    if (r.ended.count(id) == 0) r.cancelled.insert(id);
}

bool take_cancelled_request(uint64_t id) {
    if (id == 0) return false;
    auto& r = requests();
    std::lock_guard lock(r.mutex);
    return r.cancelled.erase(id) > 0;
}

bool request_cancelled(uint64_t id) {
    if (id == 0) return false;
    auto& r = requests();
    std::lock_guard lock(r.mutex);
    return r.cancelled.count(id) > 0;
}

bool begin_request(uint64_t id) {
    if (id == 0) return false;
    auto& r = requests();
    std::lock_guard lock(r.mutex);
    // A new start forgets the earlier end, so cancels of a rerun id count again.
    r.ended.erase(id);
    return r.cancelled.erase(id) > 0;
}

void end_request(uint64_t id) {
    if (id == 0) return;
    auto& r = requests();
    std::lock_guard lock(r.mutex);
    r.cancelled.erase(id);
    // insert reports false for an id already remembered, so repeated ends add no duplicate to
    // end_order.
    if (r.ended.insert(id).second) r.end_order.push_back(id);
    while (r.end_order.size() > kRememberedEnds) {
        r.ended.erase(r.end_order.front());
        r.end_order.pop_front();
    }
}

}  // namespace qm
