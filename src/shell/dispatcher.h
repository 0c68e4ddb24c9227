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

#include <string>

#include "shell/args.h"
#include "shell/command.h"

namespace qm {

struct Request {
    std::string command;
    CallArgs args;
    ReplyFn reply;
};

// Returns false when the name is not a command: the request is left untouched and unanswered,
// and the transport answers "Command NAME not found" (see submit_command).
bool dispatch_command(CommandContext& ctx, Request&& request);

std::string command_not_found_text(const std::string& name);

// Dispatches, answering an unknown name with "Command NAME not found".
void submit_command(CommandContext& ctx, Request request);

}  // namespace qm
