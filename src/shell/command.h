// What a command is given and how it answers: the reply record, the responder that carries it
// back exactly once, and the context through which a body reaches the program's shared state.
// The command table declares its bodies in these terms and the dispatcher runs them, so both
// stand on this file and neither on the other.
// Thread-safety: Reply and CommandContext are plain records; a Responder may be called and copied
// from any thread (the first reply wins).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "common/json.h"

namespace qm {

struct AppState;
struct AppContext;
class Runtime;
class EventHub;
struct DialogRequest;

// Shows a native dialog and waits until the user closes it; no value when it was cancelled.
// Never called on the event-loop thread (the dialog itself runs there). Empty without a window.
using DialogService = std::function<std::optional<std::filesystem::path>(const DialogRequest&)>;

// A command's answer: a value, or an error value (normally a text; one command rejects with null).
// Large answers (long lists of numbers) arrive already written as JSON text, so that no tree of
// one element per number is ever built; the transports copy that text into their records as it
// stands.
struct Reply {
    bool ok = true;
    Json payload;
    // When set, the value as compact JSON text, and `payload` is unused. Shared so that copies of
    // a reply share the text.
    std::shared_ptr<const std::string> text;

    static Reply value(Json v) { return Reply{true, std::move(v), nullptr}; }
    static Reply error(std::string text) { return Reply{false, Json(std::move(text)), nullptr}; }
    static Reply error_value(Json v) { return Reply{false, std::move(v), nullptr}; }
    // A value that is already valid, compact JSON text (no line breaks).
    static Reply json_text(std::string json) {
        return Reply{true, Json(), std::make_shared<const std::string>(std::move(json))};
    }

    // The value (or error value) as compact JSON text; invalid UTF-8 in texts is replaced.
    std::string value_text() const;
    // The value (or error value) as a JSON tree (parsed from the text, if the reply carries one).
    Json value_json() const;
};

// Answers the value `work` returns (a JSON value or a whole Reply). Work that fails answers
// `empty`, the value the command gives when it has nothing; a std::logic_error (a command wired
// to arguments it does not declare) is passed on for the dispatcher to report as such.
template <class F>
Reply reply_or_empty(Json empty, F&& work) {
    try {
        if constexpr (std::is_same_v<std::decay_t<decltype(work())>, Reply>) {
            return work();
        } else {
            return Reply::value(work());
        }
    } catch (const std::logic_error&) {
        throw;
    } catch (...) {
        return Reply::value(std::move(empty));
    }
}

using ReplyFn = std::function<void(Reply)>;

// Options the process was started with.
struct LaunchOptions {
    bool serve = false;
    int port = 0;
    std::optional<std::string> level_dat;  // --level-dat=PATH
};

// The application handle: everything a command may reach besides its own arguments.
struct CommandContext {
    AppState& state;
    Runtime& runtime;
    EventHub& events;
    const AppContext& app;
    const LaunchOptions& launch;
    DialogService dialogs = {};
};

// Carries one reply to its caller. Copies share one channel; the first reply wins and later
// ones are dropped. A channel dropped without a reply answers an error, so no caller waits forever.
class Responder {
public:
    Responder(std::string command, ReplyFn fn);
    void operator()(Reply reply) const;
    bool replied() const;

private:
    struct Channel;
    std::shared_ptr<Channel> channel_;
};

}  // namespace qm
