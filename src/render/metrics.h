// Render metrics: a fixed record of counters, timings and memory figures. Nothing counts
// into it; every value is zero and the reset has nothing to reset.
// Safe to call from any thread.
#pragma once

#include "common/json.h"

namespace qm {

Json mca_metrics();

}  // namespace qm
