// The loopback transport: serves the page and carries commands and events over HTTP on
// 127.0.0.1 for a browser or a script. Every request must carry the run's token (header
// X-Quillmere-Token, or the cookie set when the page is opened with ?token=) and name this
// server in its Host; a request from another origin is refused.
// Thread-safety: serve() serves on the calling thread; stop() may be called from any other thread.
//
// Each connection carries one request. Its head and body are read by request_head.h, its route
// by guarded_server.h; an event stream or a call that waits for its answer is then handed to the
// outbox (outbox.h), which writes the text held for each client (client_records.h). A request id
// belongs to the client that sent it (request_ids.h).
//
// Clients: a page names itself with `client=C` (a random id per page load) on its event stream
// and its calls; a script's waiting call may name one with the header X-Quillmere-Client: C,
// and one that names none belongs to the nameless client. Names keep request ids and cancels
// apart; heavy work takes turns only between the pages with an open stream and everyone else
// together (Request::turn), since a name costs nothing.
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
