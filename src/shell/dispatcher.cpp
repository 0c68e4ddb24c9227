/*
 * Routes each request by its command's table row. An unknown name returns false for the transport
 * to answer. A synchronous command binds at once and runs either on the dispatching thread or on a
 * runtime lane, while an asynchronous one is bound and run inside a spawned task. Every plain body
 * runs through run_plain, and task bodies run inside a try block, so that an escaping exception
 * becomes an error reply. Costed plain bodies go through placed_by_cost before any lane, and
 * deferred work is wrapped by unless_abandoned.
 */
#include "shell/dispatcher.h"

#include <exception>
#include <functional>
#include <memory>

#include "common/runtime.h"
#include "shell/command_table.h"

namespace qm {

std::string command_not_found_text(const std::string& name) { return "Command " + name + " not found"; }

void submit_command(CommandContext& ctx, Request request) {
    // dispatch_command moves nothing out of the request before finding the command. On false,
    // request.command and request.reply are therefore still intact for this reply.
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

std::string over_budget_text(const CommandDef& def, uint64_t bytes, uint64_t budget) {
    // The size is rounded up and the budget down, so 1 MiB plus one byte shows as 2 MiB.
    return std::string(def.name) + " would hold about " + std::to_string((bytes + (1u << 20) - 1) >> 20) +
           " MiB while it builds its answer, more than the " + std::to_string(budget >> 20) +
           " MiB that all answers being built may hold together; ask for a smaller area";
}

// Gives a request of a costed command its place before any work: refused (it can never be
// answered or held), or queued in the heavy lane. False leaves a light request to its caller.
bool placed_by_cost(const CommandDef& def, CommandContext& ctx, const BoundArgs& args, const Responder& respond,
                    const std::string& turn, std::function<void()> work) {
    if (!def.cost && !def.state_cost) return false;
    WorkCost cost;
    try {
        // state_cost wins when both are set. Only std::exception is caught here; anything else
        // escapes to the caller.
        cost = def.state_cost ? def.state_cost(ctx, args) : def.cost(args);
    } catch (const std::exception& e) {
        respond(Reply::error(failure_text(std::string(def.name), e.what())));
        return true;
    }
    if (cost.refused) {
        respond(Reply::error(std::move(*cost.refused)));
        return true;
    }
    // A light request goes back to its caller's ordinary lane, never behind heavy ones.
    if (cost.bytes < kHeavyWorkBytes) return false;
    HeavyTicket ticket = heavy_ticket(def, args, cost, respond);
    ticket.client = turn;  // the turn it waits in, not the name it gave
    // A false return means the work was never queued and will not run, so this error is its only
    // answer.
    if (!ctx.runtime.spawn_heavy(std::move(ticket), std::move(work))) {
        respond(Reply::error(over_budget_text(def, cost.bytes, ctx.runtime.answer_budget())));
    }
    return true;
}

Reply not_available(const CommandDef& def) { return Reply::error(std::string(def.name) + " is not available yet"); }

bool abandoned(const AbandonedFlag& flag) { return flag && flag->load(); }

// Work that waits for a thread: it does not begin once its caller left.
std::function<void()> unless_abandoned(AbandonedFlag flag, Responder respond, std::function<void()> work) {
    // With no flag nobody can leave, so the work is returned unwrapped.
    if (!flag) return work;
    return [flag = std::move(flag), respond = std::move(respond), work = std::move(work)] {
        // The flag is checked when the work starts on its thread, not when it was queued.
        if (abandoned(flag)) return respond(Reply::error(kAbandonedText));
        work();
    };
}

void run_async(const CommandDef& def, CommandContext& ctx, Result<BoundArgs> bound, Responder respond,
               const AbandonedFlag& flag, const std::string& turn) {
    if (abandoned(flag)) return respond(Reply::error(kAbandonedText));
    if (!bound) return respond(Reply::error(bound.error()));
    // A task answers through the responder itself. Only exceptions thrown before it returns are
    // turned into replies here.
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
    // Shared so that copies of the work closure, which is passed by value into placed_by_cost,
    // share one bound argument set instead of copying it.
    auto args_ptr = std::make_shared<const BoundArgs>(std::move(bound.value()));
    std::function<void()> work =
        unless_abandoned(flag, respond, [&def, &ctx, args_ptr, respond] { respond(run_plain(def, ctx, *args_ptr)); });
    if (!placed_by_cost(def, ctx, *args_ptr, respond, turn, work)) ctx.runtime.spawn_blocking(std::move(work));
}

}  // namespace

void bind_request(Request& request) {
    const CommandDef* def = find_command(request.command);
    // Already bound requests and unknown names are left untouched.
    if (!def || request.bound) return;
    request.bound.emplace(bind_args(def->name, def->args, request.args));
    // Drops the argument tree here, so the event loop never frees it.
    request.args = CallArgs{};
}

bool dispatch_command(CommandContext& ctx, Request&& request) {
    const CommandDef* def = find_command(request.command);
    if (!def) return false;
    // The reply is moved into the Responder, so request.reply is empty from here on and every
    // answer goes through respond.
    Responder respond(request.command, std::move(request.reply));

    if (def->mode == Mode::Sync) {
        if (!request.bound) bind_request(request);
        auto& bound = *request.bound;
        if (!bound) {
            respond(Reply::error(bound.error()));
        } else if (!def->plain) {
            respond(not_available(*def));
        } else if (def->lane == Lane::Here) {
            respond(run_plain(*def, ctx, bound.value()));
        } else {
            auto args_ptr = std::make_shared<const BoundArgs>(std::move(bound.value()));
            std::function<void()> work = unless_abandoned(
                request.abandoned, respond, [def, &ctx, args_ptr, respond] { respond(run_plain(*def, ctx, *args_ptr)); });
            if (placed_by_cost(*def, ctx, *args_ptr, respond, request.turn, work)) {
                // refused, or waiting for its place in the heavy lane
            } else if (def->lane == Lane::Ordered) {
                ctx.runtime.spawn_ordered(std::move(work));
            } else {
                ctx.runtime.spawn_blocking(std::move(work));
            }
        }
        return true;
    }

    // A pre-bound result is moved into the task. Otherwise the raw arguments are moved in and
    // bound inside the task, off the dispatching thread.
    if (request.bound) {
        ctx.runtime.spawn([def, &ctx, bound = std::move(*request.bound), respond, flag = request.abandoned,
                           turn = std::move(request.turn)]() mutable {
            run_async(*def, ctx, std::move(bound), respond, flag, turn);
        });
    } else {
        ctx.runtime.spawn([def, &ctx, args = std::move(request.args), respond, flag = request.abandoned,
                           turn = std::move(request.turn)]() mutable {
            run_async(*def, ctx, bind_args(def->name, def->args, args), respond, flag, turn);
        });
    }
    return true;
}

}  // namespace qm
