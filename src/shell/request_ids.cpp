/*
 * Tracks the calls of each loopback client that are still at work, so that request ids and cancels
 * stay within the client that sent them. begin_call records a call under a rising key and rewrites
 * any `reqId` to an id of the transport's own, and end_call forgets it. The shared cancel slots
 * are resolved through kSlotCommands, whose row index is the slot number. cancel_calls marks a
 * client's calls abandoned, cancels their own ids and, outside the lock, submits a slot's cancel
 * command while that slot's newest call is the client's.
 */
#include "shell/request_ids.h"

#include <cstdint>
#include <iterator>
#include <vector>

#include "seedmap/cancel_requests.h"
#include "shell/command_table.h"

namespace qm {

namespace {

constexpr const char* kCancelRequestCommand = "zadidiva_cancel_request";

// Commands whose work runs under a shared cancel slot, and the command that cancels it.
struct SlotCommands {
    const char* work;
    const char* cancel;
};
// Row i is slot i: slot_of_command returns these indices and cancel_calls indexes this table with
// them.
constexpr SlotCommands kSlotCommands[] = {
    {"find_items_cmd", "cancel_find_cmd"},
    {"export_world_map", "cancel_export"},
    {"export_static_site", "cancel_static_export"},
};

// Whether a command takes an optional request id.
bool takes_optional_request_id(const std::string& command) {
    const CommandDef* def = find_command(command);
    if (def == nullptr) return false;
    // Only a `reqId` argument declared as an optional 64-bit integer counts; the first such key
    // decides.
    for (const ArgSpec& spec : def->args) {
        if (spec.key == "reqId") return spec.kind == ArgKind::OptI64;
    }
    return false;
}

}  // namespace

int RequestIds::slot_of_command(const std::string& command, bool cancels) {
    for (size_t i = 0; i < std::size(kSlotCommands); ++i) {
        if (command == (cancels ? kSlotCommands[i].cancel : kSlotCommands[i].work)) return static_cast<int>(i);
    }
    return -1;
}

// The request id a call names, when it is one this server maps: a positive integer.
std::optional<uint64_t> RequestIds::named_request_id(const CallArgs& args) {
    if (!args.json.is_object()) return std::nullopt;
    auto it = args.json.find("reqId");
    if (it == args.json.end() || !it->is_number_unsigned()) return std::nullopt;
    const uint64_t id = it->get<uint64_t>();
    // Zero and values above INT64_MAX are not mapped, so the call keeps them as sent.
    if (id == 0 || id > uint64_t(INT64_MAX)) return std::nullopt;
    return id;
}

uint64_t RequestIds::begin_call(const std::string& client, const std::string& command, CallArgs& args,
                                AbandonedFlag abandoned) {
    const auto named = named_request_id(args);
    // A call that sets `reqId` to something other than a positive integer is left alone; only an
    // absent key gets an own id.
    const bool unnamed_optional = !named && args.json.is_object() && !args.json.contains("reqId") &&
                                  takes_optional_request_id(command);
    std::lock_guard lock(mutex_);
    // A cancel by request id is never tracked (key 0). It reaches only calls of the same client
    // with that named id, and is then passed on with `reqId` 0.
    if (command == kCancelRequestCommand) {
        if (named) {
            for (const auto& [key, call] : running_) {
                if (call.client == client && call.named_id == *named) cancel_request(call.own_id);
            }
            args.json["reqId"] = 0;
        }
        return 0;
    }
    const int slot = slot_of_command(command, false);
    RunningCall call{client, named.value_or(0), 0, slot, std::move(abandoned)};
    if (named || unnamed_optional) {
        // Example: two clients both sending reqId 7 get kFirstOwnRequestId and kFirstOwnRequestId
        // + 1, so one client's cancel of 7 never reaches the other's work.
        call.own_id = next_own_id_++;
        args.json["reqId"] = call.own_id;
    }
    const uint64_t key = next_call_key_++;
    running_.emplace(key, std::move(call));
    return key;
}

void RequestIds::end_call(uint64_t key) {
    if (key == 0) return;
    std::lock_guard lock(mutex_);
    running_.erase(key);
}

// The running call that owns a slot: the one submitted last (a search installs its own flag
// and an export that finds the slot busy ends at once). 0 when none runs.
uint64_t RequestIds::slot_owner(int slot) const {
    // The caller must hold mutex_. Keys rise with submission, so walking from the back finds the
    // newest call under the slot.
    for (auto it = running_.rbegin(); it != running_.rend(); ++it) {
        if (it->second.slot == slot) return it->first;
    }
    return 0;
}

bool RequestIds::owns_slot(const std::string& client, int slot) {
    std::lock_guard lock(mutex_);
    const uint64_t owner = slot_owner(slot);
    return owner != 0 && running_.at(owner).client == client;
}

void RequestIds::cancel_calls(const std::string& client, uint64_t only) {
    std::vector<int> slots;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, call] : running_) {
            if (call.client != client || (only != 0 && key != only)) continue;
            if (call.abandoned) call.abandoned->store(true);
            if (call.own_id != 0) cancel_request(call.own_id);
            // A slot is cancelled only when this call is the slot's newest, so an older call of
            // the client cannot stop another client's later work.
            if (call.slot >= 0 && slot_owner(call.slot) == key) slots.push_back(call.slot);
        }
    }
    // The slot's index comes from slot_of_command, so it is always valid here. The reply of the
    // cancel is dropped.
    for (int slot : slots) {
        Request cancel;
        cancel.command = kSlotCommands[slot].cancel;
        cancel.args.json = Json::object();
        cancel.reply = [](Reply) {};
        submit_(std::move(cancel));
    }
}

}  // namespace qm
