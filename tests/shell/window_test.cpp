// The desktop window in this process, on the display the test runner provides (its own Xvfb,
// see with_xvfb.sh): the window and its page, commands and events through the web view, the
// page scheme's cache files, links, and the native dialogs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "../support/temp_dir.h"
#include "fake_pointer.h"
#include "page_asset_support.h"
#include "shell/app_context.h"
#include "shell/app_state.h"
#include "shell/dialogs.h"
#include "shell/events.h"
#include "common/runtime.h"
#include "shell/window_gtk.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Bound of every wait for a state; generous, so that it is only reached when the state never comes.
constexpr auto kTimeout = std::chrono::seconds(120);

// Runs the main loop until `done` holds or the time is up.
template <class Pred>
bool pump_until(Pred done, std::chrono::milliseconds limit = kTimeout) {
    // Computes one deadline up front; the predicate is tested before each step, so one that
    // already holds returns true at once. The non-blocking iteration returns false when nothing
    // was dispatched, and the 2 ms sleep then keeps the loop from spinning while it waits.
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The predicate turns true once `span` has passed, and the limit is one second longer, so the
// deadline never ends the wait first. The boolean result is not needed.
void pump_for(std::chrono::milliseconds span) {
    const auto end = Clock::now() + span;
    pump_until([&] { return Clock::now() > end; }, span + std::chrono::seconds(1));
}

// A PNG of one row of RGBA pixels.
std::string png_row(const std::vector<uint32_t>& rgba) {
    // Appends `v` most significant byte first, as PNG stores its integers: 0x336699ff becomes the
    // bytes 33 66 99 ff.
    auto be32 = [](std::string& s, uint32_t v) {
        for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (i * 8)) & 0xFF));
    };
    // A PNG chunk is the data length, then type and data, then a CRC-32 over type and data only;
    // the length is not part of the checksum.
    auto chunk = [&](std::string& out, const char* type, const std::string& data) {
        be32(out, static_cast<uint32_t>(data.size()));
        std::string body = std::string(type, 4) + data;
        out += body;
        be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    std::string ihdr;
    // The width is the pixel count and the height is 1, so the image is a single row.
    be32(ihdr, static_cast<uint32_t>(rgba.size()));
    be32(ihdr, 1);
    // Bit depth 8 and colour type 6 (RGBA), then compression, filter and interlace methods 0.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    // Each scanline starts with its filter-type byte; this zero is the one byte for the only row.
    std::string raw(1, '\0');
    // Each pixel adds four bytes R, G, B, A. For example, 0x10203040 gives R 0x10, G 0x20, B 0x30
    // and alpha 0x40.
    for (uint32_t p : rgba) be32(raw, p);
    // `compressBound` sizes the buffer for the worst case. `compress` writes the zlib stream that
    // IDAT expects and shrinks `size` to the real length, which the resize below keeps.
    uLongf size = compressBound(raw.size());
    std::string z(size, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    z.resize(size);
    // The eight-byte PNG signature comes first, before any chunk.
    std::string out("\x89PNG\r\n\x1a\n", 8);
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    // IEND carries no data: a zero length, its type and the CRC of the type alone.
    chunk(out, "IEND", "");
    return out;
}

struct GSListFree {
    // `g_slist_free` releases only the list nodes; the filters they point to stay with the
    // chooser.
    void operator()(GSList* l) const { g_slist_free(l); }
};
using GSListPtr = std::unique_ptr<GSList, GSListFree>;

// One World lives for the whole suite, and every test shares its window, page and context. A test
// that relies on state, such as the opened links or `window.__answer`, therefore resets it first.
class WindowTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so `ctx`, which is built from `state`, `runtime`,
    // `events`, `app` and `launch`, goes before all of them.
    struct World {
        test::TempDir tmp;
        AppState state;
        Runtime runtime{2, 4};
        EventHub events;
        std::unique_ptr<AppContext> app;
        LaunchOptions launch;
        std::unique_ptr<CommandContext> ctx;
        MainWindow main;
        // Guards `opened`, which the window hook appends to and the tests read and clear.
        std::mutex mutex;
        std::vector<std::string> opened;
    };
    static inline World* world = nullptr;

    static void SetUpTestSuite() {
        // The temporary folder exists from here on, so the environment variables below can point
        // into it.
        world = new World;
        // Our own cache and data folders, read when the context and the web view are made.
        ::setenv("XDG_CACHE_HOME", (world->tmp / "cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (world->tmp / "data").c_str(), 1);
        // The toolkit must be initialised before the context and the window are built; a false
        // result means no X display was found.
        ASSERT_TRUE(init_window_toolkit()) << "no display: run this test through with_xvfb.sh";
        world->app = std::make_unique<AppContext>(build_app_context(embedded_assets()).value());
        // Created so that tests can write cache files into it, as the asset test does.
        fs::create_directories(world->app->cache_dir);
        world->ctx = std::make_unique<CommandContext>(
            CommandContext{world->state, world->runtime, world->events, *world->app, world->launch});
        WindowHooks hooks;
        // Records each link the window hands to the system instead of launching anything, so tests
        // can check which URIs got through and in what order.
        hooks.open_with_system = [](const std::string& uri) {
            std::lock_guard lock(world->mutex);
            world->opened.push_back(uri);
        };
        world->main = open_main_window(*world->ctx, hooks);
    }

    static void TearDownTestSuite() {
        // Destroying the window, then pumping until nothing is pending, lets the callbacks queued
        // by the destruction run before the runtime stops and the World is freed.
        if (world && world->main.window) gtk_widget_destroy(GTK_WIDGET(world->main.window));
        pump_until([] { return !g_main_context_pending(nullptr); });
        // The runtime is shut down explicitly before `delete` destroys the rest of the World.
        world->runtime.shutdown();
        delete world;
        world = nullptr;
    }

    void SetUp() override {
        // The view must exist; without it every `eval` below would have no page to run in.
        ASSERT_NE(world->main.view, nullptr);
        // Every test starts once the page has shown the version.
        ASSERT_TRUE(pump_until([] {
            return eval("return document.getElementById('version-tag')?.textContent ?? null") == "v2.5.0+VA26.3";
        })) << "the page did not show its version";
    }

    // Runs an async function body in the page and answers its result as JSON (or {"jsError": text}).
    static json eval(const std::string& body) {
        // The callback fills this stack object and sets `done`; it is delivered only while
        // `pump_until` runs the main loop below.
        struct Call {
            bool done = false;
            json result;
        } call;
        // The body runs as an async function, so it may use `await` and `return`. Passing -1 means
        // the string is NUL-terminated, and the four nullptr arguments give no arguments, no
        // script world, no source URI and no cancellable.
        webkit_web_view_call_async_javascript_function(
            world->main.view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* view, GAsyncResult* res, gpointer data) {
                auto* c = static_cast<Call*>(data);
                GError* error = nullptr;
                JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &error);
                if (!v) {
                    // A JavaScript exception or rejection arrives here as a GError; "?" stands in
                    // when none was set.
                    c->result = json{{"jsError", error ? error->message : "?"}};
                    g_clear_error(&error);
                } else {
                    // Undefined becomes JSON null, so a body without a `return` reads the same as
                    // one returning null.
                    if (jsc_value_is_undefined(v)) {
                        c->result = nullptr;
                    } else {
                        gchar* text = jsc_value_to_json(v, 0);
                        // Passing `false` disables exceptions: text that does not parse yields a
                        // discarded value instead of throwing out of a GLib callback.
                        c->result = json::parse(text ? text : "null", nullptr, false);
                        g_free(text);
                    }
                    g_object_unref(v);
                }
                c->done = true;
            },
            &call);
        // After `kTimeout` the caller gets a jsError object rather than a result.
        if (!pump_until([&] { return call.done; })) return json{{"jsError", "timeout"}};
        return call.result;
    }

    // The page's call of a command through the window's message handler.
    static std::string invoke_js(const std::string& command, const json& args) {
        // `dump()` turns the name into a quoted JavaScript string literal and `args` into an
        // object literal. For `is_slime_chunk` the page thus posts `JSON.stringify({command:
        // "is_slime_chunk", args: {...}})`, and the returned promise carries the reply.
        return "window.webkit.messageHandlers.invoke.postMessage(JSON.stringify({command: " + json(command).dump() +
               ", args: " + args.dump() + "}))";
    }

    // Records every event the page receives in window.__seen (from now on).
    static void spy_on_events() {
        // `||` keeps the page's own handler from the first call. Calling this again only resets
        // `__seen` and swaps the wrapper, so wrappers never pile up and each one still forwards to
        // the page.
        eval("window.__seen = []; window.__pageHook = window.__pageHook || window.__quillmereEvent;"
             "window.__quillmereEvent = (name, payload) => {"
             "  window.__seen.push([name, payload]); window.__pageHook(name, payload); };");
    }

    // Rescans the toplevels on each pump and keeps the last visible file chooser found; the result
    // is nullptr if none appears within `kTimeout`. The list is freed, but not the windows in it.
    static GtkWindow* wait_for_dialog() {
        GtkWindow* found = nullptr;
        pump_until([&] {
            GList* all = gtk_window_list_toplevels();
            for (GList* l = all; l; l = l->next) {
                if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                    found = GTK_WINDOW(l->data);
            }
            g_list_free(all);
            return found != nullptr;
        });
        return found;
    }
};

TEST_F(WindowTest, WindowShowsThePageWithTitleSizeAndVersion) {
    GtkWindow* w = world->main.window;
    EXPECT_STREQ(gtk_window_get_title(w), "Quillmere");
    EXPECT_STREQ(gtk_window_get_role(w), "main");
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    EXPECT_EQ(width, 1400);
    EXPECT_EQ(height, 900);
    EXPECT_STREQ(webkit_web_view_get_uri(world->main.view), "qm://app/index.html");
    // The page served from the app scheme must count as a secure context.
    EXPECT_EQ(eval("return window.isSecureContext"), true);

    // Screenshots of the window as the X server shows it, until the page has been drawn: mostly
    // the page's background (read at the right edge: the rail with its open panel is on the
    // left), with the text, the rail and its panel in other colours.
    struct Shot {
        int background = 0;
        long same = 0, total = 0;
    };
    auto take = [&]() {
        Shot r;
        // A snapshot of the window's 1400×900 area as the server shows it; while the window cannot
        // be captured yet, the Shot stays all zero and the wait goes on.
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(GTK_WIDGET(w)), 0, 0, 1400, 900);
        if (!shot) return r;
        const int stride = gdk_pixbuf_get_rowstride(shot);
        const int channels = gdk_pixbuf_get_n_channels(shot);
        const guchar* px = gdk_pixbuf_get_pixels(shot);
        auto at = [&](int x, int y) {
            // The byte offset is the row stride times y plus the channels times x. The first three
            // channels are packed into 0xRRGGBB and alpha is ignored, so bytes f3 f1 ec read as
            // 0xf3f1ec.
            const guchar* p = px + y * stride + x * channels;
            return (p[0] << 16) | (p[1] << 8) | p[2];
        };
        // The sample point sits 5 pixels from the right edge at half height.
        r.background = at(1395, 450);
        // Every third pixel in both directions is checked: x = 0, 3, …, 1398 gives 467 columns and
        // y gives 300 rows, so `total` is 140100.
        for (int y = 0; y < 900; y += 3) {
            for (int x = 0; x < 1400; x += 3) {
                r.same += at(x, y) == r.background;
                r.total++;
            }
        }
        g_object_unref(shot);
        return r;
    };
    Shot shot;
    const bool drawn = pump_until(
        [&] {
            shot = take();
            // Drawn means the edge shows one of the two accepted background colours and at least
            // one sample differs, so something other than the background has been painted.
            return (shot.background == 0xf3f1ec || shot.background == 0x15181d) && shot.same < shot.total;
        });
    EXPECT_TRUE(drawn) << "background " << std::hex << shot.background << std::dec << ", " << shot.same << " of "
                       << shot.total << " pixels";
    // More than half the samples, over 70050 of the 140100, must be background.
    EXPECT_GT(shot.same, shot.total / 2);
}

TEST_F(WindowTest, CommandsRoundTripThroughTheMessageHandler) {
    EXPECT_EQ(eval("return await " + invoke_js("is_slime_chunk", {{"seedLow", 0}, {"seedHigh", 0}, {"cx", -2}, {"cz", 0}})),
              json({{"ok", true}, {"value", true}}));
    EXPECT_EQ(eval("return await " + invoke_js("is_slime_chunk", {{"seedLow", 0}, {"seedHigh", 0}, {"cx", 0}, {"cz", 0}})),
              json({{"ok", true}, {"value", false}}));
    // Command names are matched by exact case, so this spelling is not found.
    EXPECT_EQ(eval("return await " + invoke_js("Is_Slime_Chunk", json::object())),
              json({{"ok", false}, {"error", "Command Is_Slime_Chunk not found"}}));
    // A fractional `cx` is refused by argument checking. `rfind(prefix, 0) == 0` tests that the
    // error starts with the given text.
    json refused = eval("return await " + invoke_js("is_slime_chunk", {{"seedLow", 0}, {"seedHigh", 0}, {"cx", 5.5}, {"cz", 0}}));
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"].get<std::string>().rfind("invalid args `cx` for command `is_slime_chunk`: invalid type", 0), 0u)
        << refused;
    EXPECT_EQ(eval("return await window.webkit.messageHandlers.invoke.postMessage('not json')"),
              json({{"ok", false}, {"error", "the window message is not a JSON object"}}));

    // Asynchronous commands answer from other threads, each call once, in any order.
    world->ctx->dialogs = [](const DialogRequest& r) -> std::optional<fs::path> {
        return fs::path("/chosen") / r.proposed_name;
    };
    // `Promise.all` keeps call order, so `many[i]` is the answer to call i, whatever order the
    // threads replied in.
    json many = eval(
        "const calls = [];"
        "for (let i = 0; i < 40; i++) calls.push(" +
        std::string("window.webkit.messageHandlers.invoke.postMessage(JSON.stringify({command: 'select_export_path', "
                    "args: {defaultName: 'map' + i + '.tiff'}})));") +
        "return await Promise.all(calls);");
    // The real dialogs are restored so that the shared context does not keep the stub for later
    // tests.
    world->ctx->dialogs = make_gtk_dialogs(link_window(world->main.window));
    ASSERT_TRUE(many.is_array()) << many;
    ASSERT_EQ(many.size(), 40u);
    for (size_t i = 0; i < many.size(); ++i) {
        EXPECT_EQ(many[i], json({{"ok", true}, {"value", "/chosen/map" + std::to_string(i) + ".tiff"}}));
    }
}

TEST_F(WindowTest, EventsFromAnyThreadReachThePageInOrder) {
    spy_on_events();
    // All 101 events are emitted from another thread, and the join makes sure they are all queued
    // before the page is polled.
    std::thread worker([] {
        for (int i = 0; i < 100; ++i) world->events.emit("export:progress", Json{{"done", i}, {"total", 100}});
        // The payload holds a closing script tag, U+2028 and quotes, characters that need escaping
        // when placed into script source. It must arrive unchanged.
        world->events.emit("seed:error", Json("</script>\u2028\"quoted\""));
    });
    worker.join();
    ASSERT_TRUE(pump_until([] { return eval("return window.__seen.length") == 101; }));
    json seen = eval("return window.__seen");
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], json({"export:progress", {{"done", i}, {"total", 100}}}));
    EXPECT_EQ(seen[100], json({"seed:error", "</script>\u2028\"quoted\""}));
}

TEST_F(WindowTest, PageLoadsOnlyCacheFilesAndCanReadTilePixels) {
    const fs::path cache = world->app->cache_dir;
    // The tile lives in the cache's tile folder; the helper also writes a PNG outside the cache,
    // whose request must be refused.
    const fs::path tile = cache / "tile-cache" / "v13" / "1_2.png";
    test::write_asset_cache(cache, tile, png_row({0x336699ffu, 0x10203040u}), world->tmp / "secret.png",
                            png_row({0xff0000ffu}));

    auto status = [](const std::string& url) {
        return eval("const r = await fetch(" + json(url).dump() + "); return r.status;");
    };
    const std::string base = "/asset/";
    // The `?v=` query does not affect which file is served.
    EXPECT_EQ(status(base + test::encode_uri_component(tile.string()) + "?v=1712345678"), 200);
    // The file's bytes are served as they are, with the PNG content type: the body length equals
    // the file size.
    EXPECT_EQ(eval("const r = await fetch(" + json(base + test::encode_uri_component(tile.string())).dump() +
                   "); return [r.headers.get('content-type'), (await r.arrayBuffer()).byteLength]"),
              json({"image/png", fs::file_size(tile)}));
    // A file outside the cache is forbidden (403). So is a path that climbs out of the cache
    // through `..`, and so is `link.png`. A missing file inside the cache gives 404 instead.
    EXPECT_EQ(status(base + test::encode_uri_component((world->tmp / "secret.png").string())), 403);
    EXPECT_EQ(status(base + test::encode_uri_component((cache / ".." / ".." / "secret.png").string()) + "?v=2"), 403);
    EXPECT_EQ(status(base + test::encode_uri_component((cache / "tile-cache" / "link.png").string())), 403);
    EXPECT_EQ(status(base + test::encode_uri_component((cache / "nope.png").string())), 404);
    EXPECT_EQ(status("/version"), 200);
    EXPECT_EQ(eval("return (await (await fetch('/version')).json()).version"), "2.5.0+VA26.3");

    // Tile pixels drawn into a canvas can be read back, with and without a CORS request.
    const std::string read_pixels =
        "const img = new Image(); if (CORS) img.crossOrigin = 'anonymous';"
        "img.src = " + json(base + test::encode_uri_component(tile.string()) + "?v=3").dump() + "; await img.decode();"
        "const c = document.createElement('canvas'); c.width = 2; c.height = 1;"
        "const g = c.getContext('2d'); g.drawImage(img, 0, 0);"
        "return Array.from(g.getImageData(0, 0, 1, 1).data);";
    for (const char* cors : {"false", "true"}) {
        // The first pixel 0x336699ff reads back as [0x33, 0x66, 0x99, 0xff]. `getImageData`
        // succeeds only on an untainted canvas, so in both modes the image must count as readable
        // by the page.
        EXPECT_EQ(eval("const CORS = " + std::string(cors) + ";" + read_pixels), json({0x33, 0x66, 0x99, 0xff})) << cors;
    }
}

TEST_F(WindowTest, OnlyBlankTargetWebMailAndPhoneLinksOpenWithTheSystem) {
    {
        std::lock_guard lock(world->mutex);
        // Earlier tests may have left entries here, and only the links of this test are to be
        // compared.
        world->opened.clear();
    }
    // Of the six anchors, only the first three should open: file, ftp and the link without a
    // `_blank` target must not. The `window.open` call and the `location.href` change must not
    // leave the page either.
    eval("for (const [href, target] of ["
         "  ['https://example.com/docs', '_blank'], ['mailto:me@example.com', '_blank'], ['tel:+4912345', '_blank'],"
         "  ['file:///etc/passwd', '_blank'], ['ftp://example.com/', '_blank'], ['https://example.com/self', '']]) {"
         "  const a = document.createElement('a'); a.href = href; if (target) a.target = target;"
         "  document.body.append(a); a.click(); a.remove();"
         "}"
         "window.__opened = window.open('https://example.com/popup');"
         "location.href = 'https://example.com/away';"
         // A last link that opens: once it has, every request before it has been decided.
         "const last = document.createElement('a'); last.href = 'https://example.com/last'; last.target = '_blank';"
         "document.body.append(last); last.click(); last.remove();");
    const std::string last = "https://example.com/last";
    ASSERT_TRUE(pump_until([&] {
        std::lock_guard lock(world->mutex);
        return !world->opened.empty() && world->opened.back() == last;
    })) << "the last link was not opened";
    {
        std::lock_guard lock(world->mutex);
        // The last link is dropped so that the list holds only the anchors whose fate is checked.
        world->opened.pop_back();
        EXPECT_EQ(world->opened,
                  (std::vector<std::string>{"https://example.com/docs", "mailto:me@example.com", "tel:+4912345"}));
    }
    EXPECT_STREQ(webkit_web_view_get_uri(world->main.view), "qm://app/index.html");
    // `window.open` returned null: no popup was created.
    EXPECT_EQ(eval("return window.__opened"), nullptr);
    GList* all = gtk_window_list_toplevels();
    int windows = 0;
    // Counts the visible toplevels; exactly one, the main window, means no popup window appeared.
    for (GList* l = all; l; l = l->next) windows += gtk_widget_get_visible(GTK_WIDGET(l->data)) ? 1 : 0;
    g_list_free(all);
    EXPECT_EQ(windows, 1);

    // The Content-Security-Policy holds: no inline scripts, no eval.
    EXPECT_EQ(eval("const s = document.createElement('script'); s.textContent = 'window.__inline = 1';"
                   "document.head.append(s); s.remove(); await new Promise(r => setTimeout(r, 0));"
                   "let evaluated = false; try { evaluated = window.eval('true'); } catch (e) {}"
                   "return [window.__inline ?? null, evaluated]"),
              json({nullptr, false}));
}

TEST_F(WindowTest, NativeDialogsOpenOnTheWindowAndAnswer) {
    const fs::path out = world->tmp / "out";
    fs::create_directories(out);
    // These tests use the real GTK dialogs, parented by the main window.
    world->ctx->dialogs = make_gtk_dialogs(link_window(world->main.window));

    // Cancelled: null.
    eval("window.__answer = undefined; " + invoke_js("select_export_dir", {{"defaultPath", out.string()}}) +
         ".then(r => window.__answer = r);");
    GtkWindow* dialog = wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(gtk_window_get_title(dialog), "Choose Export Folder");
    EXPECT_EQ(gtk_window_get_transient_for(dialog), world->main.window);
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    gchar* folder = nullptr;
    // The chooser may set its folder only after a few main-loop turns, so the test polls until the
    // folder is non-null and keeps that value.
    pump_until([&] { return (folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog))) != nullptr; });
    EXPECT_STREQ(folder, out.c_str());
    g_free(folder);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(pump_until([] { return eval("return window.__answer ?? null") != nullptr; }));
    EXPECT_EQ(eval("return window.__answer"), json({{"ok", true}, {"value", nullptr}}));

    // The level.dat filter takes the name in any letter case.
    eval("window.__answer = undefined; " + invoke_js("select_level_dat", json::object()) +
         ".then(r => window.__answer = r);");
    dialog = wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_OPEN);
    // The list is freed when the pointer goes out of scope, even if an ASSERT below returns early.
    GSListPtr level_filters(gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dialog)));
    ASSERT_EQ(g_slist_length(level_filters.get()), 1u);
    GtkFileFilter* level_filter = GTK_FILE_FILTER(level_filters->data);
    EXPECT_STREQ(gtk_file_filter_get_name(level_filter), "Minecraft Level");
    for (const auto& [name, shown] : {std::pair{"level.dat", true}, std::pair{"LEVEL.DAT", true},
                                      std::pair{"level.dat_old", false}, std::pair{"r.0.0.mca", false}}) {
        // Only the display name is filled in and flagged in `contains`, and the filter is judged
        // on it alone.
        GtkFileFilterInfo info{};
        info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
        info.display_name = name;
        EXPECT_EQ(gtk_file_filter_filter(level_filter, &info), shown) << name;
    }
    // Closing the window (DELETE_EVENT) answers like a cancel: ok with a null value.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    ASSERT_TRUE(pump_until([] { return eval("return window.__answer ?? null") != nullptr; }));
    EXPECT_EQ(eval("return window.__answer"), json({{"ok", true}, {"value", nullptr}}));

    // Saved: the confirmed path.
    eval("window.__answer = undefined; " + invoke_js("select_export_path", {{"defaultName", "world_1.tiff"}}) +
         ".then(r => window.__answer = r);");
    dialog = wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    gchar* name = gtk_file_chooser_get_current_name(chooser);
    EXPECT_STREQ(name, "world_1.tiff");
    g_free(name);
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    ASSERT_EQ(g_slist_length(filters), 1u);
    EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "TIFF Image");
    g_slist_free(filters);
    // Moving to the folder can likewise take effect only after the loop runs, so the test polls
    // before accepting. Accepting then yields out/world_1.tiff.
    gtk_file_chooser_set_current_folder(chooser, out.c_str());
    pump_until([&] {
        gchar* now = gtk_file_chooser_get_current_folder(chooser);
        const bool there = now && out == now;
        g_free(now);
        return there;
    });
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(pump_until([] { return eval("return window.__answer ?? null") != nullptr; }));
    EXPECT_EQ(eval("return window.__answer"), json({{"ok", true}, {"value", (out / "world_1.tiff").string()}}));
}

// Answers each drag-data-get with a URI list holding the single URI passed as user data.
void give_uri(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer uri) {
    gchar* uris[] = {static_cast<gchar*>(uri), nullptr};
    gtk_selection_data_set_uris(data, uris);
}

TEST_F(WindowTest, FilesDroppedOnTheWindowReachThePage) {
    const fs::path level = world->tmp / "My World" / "level.dat";
    fs::create_directories(level.parent_path());
    std::ofstream(level) << "x";
    spy_on_events();

    // A second window offers the file as a drag source, to the right of the main window.
    GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_event_box_new();
    gtk_widget_set_size_request(box, 120, 120);
    gtk_container_add(GTK_CONTAINER(source), box);
    // The source offers the "text/uri-list" target with no flags and info 0.
    GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    // This URI is owned here and freed only after the source window is destroyed, since the
    // handler uses it until then.
    gchar* uri = g_filename_to_uri(level.c_str(), nullptr, nullptr);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(give_uri), uri);
    gtk_window_move(GTK_WINDOW(source), 1450, 100);
    gtk_widget_show_all(source);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(box); }));
    // The extra 200 ms lets the source window settle in place before the pointer is moved.
    pump_for(std::chrono::milliseconds(200));

    // Real pointer input: press on the source, move over the page, release.
    int sx = 0, sy = 0;
    // The box's origin on the screen; its centre lies 60 pixels right of and below it.
    gdk_window_get_origin(gtk_widget_get_window(box), &sx, &sy);
    auto move = [&](int px, int py) {
        test::fake_pointer_move(px, py);
        pump_for(std::chrono::milliseconds(30));
    };
    move(sx + 60, sy + 60);
    test::fake_button1(true);
    pump_for(std::chrono::milliseconds(50));
    // The pointer moves in 20 steps from the box centre to (700, 450). At i = 20, x = sx + 60 −
    // (sx + 60 − 700) = 700 and y = 450; at i = 10 it is halfway.
    for (int i = 1; i <= 20; ++i) move(sx + 60 - (sx + 60 - 700) * i / 20, sy + 60 + (450 - sy - 60) * i / 20);
    // The pause before release lets the drop target see the pointer over the page.
    pump_for(std::chrono::milliseconds(200));
    test::fake_button1(false);

    const bool seen = pump_until([] { return eval("return window.__seen.length") != 0; });
    // The source is destroyed before asserting, so a failed wait still cleans up; the URI is freed
    // only after it.
    gtk_widget_destroy(source);
    g_free(uri);
    ASSERT_TRUE(seen) << "no drop event reached the page";
    // Exactly one event arrives, carrying the plain file path. A folder name with a space, escaped
    // as %20 in the dragged URI, comes back as "My World".
    EXPECT_EQ(eval("return window.__seen"), json::array({json::array({"window:file-drop", {level.string()}})}));
    // The extra wait gives any navigation the drop might start time to happen before the URI is
    // checked.
    pump_for(std::chrono::milliseconds(300));
    EXPECT_STREQ(webkit_web_view_get_uri(world->main.view), "qm://app/index.html");
}

}  // namespace
}  // namespace qm
