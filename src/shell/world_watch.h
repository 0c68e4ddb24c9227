// The world watch: follows the open world's files and reports changes as events.
#pragma once

namespace qm {

// The current world watch (none at start).
struct WatchState {
    bool active = false;
};

}  // namespace qm
