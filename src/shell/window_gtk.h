// The desktop window on Linux (GTK 3 + WebKitGTK): one window "main" showing the embedded page
// from the page scheme, the page's "invoke" message handler wired to the command dispatcher,
// program events delivered to the page, the native file dialogs, and files dropped on the window.
// Everything here runs on the GTK main loop of the main thread unless said otherwise.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/dispatcher.h"

namespace qm {

struct WindowHooks {
    // Opens an address with the system (already checked: http, https, mailto or tel). Empty: the
    // desktop's default handler.
    std::function<void(const std::string& uri)> open_with_system;
};

struct MainWindow {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
};

// Initialises GTK; false when no display can be opened. Call once, on the main thread.
bool init_window_toolkit();

// Creates and shows the window with the page loading, registers its event sink with
// `ctx.events` and installs the native dialogs as `ctx.dialogs`. `ctx` must outlive the window.
// Destroying the window ends its event delivery and its dialogs (later ones answer null).
MainWindow open_main_window(CommandContext& ctx, WindowHooks hooks = {});

// Runs `fn` on the main loop: at once when called from the loop's own thread, else soon after.
void run_on_main_loop(std::function<void()> fn);

// Whether a window still exists: `window` turns null when it is destroyed. Main loop only.
struct WindowLink {
    GtkWindow* window = nullptr;
};
std::shared_ptr<WindowLink> link_window(GtkWindow* window);

// The native file dialogs shown for the linked window (transient for it) on the main loop; the
// caller waits on its own thread. Answers no value once the window is gone.
DialogService make_gtk_dialogs(std::shared_ptr<WindowLink> parent);

// Window mode of the program: opens the window and runs the main loop until the window closes
// or quit_main_window is called. Returns the exit code.
int run_main_window(CommandContext& ctx);
// Asks the main loop to end; callable from any thread (the stop signals use it).
void quit_main_window();

}  // namespace qm
