/*
 * Claims the export slot for the caller's client and runs the work on the blocking pool. Any
 * exception becomes an error outcome. The slot is released before the done or error event and the
 * answer go out.
 */
#include "shell/commands/export_run.h"

#include <exception>
#include <optional>
#include <utility>

#include "bedrock/db_cache.h"
#include "common/runtime.h"
#include "shell/events.h"

namespace qm {

void run_export_command(CommandContext& c, ExportCancel& slot, const std::string& client,
                        const ExportCommand& command, ExportWork work, Responder respond) {
    std::optional<CancelToken> token = slot.try_begin(client);
    // A refused start answers the busy text at once and never touches the running export's slot.
    if (!token) return respond(Reply::error(std::string(command.busy)));
    c.runtime.spawn_blocking([&c, &slot, command, work = std::move(work), token = *token, respond]() mutable {
        // A placeholder failure that the work's outcome or a catch below always overwrites.
        Result<Json> outcome = fail("");
        {
            // End's destructor releases the slot when this block closes, whether the work returned
            // or threw, so no event or answer below can see it still held.
            struct End {
                ExportCancel& slot;
                ~End() { slot.end(); }
            } end{slot};
            try {
                outcome = work(token);
            } catch (const BedrockReadFailed& e) {
                outcome = fail(e.what());  // the database changed under the export, in its words
            } catch (const std::exception& e) {
                outcome = fail("command " + std::string(command.name) + " failed: " + e.what());
            }
        }
        if (outcome) {
            c.events.emit(std::string(command.done_event), outcome.value());
            respond(Reply::value(std::move(outcome.value())));
            return;
        }
        // An empty error event means a failed run is only answered.
        if (!command.error_event.empty()) c.events.emit(std::string(command.error_event), Json(outcome.error()));
        respond(Reply::error(outcome.error()));
    });
}

}  // namespace qm
