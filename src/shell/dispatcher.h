// The command dispatcher: recognises a command name, binds the call's arguments, runs the
// command (a synchronous one binds at once and runs where its table row says, an asynchronous
// one binds and runs as a task) and answers exactly once. A command with a cost (see
// CommandDef::cost) is weighed once bound and before any work: a request that could never be
// answered or held is refused with the cost's text, a heavy one waits for its place in the
// runtime's heavy lane (refused when it is larger than the whole answer budget), and a light
// one runs at once, never behind heavy ones. The dispatching thread itself never
// reads a file, and takes only locks that their holders keep for O(1) work.
// Thread-safety: dispatch runs on the thread that receives the request (the event loop);
// asynchronous bodies run on the runtime's threads and a Responder may be called from any
// thread.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "shell/args.h"
#include "shell/command.h"

namespace qm {

// Set once nobody waits for a request's answer any more (its caller left). Work of the request
// that has not begun never begins: it answers kAbandonedText instead. A transport sets it; the
// dispatcher and the runtime only read it.
using AbandonedFlag = std::shared_ptr<std::atomic<bool>>;

inline constexpr const char* kAbandonedText = "The call was given up before its work began: its caller left";

struct Request {
    std::string command;
    CallArgs args;
    ReplyFn reply;
    // The arguments already bound where the request was received (bind_request); `args` is then
    // empty. Without them the dispatcher binds `args` itself.
    std::optional<Result<BoundArgs>> bound;
    // Who sent the request: the transport's name for its client ("" for one without a name).
    std::string client;
    // Whose turn its heavy work waits in (Runtime's turns are taken between these keys). The
    // transport gives each page with an open event stream a key of its own and every other
    // caller, named or not, the one shared key "": a caller cannot win turns by naming itself anew.
    std::string turn;
    // Null when nobody can leave (the window's own calls).
    AbandonedFlag abandoned;
};

// Binds a request's arguments where it was received, before it is handed to the event loop: the
// request then carries its bound arguments (or its binding error) and no JSON tree, so the event
// loop never binds, copies or frees a large one. A name that is no command is left as it is.
void bind_request(Request& request);

// Returns false when the name is not a command: the request is left untouched and unanswered,
// and the transport answers "Command NAME not found" (see submit_command).
bool dispatch_command(CommandContext& ctx, Request&& request);

std::string command_not_found_text(const std::string& name);

// Dispatches, answering an unknown name with "Command NAME not found".
void submit_command(CommandContext& ctx, Request request);

}  // namespace qm
