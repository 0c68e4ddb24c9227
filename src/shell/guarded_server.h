// The loopback transport's HTTP server: the HTTP library's server with a check of each
// connection's request head in front. Accepted connections go to the head reader, which reads the
// head once and frames the request from that reading (frame): it reads the body of a request that
// carries the token and a Content-Length within kMaxBody (uncompressed), within the bodies' budget
// (request_body.h), and refuses any other body by its announced length, its compression or a
// missing token, and any head its checks refused, before any of the body is read. The complete
// request goes to one of kWorkers workers, which lets the library route it over what the head
// reader read and never reads the socket. So a worker never waits for a client: slow senders and
// framings that two readers could take apart hold none.
// One request per connection. A route's handler may take the connection over
// (detach_served_connection), and the worker is then free at once.
// The library compresses an answer whenever its client accepts it, with Brotli at Brotli's
// slowest setting when it may: three quarters of a second of CPU for the page's script on every
// load. Brotli is therefore taken out of what a request accepts (accept_without_brotli): a
// browser gets gzip, in a fortieth of the time, and a client that accepts Brotli alone gets the
// answer uncompressed.
// Thread-safety: serve() serves on the calling thread; the library's stop() may be called from
// any other thread; detach_served_connection acts on the calling worker's own request.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <httplib.h>

#include "shell/request_body.h"
#include "shell/request_head.h"

namespace qm {

// Workers that read and route requests whose head has arrived. An event stream or a call that
// waits for its answer is handed to the outbox once routed, so none of them holds a worker.
inline constexpr size_t kWorkers = 64;
// The largest request body.
inline constexpr size_t kMaxBody = size_t{16} << 20;
inline constexpr int kWriteTimeoutSeconds = 5;

// Takes over the socket of the request being served on this thread; -1 when there is none (or
// it was taken over before). The library's own answer for the request then goes nowhere.
int detach_served_connection();
// Gives back the room in the bodies' budget that the body of the request being served on this
// thread holds (once its arguments are bound); nothing when it holds none.
void release_served_body();
// Whether the body of the request being served on this thread held more JSON values than any
// command takes: it was read to its end but not kept (the request carries none).
bool served_body_had_too_many_values();

// An Accept-Encoding value without its Brotli coding ("gzip, deflate, br" gives "gzip, deflate");
// empty when nothing else is left.
std::string accept_without_brotli(const std::string& accepted);

class GuardedServer final : public httplib::Server {
public:
    // Whether the head carries the run's token (header or cookie).
    std::function<bool(const std::map<std::string, std::string>&)> has_token;

    // The HTTP library listens with a backlog of 5: a burst of connections then loses SYNs,
    // and a request caught behind them waits a second or more for the retry. Listening again
    // on the bound socket widens the backlog.
    bool widen_backlog();

    // Serves until stop() (of the HTTP library's server); returns once the head reader is
    // stopped and every worker has finished.
    void serve();

    // What bodies being read and parsed hold together.
    BodyBudget& bodies() { return bodies_; }

private:
    bool process_and_close_socket(socket_t sock) override;
    void serve_connection(int sock, Head head);
    bool serve_head(int sock, Head head);

    Framing frame(const Head& head) const;

    BodyBudget bodies_{kBodyBudgetBytes};
    std::atomic<HeadReader*> reader_{nullptr};  // set while serve() listens
};

// The HTTP library's task queue, run on its accepting thread: a new connection only goes to
// the head reader, which takes no time.
class HandOverQueue final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

}  // namespace qm
