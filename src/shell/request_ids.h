// Request ids of the loopback transport's clients: the calls of each client still at work, the id
// under which each one's world-generation work runs, and the shared cancel slot it works under.
// A request id (`reqId`) belongs to the client that sent it: a call that names one runs under an
// id of the transport's own (ids of different clients never meet), zadidiva_cancel_request
// cancels every running request of its own client with that id and nothing else, and the cancels
// of the shared slots (cancel_find_cmd, cancel_export, cancel_static_export) act only while the
// work they would stop is the client's own.
// Thread-safety: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "shell/dispatcher.h"

namespace qm {

// The ids under which the served clients' world-generation requests run. Each request gets an
// id of its own, so the ids clients choose never meet; the window's ids stay far below.
inline constexpr uint64_t kFirstOwnRequestId = uint64_t{1} << 48;

class RequestIds {
public:
    // `submit` hands a request (a slot's cancel) to the event-loop thread.
    explicit RequestIds(std::function<void(Request)> submit) : submit_(std::move(submit)) {}

    // The slot of a command that works under one (or that cancels one), or -1.
    static int slot_of_command(const std::string& command, bool cancels);

    // Records a call of `client` before it is submitted; its key (0: nothing to track). A request
    // id it names is replaced by an id of its own, and a command that takes an optional request
    // id is given one of its own when the call names none, so that its work can be cancelled as
    // well. A cancel by request id cancels every running request of the same client with that id,
    // and reaches nothing else (it is passed on naming no request). `abandoned` is set when the
    // call's work is cancelled (cancel_calls).
    uint64_t begin_call(const std::string& client, const std::string& command, CallArgs& args,
                        AbandonedFlag abandoned);
    void end_call(uint64_t key);

    // Whether the running work under `slot` is the client's own.
    bool owns_slot(const std::string& client, int slot);

    // Cancels the running work of `client` as its own cancels would: all of it, or only call
    // `only`. Its work that has not begun never begins; work under a request id stops as the
    // command's cancel would stop it; work under a slot is cancelled only while the slot is its own.
    void cancel_calls(const std::string& client, uint64_t only);

private:
    // A call of a served client still at work, by call key (keys increase in submission order).
    struct RunningCall {
        std::string client;
        uint64_t named_id = 0;  // the request id the client gave it (0: none)
        uint64_t own_id = 0;    // the id its work runs under
        int slot = -1;          // the cancel slot it works under
        AbandonedFlag abandoned;
    };

    static std::optional<uint64_t> named_request_id(const CallArgs& args);
    uint64_t slot_owner(int slot) const;

    std::function<void(Request)> submit_;
    std::mutex mutex_;  // running_ and its counters
    std::map<uint64_t, RunningCall> running_;
    uint64_t next_call_key_ = 1;
    uint64_t next_own_id_ = kFirstOwnRequestId;
};

}  // namespace qm
