#include "shell/loopback_server.h"

#include <cstdlib>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <sstream>

#include <httplib.h>

#include "shell/app_context.h"
#include "shell/cache_files.h"

namespace qm {

namespace {

constexpr size_t kMaxClients = 64;
constexpr size_t kMaxQueuedPerClient = 10000;
constexpr auto kKeepAlive = std::chrono::seconds(10);

bool equal_constant_time(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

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

bool valid_client_id(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    }
    return true;
}

std::string sse_message(const std::string& event, const Json& payload) {
    return "event: " + event + "\ndata: " + payload.dump() + "\n\n";
}

std::string reply_body(const Reply& r) {
    Json out = Json::object();
    out["ok"] = r.ok;
    out[r.ok ? "value" : "error"] = r.payload;
    return out.dump();
}

}  // namespace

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

struct LoopbackServer::Impl {
    const AppContext& app;
    Submit submit;
    std::string token;
    int port = 0;
    httplib::Server server;

    struct Client {
        std::deque<std::string> queue;
        int streams = 0;
        std::chrono::steady_clock::time_point last_seen = std::chrono::steady_clock::now();
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Client> clients;
    bool stopping = false;

    Impl(const AppContext& a, Submit s, std::string t) : app(a), submit(std::move(s)), token(std::move(t)) {}

    // Adds a client, evicting the longest-idle one without an open stream beyond the limit.
    Client& client(const std::string& id) {
        auto it = clients.find(id);
        if (it != clients.end()) return it->second;
        if (clients.size() >= kMaxClients) {
            auto victim = clients.end();
            for (auto c = clients.begin(); c != clients.end(); ++c) {
                if (c->second.streams == 0 && (victim == clients.end() || c->second.last_seen < victim->second.last_seen))
                    victim = c;
            }
            if (victim != clients.end()) clients.erase(victim);
        }
        return clients[id];
    }

    void push(Client& c, std::string message) {
        if (c.queue.size() >= kMaxQueuedPerClient) c.queue.pop_front();
        c.queue.push_back(std::move(message));
    }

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

    void install_routes() {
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

        server.Post(R"(/invoke/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Cache-Control", "no-store");
            Request call;
            call.command = req.matches[1];
            if (req.body.empty()) {
                call.args.json = nlohmann::json::object();
            } else {
                call.args.json = nlohmann::json::parse(req.body, nullptr, false);
                if (call.args.json.is_discarded()) {
                    call.args.json = nullptr;
                    call.args.bytes_payload = true;
                }
            }
            if (req.has_param("client")) {
                const std::string client_id = req.get_param_value("client");
                const std::string call_text = req.get_param_value("call");
                char* end = nullptr;
                const long long call_id = std::strtoll(call_text.c_str(), &end, 10);
                if (!valid_client_id(client_id) || call_text.empty() || *end != '\0') {
                    res.status = 400;
                    res.set_content("bad client or call id", "text/plain");
                    return;
                }
                {
                    std::lock_guard lock(mutex);
                    client(client_id).last_seen = std::chrono::steady_clock::now();
                }
                call.reply = [this, client_id, call_id](Reply r) {
                    Json msg = Json::object();
                    msg["call"] = call_id;
                    msg["ok"] = r.ok;
                    msg[r.ok ? "value" : "error"] = std::move(r.payload);
                    {
                        std::lock_guard lock(mutex);
                        push(client(client_id), sse_message("invoke:reply", msg));
                    }
                    changed.notify_all();
                };
                submit(std::move(call));
                res.status = 202;
                res.set_content("{\"accepted\":true}", "application/json");
                return;
            }
            auto done = std::make_shared<std::promise<Reply>>();
            auto answer = done->get_future();
            call.reply = [done](Reply r) { done->set_value(std::move(r)); };
            submit(std::move(call));
            res.set_content(reply_body(answer.get()), "application/json");
        });

        server.Get("/events", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string client_id = req.get_param_value("client");
            if (!valid_client_id(client_id)) {
                res.status = 400;
                res.set_content("bad client id", "text/plain");
                return;
            }
            {
                std::lock_guard lock(mutex);
                Client& c = client(client_id);
                c.streams++;
                c.queue.push_front(sse_message("ready", Json::object()));
            }
            res.set_header("Cache-Control", "no-store");
            res.set_chunked_content_provider(
                "text/event-stream",
                [this, client_id](size_t, httplib::DataSink& sink) {
                    std::unique_lock lock(mutex);
                    changed.wait_for(lock, kKeepAlive, [&] {
                        auto it = clients.find(client_id);
                        return stopping || (it != clients.end() && !it->second.queue.empty());
                    });
                    if (stopping) return false;
                    auto it = clients.find(client_id);
                    std::deque<std::string> out;
                    if (it != clients.end()) out.swap(it->second.queue);
                    lock.unlock();
                    if (out.empty()) return sink.write(": keep-alive\n\n", 14);
                    for (size_t i = 0; i < out.size(); ++i) {
                        if (!sink.write(out[i].data(), out[i].size())) {
                            // The stream broke: keep what was not sent for the next connection.
                            std::lock_guard relock(mutex);
                            auto& q = client(client_id).queue;
                            q.insert(q.begin(), out.begin() + static_cast<long>(i), out.end());
                            return false;
                        }
                    }
                    return true;
                },
                [this, client_id](bool) {
                    std::lock_guard lock(mutex);
                    auto it = clients.find(client_id);
                    if (it != clients.end()) {
                        it->second.streams--;
                        it->second.last_seen = std::chrono::steady_clock::now();
                    }
                });
        });

        server.Get(R"(/asset/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            serve_cache_file(req.matches[1], res);
        });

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
        auto refuse = [&](int status) {
            res.status = status;
            res.set_content(status == 404 ? "not found" : "forbidden", "text/plain");
        };
        const CacheFileLookup found = find_cache_file(app.cache_dir, requested);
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
    impl_->server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    impl_->install_routes();
}

LoopbackServer::~LoopbackServer() { stop(); }

Result<int> LoopbackServer::bind(int port) {
    int bound = port == 0 ? impl_->server.bind_to_any_port("127.0.0.1")
                          : (impl_->server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) return fail("cannot listen on 127.0.0.1:" + std::to_string(port));
    impl_->port = bound;
    return bound;
}

void LoopbackServer::serve() { impl_->server.listen_after_bind(); }

void LoopbackServer::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->changed.notify_all();
    impl_->server.stop();
}

void LoopbackServer::emit(const std::string& name, const Json& payload) {
    {
        std::lock_guard lock(impl_->mutex);
        for (auto& [id, c] : impl_->clients) {
            if (c.streams > 0) impl_->push(c, sse_message(name, payload));
        }
    }
    impl_->changed.notify_all();
}

const std::string& LoopbackServer::token() const { return impl_->token; }

}  // namespace qm
