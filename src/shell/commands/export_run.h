// The run of an export command, the same for the world-map image and the site export: the
// export begins in its slot for the caller's client at once (one export of its kind at a time;
// a start meanwhile is refused and leaves the running export its flag, so the client's cancel
// still reaches it, also while it waits for a thread of the blocking pool), runs on the
// blocking pool, and ends in the slot before its end is told: first the export's done event (or
// its error event), then its answer. So a caller that starts the next export on the event or on
// the answer is never told that one is still running.
// Ownership: the context outlives the run (the program's, or a test fixture's that waits for
// its calls); the work owns what it captured.
// Thread-safety: called on a worker thread; the work, the events and the answer run on a thread
// of the blocking pool.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/cancel_flag.h"
#include "common/result.h"
#include "shell/command.h"

namespace qm {

struct ExportCommand {
    std::string_view name;         // the command, named in the text of an unexpected failure
    std::string_view busy;         // the answer to a start while an export holds the slot
    std::string_view done_event;   // with the outcome's JSON
    std::string_view error_event;  // with the error text of a failed run; empty: only answered
};

// The export itself, polling the flag that its start installed; the outcome's JSON, which is
// both the done event's payload and the answer.
using ExportWork = std::function<Result<Json>(const CancelToken&)>;

void run_export_command(CommandContext& c, ExportCancel& slot, const std::string& client,
                        const ExportCommand& command, ExportWork work, Responder respond);

}  // namespace qm
