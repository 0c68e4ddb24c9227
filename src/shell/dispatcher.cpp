#include "shell/dispatcher.h"

#include <exception>

#include "common/runtime.h"
#include "shell/command_table.h"

namespace qm {

std::string command_not_found_text(const std::string& name) { return "Command " + name + " not found"; }

void submit_command(CommandContext& ctx, Request request) {
    if (!dispatch_command(ctx, std::move(request)) && request.reply) {
        request.reply(Reply::error(command_not_found_text(request.command)));
    }
}

namespace {

std::string failure_text(const std::string& command, const char* what) {
    return "command " + command + " failed: " + what;
}

// Runs a plain body and turns an escaping exception into an error reply.
Reply run_plain(const CommandDef& def, CommandContext& ctx, const BoundArgs& args) {
    try {
        return def.plain(ctx, args);
    } catch (const std::exception& e) {
        return Reply::error(failure_text(std::string(def.name), e.what()));
    } catch (...) {
        return Reply::error(failure_text(std::string(def.name), "unknown error"));
    }
}

Reply not_available(const CommandDef& def) { return Reply::error(std::string(def.name) + " is not available yet"); }

void run_async(const CommandDef& def, CommandContext& ctx, CallArgs args, Responder respond) {
    auto bound = bind_args(def.name, def.args, args);
    if (!bound) return respond(Reply::error(bound.error()));
    if (def.task) {
        try {
            def.task(ctx, std::move(bound.value()), respond);
        } catch (const std::exception& e) {
            respond(Reply::error(failure_text(std::string(def.name), e.what())));
        } catch (...) {
            respond(Reply::error(failure_text(std::string(def.name), "unknown error")));
        }
        return;
    }
    if (!def.plain) return respond(not_available(def));
    ctx.runtime.spawn_blocking([&def, &ctx, args = std::move(bound.value()), respond] {
        respond(run_plain(def, ctx, args));
    });
}

}  // namespace

bool dispatch_command(CommandContext& ctx, Request&& request) {
    const CommandDef* def = find_command(request.command);
    if (!def) return false;
    Responder respond(request.command, std::move(request.reply));

    if (def->mode == Mode::Sync) {
        auto bound = bind_args(def->name, def->args, request.args);
        if (!bound) {
            respond(Reply::error(bound.error()));
        } else if (!def->plain) {
            respond(not_available(*def));
        } else if (def->lane == Lane::Here) {
            respond(run_plain(*def, ctx, bound.value()));
        } else {
            auto work = [def, &ctx, args = std::move(bound.value()), respond] {
                respond(run_plain(*def, ctx, args));
            };
            if (def->lane == Lane::Ordered) {
                ctx.runtime.spawn_ordered(std::move(work));
            } else {
                ctx.runtime.spawn_blocking(std::move(work));
            }
        }
        return true;
    }

    ctx.runtime.spawn([def, &ctx, args = std::move(request.args), respond]() mutable {
        run_async(*def, ctx, std::move(args), respond);
    });
    return true;
}

}  // namespace qm
