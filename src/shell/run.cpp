#include "shell/run.h"

#include <malloc.h>
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include "bedrock/bedrock_commands.h"
#include "bedrock/db_cache.h"
#include "shell/app_config.h"
#include "shell/app_context.h"
#include "shell/app_state.h"
#include "shell/client_records.h"
#include "shell/command_line.h"
#include "shell/events.h"
#include "shell/loopback_server.h"
#include "shell/stop_signals.h"
#include "common/runtime.h"
#include "common/temp_file_registry.h"
#include "shell/window_gtk.h"
#include "world/world_commands.h"

namespace qm {

namespace {

bool has_display() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// A world named with --level-dat= that cannot be read is said on standard error at once; the
// page shows the same text when it asks for the start-up world.
void report_unreadable_start_world(const LaunchOptions& launch) {
    if (!launch.level_dat || launch.level_dat->empty()) return;
    auto info = read_world_summary(*launch.level_dat, bedrock_level_file_branches());
    if (!info) std::fprintf(stderr, "quillmere: cannot open --level-dat=%s: %s\n", launch.level_dat->c_str(), info.error().c_str());
}

[[noreturn]] void finish(int code) {
    // Skipped by _Exit otherwise: temporary files and working folders (the open Bedrock
    // world's shadow) go with the program.
    remove_listed_temp_files();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);  // running work is not awaited
}

}  // namespace

void run() {
    pthread_setname_np(pthread_self(), "main");
    const std::vector<std::string> arguments = process_arguments();
    if (auto answer = command_line_answer(arguments)) {
        std::fputs(answer->c_str(), stdout);
        finish(0);
    }
    // Blocks of a megabyte or more (region files, long answers, answers queued for slow clients)
    // go back to the system when freed, instead of staying in the allocator's arenas, so that a
    // burst of large answers does not leave the process at its peak size.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // From here on SIGTERM and SIGINT end the program within the grace period, whatever runs.
    install_stop_signals();

    auto options = parse_launch_options(arguments);
    if (!options) {
        std::fprintf(stderr, "quillmere: %s\n", options.error().c_str());
        finish(2);
    }

    // Shadows of Bedrock databases that an earlier run left behind.
    remove_stale_bedrock_shadows(default_bedrock_shadow_root());

    // Managed state and services live until the process ends.
    auto* state = new AppState();
    auto* runtime = make_default_runtime().release();
    auto* events = new EventHub();
    auto* launch = new LaunchOptions(options.value());
    auto* app = new AppContext(build_app_context_on_large_stack(embedded_assets()));
    auto* ctx = new CommandContext{*state, *runtime, *events, *app, *launch};
    report_unreadable_start_world(*launch);

    if (!launch->serve) {
        if (!has_display()) {
            std::fputs("quillmere: no display found; serving the page on 127.0.0.1 instead (as with --serve)\n",
                       stderr);
        } else if (!init_window_toolkit()) {
            std::fputs("quillmere: cannot open the display; serving the page on 127.0.0.1 instead (as with --serve)\n",
                       stderr);
        } else {
            // The window's main loop is the event loop: synchronous commands run on it, one at a time.
            set_stop_request([] { quit_main_window(); });
            finish(run_main_window(*ctx));
        }
    }

    // The event loop: synchronous commands run here, one at a time.
    asio::io_context loop;
    auto work = asio::make_work_guard(loop);
    auto submit = [&loop, ctx](Request r) {
        asio::post(loop, [ctx, r = std::move(r)]() mutable { submit_command(*ctx, std::move(r)); });
    };

    auto server = std::make_shared<LoopbackServer>(*app, submit, make_token());
    auto port = server->bind(launch->port);
    if (!port) {
        std::fprintf(stderr, "quillmere: %s\n", port.error().c_str());
        finish(1);
    }
    events->add_sink(server);
    // Heavy requests start only when their answers can find room in what the server holds.
    runtime->set_answer_room([weak = std::weak_ptr<LoopbackServer>(server)]() -> uint64_t {
        auto held = weak.lock();
        return held ? held->answer_room_free() : UINT64_MAX;
    }, kMaxHeldBytes);
    std::thread serving([server] { server->serve(); });
    // The signal handler below stops the server; a stop before it listens would be lost and
    // SIGTERM would leave the process waiting for ever.
    if (!server->wait_until_listening(std::chrono::seconds(30))) {
        std::fputs("quillmere: the loopback server did not start listening\n", stderr);
        finish(1);
    }

    std::printf("quillmere: serving http://127.0.0.1:%d/?token=%s\n", port.value(), server->token().c_str());
    std::fflush(stdout);

    // A stop signal ends the server and the loop; the server is not awaited (its handlers may
    // wait on replies that will never come), and the grace period bounds the rest.
    set_stop_request([server, &loop] {
        server->stop();
        loop.stop();
    });
    loop.run();
    serving.detach();
    finish(0);
}

}  // namespace qm
