// Cancelled world-generation requests: the page cancels a request by its id; the request's job
// looks its id up before it computes (and answers empty when it was cancelled) and after.
#pragma once

#include <cstdint>

namespace qm {

// Records `id` as cancelled; id 0 (a request without an id) is never stored.
void cancel_request(uint64_t id);

// Removes `id` from the set and tells whether it was there; id 0 is never found.
bool take_cancelled_request(uint64_t id);

}  // namespace qm
