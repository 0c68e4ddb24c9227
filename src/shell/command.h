// What a command is given and how it answers: the reply record, the responder that carries it
// back exactly once, and the context through which a body reaches the program's shared state.
// The command table declares its bodies in these terms and the dispatcher runs them, so both
// stand on this file and neither on the other.
// Thread-safety: Reply and CommandContext are plain records; a Responder may be called and copied
// from any thread (the first reply wins).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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

// The most answer text the transports hold for one answer (their limit for all answers not yet
// read): a command whose answer could be longer is refused before any work.
inline constexpr size_t kMaxAnswerBytes = size_t{128} << 20;
// Room that answer texts keep after their end, so that a transport can frame the text in its own
// buffer (see Reply::framed) instead of copying it.
inline constexpr size_t kAnswerFrameRoom = 128;

// An empty text with room for `length` bytes of an answer and its frame.
std::string answer_text_buffer(size_t length);

// A command's answer: a value, or an error value (normally a text; one command rejects with null).
// Large answers (long lists of numbers) arrive already written as JSON text, so that no tree of
// one element per number is ever built; a transport frames that text into its record in place
// (Reply::framed), so that no second copy of a large answer is made.
struct Reply {
    bool ok = true;
    Json payload;
    // When set, the value as compact JSON text, and `payload` is unused. Shared so that copies of
    // a reply share the text; a reply that is the text's only holder gives it up in framed().
    std::shared_ptr<std::string> text;

    static Reply value(Json v) { return Reply{true, std::move(v), nullptr}; }
    static Reply error(std::string text) { return Reply{false, Json(std::move(text)), nullptr}; }
    static Reply error_value(Json v) { return Reply{false, std::move(v), nullptr}; }
    // A value that is already valid, compact JSON text (no line breaks). Texts built with
    // answer_text_buffer keep the room to be framed without a copy.
    static Reply json_text(std::string json) {
        return Reply{true, Json(), std::make_shared<std::string>(std::move(json))};
    }

    // The value (or error value) as compact JSON text; invalid UTF-8 in texts is replaced.
    std::string value_text() const;
    // before + the value text + after, built in the text's own buffer: a reply that is the only
    // holder of its text gives it up (it is left without it), and one whose text has room for the
    // frame (answer_text_buffer) is framed without any copy.
    std::string framed(std::string_view before, std::string_view after);
    // The value (or error value) as a JSON tree (parsed from the text, if the reply carries one).
    Json value_json() const;
};

// What a request will hold while it builds its answer, estimated from its bound arguments
// before any work, so that the dispatcher can give it its place (see CommandDef::cost).
struct WorkCost {
    uint64_t bytes = 0;                  // below kHeavyWorkBytes: light work, run at once
    std::optional<std::string> refused;  // set: the request can never be answered, this is why
    // The longest answer text it may give (part of `bytes`): a heavy request starts only when
    // that fits the room its transport has left for answers (Runtime::set_answer_room).
    uint64_t answer_bytes = 0;
};
// From this estimate on a request is heavy: it runs in the runtime's heavy lane, within the
// answer budget (see Runtime::spawn_heavy).
inline constexpr uint64_t kHeavyWorkBytes = uint64_t{8} << 20;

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
