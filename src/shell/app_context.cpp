/*
 * Builds the application context from fixed configuration, the page's permission list, the cache
 * directory and the embedded page files, each decompressed from Brotli. It fails on the first
 * damaged asset or when no index.html results. The large-stack variant runs that build on a
 * dedicated thread with an 8 MiB stack and waits for it. It turns a failure into a message and a
 * process exit, so its caller always receives a finished context.
 */
#include "shell/app_context.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <brotli/decode.h>

#include "common/app_paths.h"

namespace qm {

namespace {

std::vector<Permission> page_permissions() {
    return {
        {"core", {"default"}},
        {"dialog", {"open"}},
        {"fs",
         {"exists", "stat", "lstat", "fstat", "open", "read", "read_dir", "read_file", "read_text_file",
          "read_text_file_lines", "read_text_file_lines_next", "seek", "watch", "unwatch", "scope:$HOME",
          "scope:$HOME/**"}},
        {"opener", {"open"}},
    };
}

Result<std::string> decode_brotli(const EmbeddedAsset& a) {
    // The buffer is sized to the recorded raw size up front. A decode that fails, or that produces
    // any other length, counts as damage.
    std::string out(a.raw_size, '\0');
    size_t decoded = a.raw_size;
    auto status = BrotliDecoderDecompress(a.size, a.data, &decoded, reinterpret_cast<uint8_t*>(out.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != a.raw_size) {
        return fail(std::string("embedded asset ") + a.path + " is damaged");
    }
    return out;
}

}  // namespace

Result<AppContext> build_app_context(EmbeddedAssetTable table) {
    AppContext ctx;
    ctx.product_name = kProductName;
    ctx.version = kAppVersion;
    ctx.identifier = kAppIdentifier;
    ctx.window = kMainWindow;
    ctx.permissions = page_permissions();
    ctx.cache_dir = app_cache_dir();
    // The first damaged asset stops the whole build, and nothing decoded so far is returned.
    for (size_t i = 0; i < table.count; ++i) {
        const EmbeddedAsset& a = table.items[i];
        auto body = decode_brotli(a);
        if (!body) return Error{body.error()};
        ctx.assets.emplace(a.path, PageAsset{a.mime, std::move(body.value())});
    }
    // Checked only after every asset has been decoded.
    if (!ctx.assets.contains("index.html")) return fail("the embedded page has no index.html");
    return ctx;
}

AppContext build_app_context_on_large_stack(EmbeddedAssetTable table) {
    struct Job {
        EmbeddedAssetTable table;
        std::optional<Result<AppContext>> result;
    } job{table, std::nullopt};

    pthread_attr_t attr;
    pthread_t thread;
    // The && chain stops at the first failing step, so the thread is created only when both
    // attribute calls succeeded.
    bool started = pthread_attr_init(&attr) == 0 && pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u) == 0 &&
                   pthread_create(
                       &thread, &attr,
                       [](void* p) -> void* {
                           auto* j = static_cast<Job*>(p);
                           pthread_setname_np(pthread_self(), "context-build");
                           j->result.emplace(build_app_context(j->table));
                           return nullptr;
                       },
                       &job) == 0;
    pthread_attr_destroy(&attr);
    if (!started) {
        std::fputs("quillmere: unable to create thread with 8MiB stack\n", stderr);
        // If the thread cannot be created, the process aborts rather than building on the current
        // stack.
        std::abort();
    }
    pthread_join(thread, nullptr);
    // A missing result and a failed build both end the process with exit code 101 after naming the
    // error.
    if (!job.result || !job.result->ok()) {
        std::fprintf(stderr, "quillmere: the generated application context failed during its creation: %s\n",
                     job.result ? job.result->error().c_str() : "no result");
        std::exit(101);
    }
    return std::move(job.result->value());
}

}  // namespace qm
