/*
 * Turns the window's messages into command calls and builds the texts sent back: reply records and
 * scripts that fire the page's event hook. It decides which links the system opens, reads file
 * paths from a dropped uri-list, and pairs the two events of a drop. Those events may arrive in
 * either order.
 */
#include "shell/window_channel.h"

#include <algorithm>
#include <cctype>

#include "shell/page_scheme.h"

namespace qm {

namespace {

// Compact text. Invalid UTF-8 is replaced instead of making dump throw.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

Result<WindowCall> parse_window_message(std::string_view text) {
    // The message wraps the arguments in one more object. Deeper text is read without its
    // deep parts, only for the command name; binding then refuses the arguments.
    const bool too_deep = json_nesting_exceeds(text, kMaxCallTextDepth + 1);
    const nlohmann::json::parser_callback_t shallow = [](int depth, nlohmann::json::parse_event_t,
                                                         nlohmann::json&) { return depth <= 1; };
    // Parsing does not throw; bad text comes back as a discarded value. When the text is too deep,
    // the callback keeps only the top level, which is enough to find "command".
    nlohmann::json msg = nlohmann::json::parse(text, too_deep ? shallow : nullptr, false);
    if (msg.is_discarded() || !msg.is_object()) return fail("the window message is not a JSON object");
    auto command = msg.find("command");
    if (command == msg.end() || !command->is_string()) return fail("the window message names no command");
    WindowCall call;
    call.command = command->get<std::string>();
    auto args = msg.find("args");
    if (too_deep) {
        call.args.too_deep = true;
    } else {
        // A missing or null "args" becomes an empty object.
        call.args.json = (args == msg.end() || args->is_null()) ? nlohmann::json::object() : std::move(*args);
    }
    return call;
}

std::string reply_record(const Reply& reply) {
    // Written around the value's text, which may be long: the value is copied once.
    std::string value = reply.value_text();
    std::string out;
    out.reserve(value.size() + 32);
    out += reply.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
    out += value;
    out += '}';
    return out;
}

std::string event_script(const std::string& name, const Json& payload) {
    const std::string hook = std::string("window.") + kPageEventHook;
    // The typeof test makes the script do nothing on a page without the hook. The name is written
    // as a JSON string, so quotes in it are escaped.
    return "typeof " + hook + " === \"function\" && " + hook + "(" + dump(Json(name)) + ", " + dump(payload) +
           ");";
}

bool link_opens_with_system(std::string_view uri, std::string_view target) {
    if (target != "_blank" || uri.empty()) return false;
    const size_t colon = uri.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string scheme = lower(uri.substr(0, colon));
    const std::string_view rest = uri.substr(colon + 1);
    if (scheme == "http" || scheme == "https") return rest.substr(0, 2) == "//" && rest.size() > 2;
    if (scheme == "mailto" || scheme == "tel") return !rest.empty();
    return false;
}

std::vector<std::string> paths_from_uri_list(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (lower(line.substr(0, 7)) != "file://") continue;
        std::string_view rest = line.substr(7);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos) continue;
        const std::string host = lower(rest.substr(0, slash));
        if (!host.empty() && host != "localhost") continue;  // a file on another machine
        std::string path = percent_decode(rest.substr(slash));
        // A NUL decoded from %00 would cut the path short at the system call, so such a line is
        // skipped.
        if (path.find('\0') != std::string::npos) continue;
        out.push_back(std::move(path));
    }
    return out;
}

std::optional<std::vector<std::string>> DropTracker::data(const void* drag, std::vector<std::string> paths) {
    // Data of a new drag forgets a drop that was waiting for another drag.
    if (drag != drag_) {
        drag_ = drag;
        drop_waiting_ = false;
    }
    paths_ = std::move(paths);
    if (!drop_waiting_) return std::nullopt;
    drop_waiting_ = false;
    drag_ = nullptr;
    return std::exchange(paths_, std::nullopt);
}

std::optional<std::vector<std::string>> DropTracker::dropped(const void* drag) {
    if (drag == drag_ && paths_) {
        drag_ = nullptr;
        return std::exchange(paths_, std::nullopt);
    }
    // Data has not yet arrived for this drag: the drop is remembered, and the data that comes next
    // completes it.
    drag_ = drag;
    paths_.reset();
    drop_waiting_ = true;
    return std::nullopt;
}

}  // namespace qm
