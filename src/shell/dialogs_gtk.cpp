// The four dialogs with GTK's native file chooser (the desktop portal where one is in use).
#include <future>
#include <memory>

#include "shell/dialogs.h"
#include "shell/window_gtk.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// A case-insensitive glob for one extension: "tif" -> "*.[tT][iI][fF]".
std::string extension_pattern(const std::string& ext) {
    // Letters whose lower and upper case are the same character are kept as they are, so "mp4"
    // becomes "*.[mM][pP]4".
    std::string out = "*.";
    for (char c : ext) {
        const char lo = static_cast<char>(g_ascii_tolower(c));
        const char up = static_cast<char>(g_ascii_toupper(c));
        if (lo == up) {
            out.push_back(c);
        } else {
            out += '[';
            out += lo;
            out += up;
            out += ']';
        }
    }
    return out;
}

// Created with new in make_gtk_dialogs. It is handed to on_response as the signal's data, or
// deleted directly when no window exists. The promise carries the answer from the main loop back
// to the waiting thread.
struct DialogRun {
    std::promise<std::optional<fs::path>> answer;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Takes ownership of the run passed as signal data, so it is deleted on return once the
    // promise has been set. Any response other than accept, such as cancel or closing the dialog,
    // answers nullopt.
    std::unique_ptr<DialogRun> run(static_cast<DialogRun*>(data));
    std::optional<fs::path> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = fs::path(name);
            g_free(name);
        }
    }
    run->answer.set_value(std::move(chosen));
    // Drops the reference from gtk_file_chooser_native_new, so each dialog is freed after its one
    // response.
    g_object_unref(dialog);
}

void show_dialog(GtkWindow* parent, const DialogRequest& request, DialogRun* run) {
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* accept = "_Open";
    if (request.kind == DialogRequest::Kind::PickFolder) {
        action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        accept = "_Select";
    } else if (request.kind == DialogRequest::Kind::SaveFile) {
        action = GTK_FILE_CHOOSER_ACTION_SAVE;
        accept = "_Save";
    }
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        request.title.empty() ? nullptr : request.title.c_str(), parent, action, accept, "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Keeps the choice to local files, for which gtk_file_chooser_get_filename can return a path.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    for (const FileFilter& f : request.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    if (request.kind == DialogRequest::Kind::SaveFile) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!request.proposed_name.empty()) gtk_file_chooser_set_current_name(chooser, request.proposed_name.c_str());
    }
    if (request.start_dir) gtk_file_chooser_set_current_folder(chooser, request.start_dir->c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // The run's only owner from here on is on_response, which must fire exactly once to free it
    // and to release the waiting caller.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), run);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

DialogService make_gtk_dialogs(std::shared_ptr<WindowLink> parent) {
    return [parent](const DialogRequest& request) -> std::optional<fs::path> {
        // Waiting here on the main loop's own thread would stop the loop that shows the dialog.
        if (g_main_context_is_owner(g_main_context_default())) return std::nullopt;
        // The caller holds only the future. The run itself is freed by on_response or on the
        // no-window path below.
        auto* run = new DialogRun;
        auto answer = run->answer.get_future();
        run_on_main_loop([parent, request, run] {
            // Without a window, the promise is still answered, with nullopt, so that answer.get()
            // below does not block forever.
            if (!parent->window) {
                run->answer.set_value(std::nullopt);
                delete run;
                return;
            }
            show_dialog(parent->window, request, run);
        });
        // Blocks this thread until on_response, or the no-window path, sets the value.
        return answer.get();
    };
}

}  // namespace qm
