#include "seedmap/cancel_requests.h"

#include <mutex>
#include <set>

namespace qm {

namespace {

struct CancelledRequests {
    std::mutex mutex;
    std::set<uint64_t> ids;
};

CancelledRequests& cancelled() {
    static CancelledRequests set;
    return set;
}

}  // namespace

void cancel_request(uint64_t id) {
    if (id == 0) return;
    auto& c = cancelled();
    std::lock_guard lock(c.mutex);
    c.ids.insert(id);
}

bool take_cancelled_request(uint64_t id) {
    if (id == 0) return false;
    auto& c = cancelled();
    std::lock_guard lock(c.mutex);
    return c.ids.erase(id) > 0;
}

}  // namespace qm
