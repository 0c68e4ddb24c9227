// The loopback transport: serves the page and carries commands and events over HTTP on
// 127.0.0.1 for a browser or a script. Every request must carry the run's token (header
// X-Quillmere-Token, or the cookie set when the page is opened with ?token=) and name this
// server in its Host; a request from another origin is refused.
// Thread-safety: serve() serves on the calling thread; stop() may be called from any other thread.
//
// Each connection carries one request. Its line and headers must arrive within a few seconds
// and fit fixed sizes (414 / 431, or the connection is dropped); one thread reads the heads of
// all new connections, so connections that send nothing hold no worker and never delay a
// request whose head has arrived. A body must announce its length, carry the token and stay
// under a size limit, or it is refused (411 / 403 / 413) before any of it is read.
// Workers only read and route requests. An event stream, and a call that waits for its answer,
// is then handed to one outbox thread that writes to it whenever there is something to write and
// notices when its client leaves; at most 1,024 of them are open at once (beyond that, 503 "too
// many open event streams and waiting calls"), so streams nobody reads never stop other calls.
//
// Clients: a page names itself with `client=C` (a random id per page load) on its event stream
// and its calls; a script's waiting call may name one with the header X-Quillmere-Client: C,
// and one that names none belongs to the nameless client. A request id (`reqId`) belongs to the
// client that sent it: zadidiva_cancel_request cancels every running request of its own client
// with that id and nothing else, and cancel_find_cmd, cancel_export and cancel_static_export
// act only while the work they would stop is the client's own (else they answer null).
// Work of a client that left is cancelled as its own cancel would: a waiting call's work when
// its connection closes before the answer, and all of a client's work when its last event
// stream ended and none opened again (nor any call came) within 6 s.
//
// Text held for clients is bounded: a client's queue in number and bytes, and all queues
// together with the answers being written, so clients that do not read cost at most that
// bound. The oldest queued messages are dropped first, and the client's stream then starts
// with the event "events:dropped" {"count": N}; an asynchronous reply larger than a client's
// queue is replaced by an error reply for its call, and a waiting call's answer that finds no
// room is refused with 503 and {"ok":false,"error":E}.
//
//   GET  /                          the page (sets the token cookie)
//   GET  /<asset>                   the page's other files
//   GET  /version                   {"name", "version"}
//   POST /invoke/<command>          waits for the command: {"ok":true,"value":V} / {"ok":false,"error":E}
//   POST /invoke/<command>?client=C&call=N
//                                   answers 202 at once; the reply comes as event "invoke:reply"
//                                   {"call":N,"ok":..,"value"|"error":..} on client C's event stream
//   GET  /events?client=C           Server-Sent Events: "ready" first, then replies and program events
//   GET  /asset/<path>              a file below the application cache folder
#pragma once

#include <chrono>

#include <functional>
#include <memory>
#include <string>

#include "shell/dispatcher.h"
#include "shell/events.h"

namespace qm {

struct AppContext;

class LoopbackServer : public EventSink {
public:
    // `submit` hands a request to the event-loop thread, which dispatches it.
    using Submit = std::function<void(Request)>;

    LoopbackServer(const AppContext& app, Submit submit, std::string token);
    ~LoopbackServer() override;

    // Binds 127.0.0.1:port (0: any free port). Returns the bound port, or an error text.
    Result<int> bind(int port);
    // Serves until stop(); call from a thread of its own.
    void serve();
    // Waits, at most `limit`, until serve() accepts connections; true once it does. A stop()
    // that comes before that point would not reach the listening loop, so callers that
    // install a stop path wait for this first.
    bool wait_until_listening(std::chrono::milliseconds limit);
    void stop();

    void emit(const std::string& name, const Json& payload) override;

    const std::string& token() const;

    // Bytes of answers it could still take now: its room for text held for clients, less what is
    // being written (text only queued gives way to a new answer). For Runtime::set_answer_room.
    uint64_t answer_room_free() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A random token for one run (64 hex digits).
std::string make_token();

}  // namespace qm
