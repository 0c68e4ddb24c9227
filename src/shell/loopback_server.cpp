/*
 * Builds the loopback transport on GuardedServer: a token and Host/Origin check in front of every
 * route, the page and its assets, cache files, and the /invoke and /events routes. A call with
 * `client=` is answered 202 at once and its reply is queued by the outbox as an event, while a
 * call without it has its socket detached and parked in the outbox until the event loop replies.
 * Impl holds the state that routes and reply callbacks share: the token, the port set by bind, the
 * request ids and the outbox. The order of use is construct, bind, serve on a thread of its own
 * (which also runs the outbox), then stop.
 */
#include "shell/loopback_server.h"

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include <httplib.h>

#include "shell/app_config.h"
#include "shell/app_context.h"
#include "shell/cache_files.h"
#include "shell/client_records.h"
#include "shell/guarded_server.h"
#include "shell/outbox.h"
#include "shell/request_body.h"
#include "shell/request_ids.h"

namespace qm {

namespace {

// Strings of unequal length return false at once; otherwise every byte pair is XORed into one
// accumulator, so the time taken does not depend on where the first difference lies.
bool equal_constant_time(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Splits the header on ';', drops leading spaces and returns the value of the first part that is
// exactly `name=`; for example "a=1; qm_token=abc" gives "abc". Returns empty when no part
// matches.
std::string cookie_value(const std::string& header, const std::string& name) {
    std::istringstream in(header);
    std::string part;
    while (std::getline(in, part, ';')) {
        size_t start = part.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        part = part.substr(start);
        if (part.size() > name.size() && part.compare(0, name.size(), name) == 0 && part[name.size()] == '=') {
            return part.substr(name.size() + 1);
        }
    }
    return {};
}

// Accepts 1 to 64 characters, each a letter, a digit, '-' or '_'.
bool valid_client_id(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    }
    return true;
}

// {"ok":..,"value"|"error":..} around the reply's value text, preceded by `head` (the record's
// first keys with their trailing comma, or nothing), the whole between `before` and `after`. The
// reply's text becomes the body: it is framed in place, not copied (Reply::framed).
std::string reply_body(Reply r, const std::string& head = "", const std::string& before = "",
                       const std::string& after = "") {
    // For example, an ok reply with head "\"call\":7,", before "event: invoke:reply\ndata: " and
    // after "\n\n" gives the event text with data {"call":7,"ok":true,"value":V}.
    const std::string open = before + "{" + head + (r.ok ? "\"ok\":true,\"value\":" : "\"ok\":false,\"error\":");
    return r.framed(open, "}" + after);
}

}  // namespace

// Takes 8 draws of 32 bits. Each draw becomes 8 hex digits, low byte first and, within a byte, low
// nibble first: 0x12345678 gives "87654321".
std::string make_token() {
    std::random_device rd;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 8; ++i) {
        uint32_t v = rd();
        for (int j = 0; j < 4; ++j) {
            token.push_back(kHex[(v >> (j * 8)) & 0xF]);
            token.push_back(kHex[(v >> (j * 8 + 4)) & 0xF]);
        }
    }
    return token;
}

// The members are initialised in declaration order, so `ids` is built from the `submit` member
// after it has been filled. The outbox's cancel callback reaches `ids`, which is declared before
// it.
struct LoopbackServer::Impl {
    const AppContext& app;
    Submit submit;
    std::string token;
    int port = 0;
    GuardedServer server;
    RequestIds ids;
    Outbox outbox;

    Impl(const AppContext& a, Submit s, std::string t)
        : app(a),
          submit(std::move(s)),
          token(std::move(t)),
          ids(submit),
          outbox([this](const std::string& client, uint64_t key) { ids.cancel_calls(client, key); }) {}

    // Used by the head reader on the fields it parsed, whose names are looked up in lower case.
    // Only the header or the cookie counts here; the ?token= query is not accepted at this point.
    bool has_token(const std::map<std::string, std::string>& fields) const {
        auto header = fields.find("x-quillmere-token");
        if (header != fields.end() && equal_constant_time(header->second, token)) return true;
        auto cookie = fields.find("cookie");
        return cookie != fields.end() && equal_constant_time(cookie_value(cookie->second, "qm_token"), token);
    }

    // Host must name this server's port exactly, and an Origin, when present, must match too. The
    // token may then come from the header, from the cookie, or, only for GET /, from the query.
    // Before bind the port is 0.
    bool authorised(const httplib::Request& req) const {
        const std::string host = req.get_header_value("Host");
        const std::string p = std::to_string(port);
        if (host != "127.0.0.1:" + p && host != "localhost:" + p) return false;
        if (req.has_header("Origin")) {
            const std::string origin = req.get_header_value("Origin");
            if (origin != "http://127.0.0.1:" + p && origin != "http://localhost:" + p) return false;
        }
        if (req.has_header("X-Quillmere-Token") && equal_constant_time(req.get_header_value("X-Quillmere-Token"), token))
            return true;
        if (equal_constant_time(cookie_value(req.get_header_value("Cookie"), "qm_token"), token)) return true;
        return req.method == "GET" && req.path == "/" && equal_constant_time(req.get_param_value("token"), token);
    }

    static std::string too_many_text() {
        return "too many calls waiting for their answers (at most " + std::to_string(kMaxWaitingCalls) + ")";
    }

    void install_routes() {
        // The security headers are set before the check, so a 403 refusal carries them as well;
        // returning Handled keeps every route from running.
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Content-Security-Policy", kPageCsp);
            res.set_header("X-Content-Type-Options", "nosniff");
            res.set_header("Referrer-Policy", "no-referrer");
            if (!authorised(req)) {
                res.status = 403;
                res.set_content("forbidden", "text/plain");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });

        server.Get("/version", [this](const httplib::Request&, httplib::Response& res) {
            Json v = Json::object();
            v["name"] = app.product_name;
            v["version"] = app.version;
            res.set_header("Cache-Control", "no-store");
            res.set_content(v.dump(), "application/json");
        });

        server.Post(R"(/invoke/(.+))", [this](const httplib::Request& req, httplib::Response& res,
                                               const httplib::ContentReader& read_body) {
            res.set_header("Cache-Control", "no-store");
            Request call;
            call.command = req.matches[1];
            // The client: named by the call (answered on its stream), or by the header of a call
            // that waits; a waiting call that names none belongs to the nameless client.
            const bool waits = !req.has_param("client");
            std::string client_id = waits ? req.get_header_value("X-Quillmere-Client") : req.get_param_value("client");
            long long call_id = 0;
            if (!waits) {
                const std::string call_text = req.get_param_value("call");
                char* end = nullptr;
                // The `*end` check makes sure the whole text is a number; an empty text is refused
                // separately.
                call_id = std::strtoll(call_text.c_str(), &end, 10);
                if (!valid_client_id(client_id) || call_text.empty() || *end != '\0') {
                    res.status = 400;
                    res.set_content("bad client or call id", "text/plain");
                    return;
                }
                outbox.seen(client_id);
            } else if (!client_id.empty() && !valid_client_id(client_id)) {
                res.status = 400;
                res.set_content("bad client id", "text/plain");
                return;
            }
            // Answers the call at once, without submitting it.
            auto answer_now = [&](Reply reply) {
                if (waits) {
                    res.set_content(reply_body(std::move(reply)), "application/json");
                    return;
                }
                outbox.queue_reply(client_id, call_id,
                                   reply_body(std::move(reply), "\"call\":" + std::to_string(call_id) + ",",
                                              "event: invoke:reply\ndata: ", "\n\n"));
                res.status = 202;
                res.set_content("{\"accepted\":true}", "application/json");
            };
            // A cancel of work under a shared slot reaches only the client's own work.
            const int cancel_slot = RequestIds::slot_of_command(call.command, true);
            if (cancel_slot >= 0 && !ids.owns_slot(client_id, cancel_slot)) return answer_now(Reply::value(Json(nullptr)));
            // Only waiting calls are limited here, since each of them keeps a socket parked in the
            // outbox.
            if (waits && outbox.calls_full()) {
                res.status = 503;
                res.set_content(too_many_text(), "text/plain");
                return;
            }
            // The body has been read whole by the head reader, within the budget of all bodies, and
            // its arguments are bound here: no large body reaches the event loop. One with more
            // values than any command takes was read to its end and dropped there.
            if (served_body_had_too_many_values()) return answer_now(Reply::error(too_many_values_text(call.command)));
            // The reservation is capped at kMaxBody so an oversized Content-Length cannot reserve
            // more, and the reader refuses any chunk that would pass kMaxBody.
            const size_t announced = req.get_header_value<uint64_t>("Content-Length");
            std::string body;
            body.reserve(std::min(announced, kMaxBody));
            const bool read = read_body([&body](const char* data, size_t n) {
                if (body.size() + n > kMaxBody) return false;
                body.append(data, n);
                return true;
            });
            if (!read) {
                res.status = 400;
                res.set_content("the request body could not be read whole", "text/plain");
                return;
            }
            auto args = parse_call_body(call.command, body);
            // Swapping with an empty string frees the text's memory before the arguments are bound
            // and submitted.
            std::string().swap(body);
            if (!args) return answer_now(Reply::error(args.error()));
            call.args = std::move(args.value());
            call.args.client = client_id;
            call.client = client_id;
            // Heavy work takes turns between the pages and all other callers together: a name is
            // free to choose, an open event stream is not.
            if (!waits) call.turn = outbox.turn_of(client_id);
            // The shared flag is given to the ids, which can mark the call abandoned, and it
            // travels with the call to the event loop.
            call.abandoned = std::make_shared<std::atomic<bool>>(false);
            const uint64_t key = ids.begin_call(client_id, call.command, call.args, call.abandoned);
            bind_request(call);
            // Binding is done, so the body's room in the budget goes back before the call waits on
            // the event loop.
            release_served_body();
            if (!waits) {
                // Runs later on the event loop, after this handler has returned, so the client and
                // call ids are captured by value; the call's id is ended before the reply is
                // queued.
                call.reply = [this, key, client_id, call_id](Reply r) {
                    ids.end_call(key);
                    outbox.queue_reply(client_id, call_id,
                                       reply_body(std::move(r), "\"call\":" + std::to_string(call_id) + ",",
                                                  "event: invoke:reply\ndata: ", "\n\n"));
                };
                submit(std::move(call));
                res.status = 202;
                res.set_content("{\"accepted\":true}", "application/json");
                return;
            }
            // The answer is written by the outbox; the worker is free at once.
            const int sock = detach_served_connection();
            const uint64_t parked_id = outbox.park_call(sock, client_id, key);
            call.reply = [this, key, parked_id](Reply r) {
                ids.end_call(key);
                outbox.answer_call(parked_id, reply_body(r));
            };
            submit(std::move(call));
        });

        server.Get("/events", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string client_id = req.get_param_value("client");
            if (!valid_client_id(client_id)) {
                res.status = 400;
                res.set_content("bad client id", "text/plain");
                return;
            }
            // The socket is handed to the outbox, which writes the stream; the worker returns at
            // once.
            outbox.park_stream(detach_served_connection(), client_id);
        });

        server.Get(R"(/asset/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            serve_cache_file(req.matches[1], res);
        });

        // Catches every GET path that no earlier route took. The empty path is the page itself,
        // and the cookie is set only there, when the authorised query token was given.
        server.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            std::string path = req.matches[1];
            if (path.empty()) {
                path = "index.html";
                if (req.has_param("token")) {
                    res.set_header("Set-Cookie", "qm_token=" + token + "; Path=/; HttpOnly; SameSite=Strict");
                }
            }
            auto it = app.assets.find(path);
            if (it == app.assets.end()) {
                res.status = 404;
                res.set_content("not found", "text/plain");
                return;
            }
            res.set_content(it->second.body, it->second.mime.c_str());
        });
    }

    // Serves a file only when its real path lies below the real cache folder.
    void serve_cache_file(const std::string& requested, httplib::Response& res) {
        // A 404 says "not found" and any other status says "forbidden".
        auto refuse = [&](int status) {
            res.status = status;
            res.set_content(status == 404 ? "not found" : "forbidden", "text/plain");
        };
        const CacheFileLookup found = find_cache_file(app.cache_dir, requested);
        // A path that resolves outside the cache folder is refused with 403; every other miss is a
        // 404.
        if (found.status == CacheFileLookup::Status::Outside) return refuse(403);
        if (found.status != CacheFileLookup::Status::Found) return refuse(404);
        std::ifstream in(found.real_path, std::ios::binary);
        if (!in) return refuse(404);
        std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        res.set_header("Cache-Control", "no-cache");
        res.set_content(std::move(body), cache_file_mime(found.real_path));
    }
};

LoopbackServer::LoopbackServer(const AppContext& app, Submit submit, std::string token)
    : impl_(std::make_unique<Impl>(app, std::move(submit), std::move(token))) {
    // Accepted sockets are handed to the head reader on the accepting thread instead of to the
    // library's pool. A keep-alive count of 1 keeps each connection to one request.
    impl_->server.new_task_queue = [] { return new HandOverQueue(); };
    impl_->server.has_token = [impl = impl_.get()](const std::map<std::string, std::string>& fields) {
        return impl->has_token(fields);
    };
    impl_->server.set_payload_max_length(kMaxBody);
    impl_->server.set_write_timeout(kWriteTimeoutSeconds, 0);
    impl_->server.set_keep_alive_max_count(1);
    impl_->install_routes();
}

LoopbackServer::~LoopbackServer() { stop(); }

Result<int> LoopbackServer::bind(int port) {
    // Parked connections, heads being read and workers together need more descriptors than the
    // usual soft limit of 1,024.
    rlimit files{};
    // Raises the soft limit to 4096, or to the hard limit when that is lower, and only when it is
    // below both; a failure of setrlimit is ignored.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 4096 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = std::min<rlim_t>(4096, files.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // bind_to_any_port returns the chosen port or a negative value; the bool result of
    // bind_to_port is mapped to the port or -1.
    int bound = port == 0 ? impl_->server.bind_to_any_port("127.0.0.1")
                          : (impl_->server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) return fail("cannot listen on 127.0.0.1:" + std::to_string(port));
    // The backlog can only be widened on a socket that is already bound.
    if (!impl_->server.widen_backlog()) return fail("cannot listen on 127.0.0.1:" + std::to_string(port));
    // The port is stored only after both steps succeed; authorised compares Host and Origin
    // against it.
    impl_->port = bound;
    return bound;
}

void LoopbackServer::serve() {
    // The outbox runs beside the server. Once serve returns, the outbox is stopped and its thread
    // joined, so no parked socket outlives serve.
    std::thread outbox([impl = impl_.get()] { impl->outbox.run(); });
    impl_->server.serve();
    impl_->outbox.stop();
    outbox.join();
}

// Checks once per millisecond until the library reports that it is running, or until the limit
// passes.
bool LoopbackServer::wait_until_listening(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!impl_->server.is_running()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Also called by the destructor, so a second call after an explicit stop must do no harm.
void LoopbackServer::stop() {
    impl_->outbox.stop();
    impl_->server.stop();
}

// The same event text goes to every open event stream.
void LoopbackServer::emit(const std::string& name, const Json& payload) {
    impl_->outbox.broadcast(sse_message(name, payload));
}

const std::string& LoopbackServer::token() const { return impl_->token; }

uint64_t LoopbackServer::answer_room_free() const {
    return impl_->outbox.answer_room_free();
}

}  // namespace qm
