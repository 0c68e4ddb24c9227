/*
 * Builds the GTK window that hosts a WebKit view showing the page from the page scheme, and wires
 * the view's signals to handlers that share one heap-allocated Window record. Page "invoke"
 * messages are parsed and submitted to the dispatcher. Their answers return through a
 * PendingReply, which does all of its WebKit work on the main loop via run_on_main_loop. Program
 * events leave through WindowEvents, which evaluates a script in the view and checks the shared
 * WindowLink, nulled on destroy, before touching the window. Policy handlers keep the view on page
 * URLs and refuse new windows, downloads, permissions, file pickers and printing. Dropped files
 * are paired by DropTracker and sent to the page as an event.
 */
#include "shell/window_gtk.h"

#include <glib-unix.h>
#include <libsoup/soup.h>

#include <cstdio>

#include "shell/app_context.h"
#include "shell/events.h"
#include "shell/page_scheme.h"
#include "shell/window_channel.h"

namespace qm {

namespace {

// How many times the page is reloaded after its web process ends: the counter starts at 0 and
// reloads while below 3, so the fourth ending leaves the view as it is for the rest of the
// window's life.
constexpr int kMaxPageReloads = 3;

// Idle callback: runs the heap-held function once; G_SOURCE_REMOVE drops the source, and
// delete_function then frees the function.
gboolean run_function(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

// Destroy notify given to g_idle_add_full, so the function copy is freed once its idle source is
// removed.
void delete_function(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// The page's call waiting for its reply. The reply object belongs to the main loop: it is
// answered, and released, only there.
class PendingReply {
public:
    // Takes references of its own on the reply and the script context, so both stay alive after
    // on_invoke returns until whichever thread answers the call.
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    // The last shared owner may let go on any thread, so the unrefs are posted to the main loop;
    // the pointers are copied into locals because the lambda outlives this object.
    ~PendingReply() {
        WebKitScriptMessageReply* reply = reply_;
        JSCContext* context = context_;
        run_on_main_loop([reply, context] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

    // Any thread. The dispatcher's responder makes sure this happens once per call.
    static void send(const std::shared_ptr<PendingReply>& self, std::string record) {
        // The lambda holds `self`, keeping the reply alive until it runs. The record is JSON text;
        // if it does not parse into a JSC value, the page's call is rejected with an error message
        // instead.
        run_on_main_loop([self, record = std::move(record)] {
            JSCValue* value = jsc_value_new_from_json(self->context_, record.c_str());
            if (value) {
                webkit_script_message_reply_return_value(self->reply_, value);
                g_object_unref(value);
            } else {
                webkit_script_message_reply_return_error_message(self->reply_, "the reply could not be read");
            }
        });
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

// Delivers program events to the page of one window, from any thread, in the order emitted.
class WindowEvents : public EventSink {
public:
    // The link is shared with the window's destroy handler, so events emitted after the window is
    // gone find a null window and are dropped.
    explicit WindowEvents(std::shared_ptr<WindowLink> link) : link_(std::move(link)) {}

    void emit(const std::string& name, const Json& payload) override {
        // The script is built on the calling thread; the lambda copies the link, not `this`, so it
        // does not depend on this sink still existing.
        run_on_main_loop([link = link_, script = event_script(name, payload)] {
            if (!link->window) return;
            // The view is the window's only child, added in open_main_window; the check covers a
            // window whose child is already gone.
            GtkWidget* view = gtk_bin_get_child(GTK_BIN(link->window));
            if (!view || !WEBKIT_IS_WEB_VIEW(view)) return;
            webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.c_str(), -1, nullptr, nullptr,
                                                nullptr, nullptr, nullptr);
        });
    }

private:
    std::shared_ptr<WindowLink> link_;
};

// Per-window state, passed as user data to the content manager's, the view's and the window's
// handlers; freed by free_window when the window's destroy connection is released.
struct Window {
    CommandContext* ctx = nullptr;
    // Kept so on_window_destroyed can disconnect on_invoke; nulled there, so free_window does not
    // unref it twice.
    WebKitUserContentManager* content = nullptr;  // a reference of our own
    WindowHooks hooks;
    std::shared_ptr<WindowLink> link;
    std::shared_ptr<WindowEvents> events;
    DropTracker drops;
    // Page reloads after web-process endings; never reset, so the kMaxPageReloads budget covers
    // the whole window life.
    int reloads = 0;
};

// An empty list sends nothing; otherwise the paths go out as one JSON array of texts through the
// window's own sink.
void report_drop(Window* w, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    Json list = Json::array();
    for (const std::string& p : paths) list.push_back(p);
    w->events->emit(kFileDropEvent, list);
}

// ---- the page scheme ----

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
    // `data` is the AppContext registered in make_web_context. answer_page_request derives status,
    // reason, MIME type, headers and body from the requested URI.
    const AppContext& app = *static_cast<const AppContext*>(data);
    PageResponse r = answer_page_request(app, webkit_uri_scheme_request_get_uri(request));
    // g_bytes_new copies the body, and the stream is sized from it. After the request is finished,
    // the local references are dropped at the end.
    GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), r.reason.c_str());
    webkit_uri_scheme_response_set_content_type(response, r.mime.c_str());
    // The header set replaces the response's own, so it carries the content type as well.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", r.mime.c_str());
    // Extra headers of the page response follow the content type.
    for (const auto& [name, value] : r.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// ---- commands ----

gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    // The PendingReply is made before parsing, so both a malformed message and a dispatched
    // command answer along the same path. A non-string message leaves the text empty for
    // parse_window_message to judge. Returning TRUE claims the message, and the reply is answered
    // later through `pending`.
    Window* w = static_cast<Window*>(data);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    // Captures the shared PendingReply, so the reply lives until the dispatcher calls this. send
    // posts to the main loop, so the dispatcher may answer from any thread.
    ReplyFn answer = [pending](Reply r) { PendingReply::send(pending, reply_record(r)); };
    std::string text;
    if (jsc_value_is_string(message)) {
        gchar* s = jsc_value_to_string(message);
        text = s ? s : "";
        g_free(s);
    }
    auto call = parse_window_message(text);
    if (!call) {
        answer(Reply::error(call.error()));
        return TRUE;
    }
    submit_command(*w->ctx, Request{std::move(call->command), std::move(call->args), std::move(answer)});
    return TRUE;
}

// ---- what the page may do besides commands ----

void open_with_system(Window* w, const std::string& uri) {
    // A hook from WindowHooks replaces the desktop's handler. The address has already passed
    // link_opens_with_system. A failure is only logged to stderr; the page is not told.
    if (w->hooks.open_with_system) {
        w->hooks.open_with_system(uri);
        return;
    }
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(w->link->window, uri.c_str(), GDK_CURRENT_TIME, &error)) {
        std::fprintf(stderr, "quillmere: cannot open %s: %s\n", uri.c_str(), error ? error->message : "unknown error");
        g_clear_error(&error);
    }
}

// Every decision type is settled here and TRUE returned, so WebKit's default handling never runs.
// Navigation inside the view is allowed only to page-scheme URLs; an http link clicked in the
// page's own frame is ignored.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    Window* w = static_cast<Window*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (uri && is_page_url(uri)) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        // A new-window request is always refused. It is handed to the system only when it comes
        // from a clicked link whose address and target pass link_opens_with_system. A missing
        // target becomes an empty text, so such a link is refused too.
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            const char* target = webkit_navigation_action_get_frame_name(action);
            const bool link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
            webkit_policy_decision_ignore(decision);  // never a second window
            if (link && uri && link_opens_with_system(uri, target ? target : "")) open_with_system(w, uri);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            // Only what the view can show itself; nothing is downloaded.
            if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        default:
            webkit_policy_decision_ignore(decision);
            return TRUE;
    }
}

// Every permission the page asks for (camera, location and the like) is denied.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
}

// Any download that starts anyway is cancelled at once, behind the response policy.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

// The page gets no file picker of the web view's own (its paths come from the dialog commands)
// and no printing.
gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
}

// TRUE marks printing as handled, so no print dialog appears.
gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

// Covers both a crash and the memory limit. The page URL is loaded again while the budget lasts;
// the message tells which case happened and whether a reload follows.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    Window* w = static_cast<Window*>(data);
    const bool reload = w->reloads < kMaxPageReloads;
    std::fprintf(stderr, "quillmere: the page's web process ended (%s)%s\n",
                 reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crashed",
                 reload ? "; reloading the page" : "");
    if (reload) {
        w->reloads++;
        webkit_web_view_load_uri(view, page_url(w->ctx->app.window.page).c_str());
    }
}

// Cancellations and loads interrupted by a policy change follow from decide-policy ignoring a
// navigation, so they are not logged. FALSE leaves the failure to WebKit's default handling.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
        !g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
        std::fprintf(stderr, "quillmere: the page did not load (%s): %s\n", uri, error->message);
    }
    return FALSE;
}

// ---- files dropped on the window ----

void on_drag_data_received(GtkWidget*, GdkDragContext* drag, gint, gint, GtkSelectionData* data, guint, guint,
                           gpointer user) {
    // Only "text/uri-list" data is used; other targets return without touching the DropTracker.
    // The data is copied with its explicit length, and a missing or negative length gives an empty
    // text.
    Window* w = static_cast<Window*>(user);
    gchar* target = gdk_atom_name(gtk_selection_data_get_target(data));
    const bool uri_list = target && g_strcmp0(target, "text/uri-list") == 0;
    g_free(target);
    if (!uri_list) return;
    const guchar* raw = gtk_selection_data_get_data(data);
    const gint length = gtk_selection_data_get_length(data);
    std::string text = raw && length > 0 ? std::string(reinterpret_cast<const char*>(raw), static_cast<size_t>(length))
                                         : std::string();
    // DropTracker pairs this data with its drop by drag context; the paths are reported here only
    // when the drop has already happened.
    if (auto paths = w->drops.data(drag, paths_from_uri_list(text))) report_drop(w, *paths);
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* drag, gint, gint, guint, gpointer user) {
    Window* w = static_cast<Window*>(user);
    // Reports the paths if the drag's data came first. FALSE lets the web view handle the drop as
    // well.
    if (auto paths = w->drops.dropped(drag)) report_drop(w, *paths);
    return FALSE;  // the page sees the drop as well
}

// ---- the window ----

void on_link_destroyed(GtkWidget*, gpointer data) { (*static_cast<std::shared_ptr<WindowLink>*>(data))->window = nullptr; }

// Destroy notify of the link's destroy connection: deletes the heap copy of the shared pointer,
// dropping that connection's share of the link.
void free_link(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<WindowLink>*>(data); }

// No message of the page reaches the window's record once the window is gone.
void on_window_destroyed(GtkWidget*, gpointer data) {
    // Disconnects every content-manager handler whose data is this Window, which is on_invoke, and
    // drops the Window's reference. g_clear_object nulls the field for free_window.
    Window* w = static_cast<Window*>(data);
    if (w->content) {
        g_signal_handlers_disconnect_by_data(w->content, w);
        g_clear_object(&w->content);
    }
}

// Unrefs the content manager only if on_window_destroyed did not already do so, then deletes the
// Window record.
void free_window(gpointer data, GClosure*) {
    Window* w = static_cast<Window*>(data);
    if (w->content) g_object_unref(w->content);
    delete w;
}

// Joins the user data directory, the app's identifier and `leaf` into one path, for example the
// user data directory, then the identifier, then "webview".
std::string website_data_dir(const AppContext& app, const char* leaf) {
    gchar* dir = g_build_filename(g_get_user_data_dir(), app.identifier.c_str(), leaf, nullptr);
    std::string out = dir;
    g_free(dir);
    return out;
}

// Site data and cache go to separate per-app folders. The data manager is unreffed once the
// context holds it, and the caller owns the returned reference. The page scheme gets the
// AppContext as data, so `app` must outlive the context. Marking the scheme secure and
// CORS-enabled lets the page be a secure context and fetch from its own scheme.
WebKitWebContext* make_web_context(const AppContext& app) {
    const std::string data_dir = website_data_dir(app, "webview");
    const std::string cache_dir = website_data_dir(app, "webview-cache");
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context, kPageScheme, on_page_request, const_cast<AppContext*>(&app),
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
    return context;
}

}  // namespace

// On the thread that owns the default main context, `fn` runs synchronously before returning, even
// inside a signal handler. Elsewhere it is heap-copied into an idle source at default priority and
// freed after it has run.
void run_on_main_loop(std::function<void()> fn) {
    if (g_main_context_is_owner(g_main_context_default())) {
        fn();
        return;
    }
    g_idle_add_full(G_PRIORITY_DEFAULT, run_function, new std::function<void()>(std::move(fn)), delete_function);
}

// The destroy connection holds a heap copy of the shared pointer. On destroy it nulls `window`;
// free_link later drops the copy, and the link outlives the window for any other holders.
std::shared_ptr<WindowLink> link_window(GtkWindow* window) {
    auto link = std::make_shared<WindowLink>();
    link->window = window;
    g_signal_connect_data(window, "destroy", G_CALLBACK(on_link_destroyed), new std::shared_ptr<WindowLink>(link),
                          free_link, GConnectFlags(0));
    return link;
}

// The names are set before GTK starts. gtk_init_check returns false instead of exiting when no
// display opens.
bool init_window_toolkit() {
    g_set_prgname("quillmere");
    g_set_application_name("Quillmere");
    gdk_set_program_class("Quillmere");
    return gtk_init_check(nullptr, nullptr);
}

// The Window record and its link exist before the view, so every handler has its data. The view
// takes its own references on the web context and content manager, so the local ones are released
// just after creating it. The sink and dialogs are installed before the page starts loading.
MainWindow open_main_window(CommandContext& ctx, WindowHooks hooks) {
    const AppContext& app = ctx.app;
    const WindowConfig& cfg = app.window;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), cfg.title);
    gtk_window_set_role(GTK_WINDOW(window), cfg.label);
    gtk_widget_set_name(window, cfg.label);
    gtk_window_set_default_size(GTK_WINDOW(window), cfg.width, cfg.height);
    // Only a minimum size is hinted; the window may grow without limit.
    GdkGeometry hints{};
    hints.min_width = cfg.min_width;
    hints.min_height = cfg.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);

    auto* w = new Window;
    w->ctx = &ctx;
    w->hooks = std::move(hooks);
    w->link = link_window(GTK_WINDOW(window));
    w->events = std::make_shared<WindowEvents>(w->link);
    // Connected after link_window's own destroy handler, so on destroy the link is nulled first,
    // then on_invoke is disconnected.
    g_signal_connect_data(window, "destroy", G_CALLBACK(on_window_destroyed), w, free_window, GConnectFlags(0));

    WebKitWebContext* context = make_web_context(app);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // A null world name uses the page's default script world, so the page reaches the handler as
    // window.webkit.messageHandlers.invoke.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "invoke", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::invoke", G_CALLBACK(on_invoke), w);
    // An extra reference, kept by the Window until the window is destroyed; the local one is
    // dropped after the view takes its own.
    w->content = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content));

    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content, nullptr));
    g_object_unref(content);
    g_object_unref(context);

    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), w);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), nullptr);
    g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), w);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), w);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), w);

    gtk_container_add(GTK_CONTAINER(window), view);
    // Once the window is destroyed, this sink stays registered but drops every event, because its
    // link is null.
    ctx.events.add_sink(w->events);
    ctx.dialogs = make_gtk_dialogs(w->link);

    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page_url(cfg.page).c_str());
    gtk_widget_show_all(window);
    return MainWindow{GTK_WINDOW(window), WEBKIT_WEB_VIEW(view)};
}

// Posted through run_on_main_loop, so it is callable from any thread. It quits only when a
// gtk_main is running, so a call while no loop runs does nothing.
void quit_main_window() {
    run_on_main_loop([] {
        if (gtk_main_level() > 0) gtk_main_quit();
    });
}

// Destroying the window ends gtk_main; this handler is connected after open_main_window's own
// destroy handlers, so those run first. Always returns 0.
int run_main_window(CommandContext& ctx) {
    MainWindow main = open_main_window(ctx);
    g_signal_connect(main.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_main();
    return 0;
}

}  // namespace qm
