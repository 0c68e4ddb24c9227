// What travels between the desktop window's page and the program, independent of the toolkit:
// the page's command messages, the reply records, the scripts that deliver events, which links
// open with the system, and the paths of files dropped on the window.
// The window's page is the window's only client: its request ids and cancels reach the program
// as they are (the loopback server gives its clients' requests ids of their own, far above them).
// Plain records and pure functions; safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "shell/args.h"
#include "shell/dispatcher.h"

namespace qm {

// The event that carries the paths of files dropped on the window (a JSON array of texts).
inline constexpr const char* kFileDropEvent = "window:file-drop";
// The page's global function through which events arrive: hook(name, payload).
inline constexpr const char* kPageEventHook = "__quillmereEvent";

struct WindowCall {
    std::string command;
    CallArgs args;
};

// Reads one message of the page's "invoke" handler: the text {"command": NAME, "args": {...}}.
// Missing args count as an empty object; args of another type reach the dispatcher as they are,
// which refuses them with its usual text.
Result<WindowCall> parse_window_message(std::string_view text);

// The record the page's call resolves with: {"ok":true,"value":V} or {"ok":false,"error":E}.
std::string reply_record(const Reply& reply);

// A script that hands one event to the page's hook (nothing happens before the page defines it).
std::string event_script(const std::string& name, const Json& payload);

// Whether a link may be opened with the system: a non-empty address with the scheme http, https,
// mailto or tel, on a link whose target is "_blank".
bool link_opens_with_system(std::string_view uri, std::string_view target);

// The local paths in a "text/uri-list" text (file:// URIs only; other lines are skipped).
std::vector<std::string> paths_from_uri_list(std::string_view text);

// Pairs the data of a drag with its drop: the toolkit may deliver the dropped data before or
// after the drop itself. Each drop yields its paths exactly once.
class DropTracker {
public:
    // The drag's data arrived; answers the paths to report when its drop came first.
    std::optional<std::vector<std::string>> data(const void* drag, std::vector<std::string> paths);
    // The drag was dropped; answers the paths to report when its data is already known.
    std::optional<std::vector<std::string>> dropped(const void* drag);

private:
    const void* drag_ = nullptr;
    std::optional<std::vector<std::string>> paths_;
    bool drop_waiting_ = false;
};

}  // namespace qm
