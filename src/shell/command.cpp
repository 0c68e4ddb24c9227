#include "shell/command.h"

#include <atomic>
#include <mutex>

namespace qm {

struct Responder::Channel {
    std::string command;
    ReplyFn fn;
    std::once_flag once;
    std::atomic<bool> done{false};

    void send(Reply reply) {
        std::call_once(once, [&] {
            done = true;
            try {
                fn(std::move(reply));
            } catch (...) {
                // the caller went away; nothing to tell
            }
        });
    }
    ~Channel() {
        if (!done) send(Reply::error("command " + command + " ended without an answer"));
    }
};

Responder::Responder(std::string command, ReplyFn fn)
    : channel_(std::make_shared<Channel>()) {
    channel_->command = std::move(command);
    channel_->fn = std::move(fn);
}

void Responder::operator()(Reply reply) const { channel_->send(std::move(reply)); }

bool Responder::replied() const { return channel_->done; }

std::string Reply::value_text() const {
    if (text) return *text;
    return payload.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json Reply::value_json() const {
    if (text) return Json::parse(*text);
    return payload;
}

}  // namespace qm
