#include "bedrock/db_cache.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "common/world_path.h"
#include "bedrock/world_db.h"
#include "common/app_paths.h"
#include "common/temp_file_registry.h"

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

constexpr std::int64_t kChangeLookPauseNs = 250'000'000;

std::int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t wall_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// LevelDB's texts name the shadow's files; the user knows the world's folder.
std::string name_world_files(std::string text, const std::string& shadow, const std::string& source) {
    if (shadow.empty()) return text;
    for (size_t at = text.find(shadow); at != std::string::npos; at = text.find(shadow, at + source.size())) {
        text.replace(at, shadow.size(), source);
    }
    return text;
}

// Removes a shadow and takes it off the list of folders a stop removes.
void drop_shadow(const fs::path& shadow, int slot) {
    std::error_code ignore;
    fs::remove_all(shadow, ignore);  // links are removed, never followed
    unlist_temp_folder(slot);
}

// Builds a fresh shadow of `db_dir` below `root`, listed (in `slot`) among the folders that a
// stop signal or the program's end removes; returns its path or an error text.
Result<fs::path> make_shadow(const fs::path& root, const fs::path& db_dir, int& slot) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return fail("cannot create " + root.string() + ": " + ec.message());
    ::chmod(root.c_str(), 0700);
    std::string tmpl = (root / (std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) return fail("cannot create a folder in " + root.string() + ": " + std::strerror(errno));
    const fs::path shadow = tmpl;
    slot = list_temp_folder(shadow.c_str());
    auto give_up = [&](std::string text) -> Result<fs::path> {
        drop_shadow(shadow, slot);
        slot = -1;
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

DbFolderStamp stamp_db_folder(const fs::path& db_dir) {
    DbFolderStamp stamp;
    DIR* dir = ::opendir(db_dir.c_str());
    if (!dir) return stamp;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || name == "LOCK" || name == "LOG" || name == "LOG.old") continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::int64_t mtime = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
        stamp.files.push_back({name, static_cast<std::uintmax_t>(st.st_size), mtime, static_cast<std::uint64_t>(st.st_ino)});
        stamp.newest_mtime_ns = std::max(stamp.newest_mtime_ns, mtime);
    }
    ::closedir(dir);
    std::sort(stamp.files.begin(), stamp.files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return stamp;
}

std::uint64_t BedrockDb::read_failures() const { return worldDbReadFailures(db_); }

bool BedrockDb::folder_changed() const {
    if (source_.empty()) return false;
    if (changed_.load(std::memory_order_acquire)) return true;
    // Files that were found unchanged are looked at again only after a pause, so a damaged
    // table does not cost a folder listing per read.
    const std::int64_t now = steady_now_ns();
    if (now < next_change_look_ns_.load(std::memory_order_acquire)) return false;
    if (stamp_db_folder(source_) == stamp_) {
        next_change_look_ns_.store(now + kChangeLookPauseNs, std::memory_order_release);
        return false;
    }
    changed_.store(true, std::memory_order_release);  // a stamp once changed stays changed
    return true;
}

std::string BedrockDb::read_error(const std::string& leveldb_text) const {
    const std::string folder = source_.empty() ? shadow_.string() : source_.string();
    const std::string text =
        source_.empty() ? leveldb_text : name_world_files(leveldb_text, shadow_.string(), source_.string());
    if (folder_changed()) {
        return "The database in " + folder + " changed while it was read (" + text +
               "); it is read afresh once its files settle";
    }
    return "The database in " + folder + " is damaged and cannot be read (" + text + ")";
}

Status BedrockDb::reads_since(std::uint64_t mark) const {
    if (worldDbReadFailures(db_) == mark || !folder_changed()) return ok_status();
    return fail(read_error(worldDbLastReadError(db_)));
}

const BedrockChunkIndex& BedrockDb::chunk_index() const {
    std::call_once(index_once_, [this] {
        index_ = BedrockChunkIndex::scan(db_);
        if (!index_.failure().empty()) index_.set_failure(read_error(index_.failure()));
    });
    return index_;
}

Status BedrockDb::index_status() const {
    const BedrockChunkIndex& index = chunk_index();
    if (index.failure().empty()) return ok_status();
    return fail(index.failure());
}

BedrockDb::BedrockDb(WorldDb* db, fs::path shadow, fs::path source, DbFolderStamp stamp, int shadow_slot)
    : db_(db),
      shadow_(std::move(shadow)),
      source_(std::move(source)),
      stamp_(std::move(stamp)),
      shadow_slot_(shadow_slot) {}

BedrockDb::~BedrockDb() {
    worldDbClose(db_);
    if (!shadow_.empty()) drop_shadow(shadow_, shadow_slot_);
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
    // Taken before the files are looked at: a change during the open shows as a changed stamp.
    DbFolderStamp stamp = stamp_db_folder(db_path);
    int slot = -1;
    auto shadow = make_shadow(root, db_path, slot);
    if (!shadow) return fail(std::string(kOpenFailed) + shadow.error());

    std::array<char, 512> err{};
    WorldDb* db = worldDbOpen(shadow->c_str(), err.data(), static_cast<int32_t>(err.size()));
    if (!db) {
        drop_shadow(*shadow, slot);
        const std::string text = name_world_files(
            latin1_to_utf8(std::string_view(err.data(), ::strnlen(err.data(), err.size()))), shadow->string(), db_path);
        return fail(std::string(kOpenFailed) + text);
    }
    return std::make_shared<BedrockDb>(db, *shadow, db_path, std::move(stamp), slot);
}

}  // namespace

Status bedrock_db_for_world(BedrockDbCache& cache, const std::string& spelled_world_path) {
    const std::string world_path = canonical_world_path(spelled_world_path);
    std::lock_guard opening(cache.open_mutex_);
    if (cache.lookup(world_path)) {
        if (cache.refresh_locked(world_path)) return ok_status();
        if (auto failure = cache.open_failure(world_path)) return fail(std::move(*failure));
        // The entry went away meanwhile (released): open it below.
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

std::shared_ptr<BedrockDb> BedrockDbCache::lookup(const std::string& world_path) const {
    std::lock_guard lock(mutex_);
    if (!entry_ || entry_->world_path != world_path) return nullptr;
    return entry_->db;
}

bool BedrockDbCache::check_due(const BedrockDb& db) const {
    if (db.source_.empty()) return false;
    if (worldDbReadFailures(db.db_) != db.failures_checked_.load(std::memory_order_acquire)) return true;
    return steady_now_ns() >= db.next_check_ns_.load(std::memory_order_acquire);
}

std::shared_ptr<BedrockDb> BedrockDbCache::refresh_locked(const std::string& world_path) const {
    std::shared_ptr<BedrockDb> db = lookup(world_path);
    if (!db || !check_due(*db)) return db;
    const std::int64_t now = steady_now_ns();
    db->failures_checked_.store(worldDbReadFailures(db->db_), std::memory_order_release);
    db->next_check_ns_.store(now + std::chrono::nanoseconds(change_check_interval).count(), std::memory_order_release);

    DbFolderStamp stamp = stamp_db_folder(db->source_);
    if (stamp == db->stamp_) return db;
    // Changed: reopen once the files rest, judged by their times or, for times that cannot be
    // trusted (set in the future), by the same stamp seen for the settle time.
    const std::int64_t settle = std::chrono::nanoseconds(settle_time).count();
    if (!db->pending_ || !(*db->pending_ == stamp)) {
        db->pending_ = stamp;
        db->pending_since_ns_ = now;
    }
    const bool settled = wall_now_ns() - stamp.newest_mtime_ns >= settle || now - db->pending_since_ns_ >= settle;
    if (!settled) return db;

    const fs::path root = shadow_root.empty() ? default_bedrock_shadow_root() : shadow_root;
    auto opened = open_through_shadow(root, db->source_.string());
    std::shared_ptr<BedrockDb> dropped;  // closes outside the lock
    std::lock_guard lock(mutex_);
    if (!entry_ || entry_->db != db) return entry_ && entry_->world_path == world_path ? entry_->db : nullptr;
    if (!opened) {
        failure_ = Failure{world_path, opened.error()};
        dropped = std::move(entry_->db);
        entry_.reset();
        return nullptr;
    }
    dropped = std::exchange(entry_->db, std::move(opened.value()));
    return entry_->db;
}

std::shared_ptr<BedrockDb> BedrockDbCache::db_for(const std::string& spelled_world_path) const {
    const std::string world_path = canonical_world_path(spelled_world_path);
    std::shared_ptr<BedrockDb> db = lookup(world_path);
    if (!db || !check_due(*db)) return db;
    std::lock_guard opening(open_mutex_);
    return refresh_locked(world_path);
}

std::shared_ptr<BedrockDb> BedrockDbCache::current() const {
    std::lock_guard lock(mutex_);
    return entry_ ? entry_->db : nullptr;
}

std::optional<std::string> BedrockDbCache::open_failure(const std::string& spelled_world_path) const {
    const std::string world_path = canonical_world_path(spelled_world_path);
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
