#include "bedrock/db_cache.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "bedrock/world_db.h"
#include "common/app_paths.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOpenFailed = "LevelDB open failed: ";

// Each byte as the character of the same number.
std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool ends_with(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Which files of a database folder a shadow takes, and how.
enum class ShadowKind { Skip, Link, Copy };
ShadowKind shadow_kind(const std::string& name) {
    if (ends_with(name, ".ldb") || ends_with(name, ".sst")) return ShadowKind::Link;  // never rewritten
    if (name == "CURRENT" || name.rfind("MANIFEST-", 0) == 0 || ends_with(name, ".log")) return ShadowKind::Copy;
    return ShadowKind::Skip;  // LOCK, LOG, LOG.old and anything else
}

// The process id a shadow folder name begins with ("<pid>-XXXXXX"), or 0.
pid_t shadow_owner(const std::string& name) {
    const auto dash = name.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 9) return 0;
    pid_t pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

bool process_alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Builds a fresh shadow of `db_dir` below `root`; returns its path or an error text.
Result<fs::path> make_shadow(const fs::path& root, const fs::path& db_dir) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return fail("cannot create " + root.string() + ": " + ec.message());
    ::chmod(root.c_str(), 0700);
    std::string tmpl = (root / (std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) return fail("cannot create a folder in " + root.string() + ": " + std::strerror(errno));
    const fs::path shadow = tmpl;
    auto give_up = [&](std::string text) -> Result<fs::path> {
        std::error_code ignore;
        fs::remove_all(shadow, ignore);
        return fail(std::move(text));
    };
    const fs::path source = fs::absolute(db_dir, ec);
    if (ec) return give_up(db_dir.string() + ": " + ec.message());
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const ShadowKind kind = shadow_kind(name);
        if (kind == ShadowKind::Skip) continue;
        std::error_code fe;
        if (!it->is_regular_file(fe)) continue;
        if (kind == ShadowKind::Link) {
            fs::create_symlink(it->path(), shadow / name, fe);
        } else {
            fs::copy_file(it->path(), shadow / name, fe);
            if (!fe) fs::permissions(shadow / name, fs::perms::owner_read | fs::perms::owner_write, fe);
        }
        if (fe) return give_up(it->path().string() + ": " + fe.message());
    }
    if (ec) return give_up(source.string() + ": " + ec.message());
    return shadow;
}

}  // namespace

const BedrockChunkIndex& BedrockDb::chunk_index() const {
    std::call_once(index_once_, [this] { index_ = BedrockChunkIndex::scan(db_); });
    return index_;
}

BedrockDb::BedrockDb(WorldDb* db, fs::path shadow) : db_(db), shadow_(std::move(shadow)) {}

BedrockDb::~BedrockDb() {
    worldDbClose(db_);
    if (!shadow_.empty()) {
        std::error_code ec;
        fs::remove_all(shadow_, ec);  // links are removed, never followed
    }
}

fs::path default_bedrock_shadow_root() { return app_cache_dir() / "bedrock-db-shadows"; }

void remove_stale_bedrock_shadows(const fs::path& root) {
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fe;
        if (!it->is_directory(fe) || it->is_symlink(fe)) continue;
        const pid_t owner = shadow_owner(it->path().filename().string());
        if (owner <= 0 || owner == ::getpid() || process_alive(owner)) continue;
        fs::remove_all(it->path(), fe);
    }
}

namespace {

// Opens "<db_path>" through a fresh shadow below `root`; the shim handle or the error text.
Result<std::shared_ptr<BedrockDb>> open_through_shadow(const fs::path& root, const std::string& db_path) {
    // Without CURRENT there is no database to open; LevelDB is not asked (its open would
    // create the folder) and nothing is created.
    struct stat st {};
    const std::string current = db_path + "/CURRENT";
    if (::stat(current.c_str(), &st) != 0) {
        return fail(std::string(kOpenFailed) + "Invalid argument: " + current +
                    ": does not exist (create_if_missing is false)");
    }
    auto shadow = make_shadow(root, db_path);
    if (!shadow) return fail(std::string(kOpenFailed) + shadow.error());

    std::array<char, 512> err{};
    WorldDb* db = worldDbOpen(shadow->c_str(), err.data(), static_cast<int32_t>(err.size()));
    if (!db) {
        std::error_code ec;
        fs::remove_all(*shadow, ec);
        // LevelDB names files of the shadow; the user knows the world's folder.
        std::string text = latin1_to_utf8(std::string_view(err.data(), ::strnlen(err.data(), err.size())));
        const std::string shadow_text = shadow->string();
        for (size_t at = text.find(shadow_text); at != std::string::npos; at = text.find(shadow_text, at + db_path.size())) {
            text.replace(at, shadow_text.size(), db_path);
        }
        return fail(std::string(kOpenFailed) + text);
    }
    return std::make_shared<BedrockDb>(db, *shadow);
}

}  // namespace

Status bedrock_db_for_world(BedrockDbCache& cache, const std::string& world_path) {
    std::lock_guard opening(cache.open_mutex_);
    {
        std::lock_guard lock(cache.mutex_);
        if (cache.entry_ && cache.entry_->world_path == world_path) return ok_status();
    }

    // A bare level.dat name has the empty world path: its database is "db" here, not "/db".
    const std::string db_path = world_path.empty() ? std::string("db") : world_path + "/db";
    if (const auto nul = db_path.find('\0'); nul != std::string::npos) {
        return fail("nul byte found in provided data at position: " + std::to_string(nul));
    }
    const fs::path root = cache.shadow_root.empty() ? default_bedrock_shadow_root() : cache.shadow_root;
    if (!cache.swept_) {
        remove_stale_bedrock_shadows(root);
        cache.swept_ = true;
    }
    auto opened = open_through_shadow(root, db_path);

    std::optional<BedrockDbCache::Entry> replaced;
    {
        std::lock_guard lock(cache.mutex_);
        if (!opened) {
            cache.failure_ = BedrockDbCache::Failure{world_path, opened.error()};
            return fail(opened.error());
        }
        if (cache.failure_ && cache.failure_->world_path == world_path) cache.failure_.reset();
        replaced = std::exchange(cache.entry_, BedrockDbCache::Entry{world_path, std::move(opened.value())});
    }
    // The previous entry's reference goes here, outside the entry's lock: its database closes
    // (and its shadow goes) unless a user still holds it.
    return ok_status();
}

std::shared_ptr<BedrockDb> BedrockDbCache::db_for(const std::string& world_path) const {
    std::lock_guard lock(mutex_);
    if (!entry_ || entry_->world_path != world_path) return nullptr;
    return entry_->db;
}

std::shared_ptr<BedrockDb> BedrockDbCache::current() const {
    std::lock_guard lock(mutex_);
    return entry_ ? entry_->db : nullptr;
}

std::optional<std::string> BedrockDbCache::open_failure(const std::string& world_path) const {
    std::lock_guard lock(mutex_);
    if (!failure_ || failure_->world_path != world_path) return std::nullopt;
    return failure_->error;
}

void BedrockDbCache::release() {
    std::optional<Entry> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(entry_);
    }
    // The database closes here, outside the lock, unless a user still holds it.
}

}  // namespace qm
