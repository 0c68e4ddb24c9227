// Cancelled world-generation requests: the page cancels a request by its id; the request's job
// looks its id up before it computes (and answers empty when it was cancelled) and between steps.
// A cancel may come before its request's work begins (the request waits in a queue), while it
// runs, or after it ended (the page had not seen the answer yet). The last kind is ignored: a
// page loaded again counts its ids from the start, and a cancel kept from before would otherwise
// void its request of the same id.
// Ids are one namespace for the whole process: a transport with several clients gives each of its
// clients' requests an id of its own, so that one client's cancel never names another's request.
// Thread-safety: every function may be called from any thread.
#pragma once

#include <cstdint>

namespace qm {

// Records `id` as cancelled, unless a request of that id ended lately; id 0 (a request without an
// id) is never stored.
void cancel_request(uint64_t id);

// Removes `id` from the set and tells whether it was there; id 0 is never found.
bool take_cancelled_request(uint64_t id);

// Whether `id` is cancelled, leaving the set as it is (a queue's look before the work begins).
bool request_cancelled(uint64_t id);

// The work of request `id` begins: whether it was cancelled before (the cancel is taken).
bool begin_request(uint64_t id);

// The request ends: a cancel that came too late is dropped, and cancels of `id` are ignored from
// now on until a request of that id begins again (the last 4,096 ended ids are remembered).
void end_request(uint64_t id);

// begin_request and end_request for one scope.
class RequestScope {
public:
    explicit RequestScope(uint64_t id) : id_(id), cancelled_before_start_(begin_request(id)) {}
    ~RequestScope() { end_request(id_); }
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

    bool cancelled_before_start() const { return cancelled_before_start_; }

private:
    uint64_t id_;
    bool cancelled_before_start_;
};

}  // namespace qm
