/*
 * Carries each command's reply to its caller at most once and turns reply values into JSON text.
 * All copies of a Responder share one Channel. Its first send runs the reply function under a
 * once_flag, and a Channel destroyed without any send answers an error itself. The Reply helpers
 * either reuse pre-written JSON text or dump the payload.
 */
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
        // Later sends, from any copy or thread, do nothing. done is set before fn runs, so
        // replied() and the destructor see it even when fn throws.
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

std::string answer_text_buffer(size_t length) {
    std::string out;
    out.reserve(length + kAnswerFrameRoom);
    return out;
}

std::string Reply::framed(std::string_view before, std::string_view after) {
    std::string out;
    // Only text that no other copy of the reply shares is moved out; shared text is copied, so its
    // other holders keep it.
    if (text && text.use_count() == 1) {
        out = std::move(*text);
        text.reset();
    } else {
        out = value_text();
    }
    // With room left after the text, both edits stay in its buffer (the insert moves it).
    const size_t framed_size = out.size() + before.size() + after.size();
    if (out.capacity() < framed_size) out.reserve(framed_size);
    out.insert(0, before);
    out.append(after);
    return out;
}

Json Reply::value_json() const {
    if (text) return Json::parse(*text);
    return payload;
}

}  // namespace qm
