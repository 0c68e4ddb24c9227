#include "bedrock/db_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "bedrock/world_db.h"
#include "common/world_path.h"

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

}  // namespace

std::uint64_t BedrockDb::read_failures() const { return worldDbReadFailures(db_); }

DbFolderStamp BedrockDb::look_at_folder() const {
    const std::int64_t now = steady_now_ns();
    folder_looks_.fetch_add(1, std::memory_order_acq_rel);
    DbFolderStamp stamp = stamp_db_folder(source_);
    if (stamp == stamp_) {
        next_change_look_ns_.store(now + look_pause_ns_, std::memory_order_release);
    } else {
        changed_.store(true, std::memory_order_release);  // a stamp once changed stays changed
    }
    return stamp;
}

bool BedrockDb::folder_changed(bool fresh) const {
    if (source_.empty()) return false;
    if (changed_.load(std::memory_order_acquire)) return true;
    // Files that were found unchanged are looked at again only after a pause, so a damaged
    // table does not cost a folder listing per read.
    if (!fresh && steady_now_ns() < next_change_look_ns_.load(std::memory_order_acquire)) return false;
    return !(look_at_folder() == stamp_);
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

std::optional<std::string> BedrockDb::read_failure(const std::string& leveldb_text) const {
    // A read that failed over files that are changing must not be taken for an absent key: the
    // folder is looked at, once per pause (the first failed read after the pause looks; those
    // that follow it within the pause take its finding).
    if (folder_changed()) return read_error(leveldb_text);
    damaged_reads_.fetch_add(1, std::memory_order_acq_rel);
    return std::nullopt;
}

const BedrockChunkIndex& BedrockDb::chunk_index() const {
    std::call_once(index_once_, [this] {
        index_ = BedrockChunkIndex::scan(db_);
        const std::string scan_text = index_.failure();
        const WorldDbLogCensus logs = worldDbLogCensus(db_);
        if (scan_text.empty() && logs.damaged == 0) return;
        // Files that changed under the scan: the index cannot stand for the world's keys.
        const bool changed = source_.empty() ? !scan_text.empty() : folder_changed(true);
        if (!scan_text.empty() && changed) {
            index_.set_failure(read_error(scan_text));
            return;
        }
        index_.set_failure({});
        // A log that ends inside a record over files that have changed since: caught as it was
        // written, and read afresh once the files settle.
        const bool log_damage = logs.damaged > 0 && (logs.drops > 0 || !changed);
        if (scan_text.empty() && !log_damage) return;

        const std::string folder = source_.empty() ? shadow_.string() : source_.string();
        const auto world_text = [&](const std::string& text) {
            return name_world_files(text, shadow_.string(), folder);
        };
        // Which tables are damaged is found by reading each whole, after a scan that met damage only.
        std::optional<WorldDbTableCensus> tables;
        if (!scan_text.empty()) tables = worldDbCheckTables(db_);
        damage_ = describe_bedrock_db_damage(folder, scan_text, tables ? &*tables : nullptr,
                                             tables ? 0 : worldDbTableCount(db_), log_damage ? &logs : nullptr,
                                             world_text);
    });
    return index_;
}

const std::optional<BedrockDb::Damage>& BedrockDb::damage() const {
    (void)chunk_index();
    return damage_;
}

Status BedrockDb::index_status() const {
    const BedrockChunkIndex& index = chunk_index();
    if (index.failure().empty()) return ok_status();
    return fail(index.failure());
}

namespace {
std::atomic<std::uint64_t> g_next_db_id{1};
}  // namespace

BedrockDb::BedrockDb(WorldDb* db, fs::path shadow, fs::path source, DbFolderStamp stamp, int shadow_slot,
                     std::chrono::nanoseconds look_pause)
    : db_(db),
      id_(g_next_db_id.fetch_add(1, std::memory_order_relaxed)),
      shadow_(std::move(shadow)),
      source_(std::move(source)),
      stamp_(std::move(stamp)),
      shadow_slot_(shadow_slot),
      look_pause_ns_(look_pause.count()) {}

BedrockDb::~BedrockDb() {
    if (on_close_) on_close_(*this);
    worldDbClose(db_);
    if (!shadow_.empty()) drop_bedrock_shadow(shadow_, shadow_slot_);
}

Result<std::shared_ptr<BedrockDb>> BedrockDbCache::open_through_shadow(const std::string& db_path) const {
    const fs::path root = shadow_root.empty() ? default_bedrock_shadow_root() : shadow_root;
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
    auto shadow = make_bedrock_shadow(root, db_path, slot);
    if (!shadow) return fail(std::string(kOpenFailed) + shadow.error());

    std::array<char, 512> err{};
    WorldDb* db = worldDbOpen(shadow->c_str(), err.data(), static_cast<int32_t>(err.size()));
    if (!db) {
        drop_bedrock_shadow(*shadow, slot);
        const std::string text = name_world_files(
            latin1_to_utf8(std::string_view(err.data(), ::strnlen(err.data(), err.size()))), shadow->string(), db_path);
        return fail(std::string(kOpenFailed) + text);
    }
    auto opened = std::make_shared<BedrockDb>(db, *shadow, db_path, std::move(stamp), slot, failure_look_pause);
    opened->on_close_ = on_close;
    // The stamp was just taken: the folder is compared again after the check interval.
    opened->next_check_ns_.store(steady_now_ns() + std::chrono::nanoseconds(change_check_interval).count(),
                                 std::memory_order_release);
    return opened;
}

Status bedrock_db_for_world(BedrockDbCache& cache, const std::string& world_path) {
    auto db = cache.open(world_path);
    if (!db) return fail(db.error());
    return ok_status();
}

Result<std::shared_ptr<BedrockDb>> BedrockDbCache::open(const std::string& spelled_world_path, bool look_now) const {
    const std::string world_path = canonical_world_path(spelled_world_path);
    // Declared before the lock: the databases that leave close after it is let go.
    Leaving leaving;
    // Worlds whose folder was deleted close, at most once per check interval.
    const std::int64_t now = steady_now_ns();
    std::int64_t gone_due = next_gone_look_ns_.load(std::memory_order_acquire);
    if (now >= gone_due &&
        next_gone_look_ns_.compare_exchange_strong(gone_due,
                                                   now + std::chrono::nanoseconds(change_check_interval).count())) {
        drop_gone_worlds(leaving);
    }
    if (std::shared_ptr<BedrockDb> db = lookup(world_path)) {
        if (!look_now && !check_due(*db)) return db;
        std::lock_guard opening(open_mutex_);
        return refresh_locked(world_path, leaving, look_now);
    }
    std::lock_guard opening(open_mutex_);
    return open_locked(world_path, leaving, look_now);
}

BedrockDbFreshness BedrockDbCache::read_afresh(const std::string& spelled_world_path) const {
    const std::string world_path = canonical_world_path(spelled_world_path);
    Leaving leaving;  // declared before the lock: the databases that leave close after it
    drop_gone_worlds(leaving);
    std::lock_guard opening(open_mutex_);
    if (!lookup(world_path, false)) return {};
    bool settling = false;
    auto db = refresh_locked(world_path, leaving, true, &settling, false);
    if (!db) return {};
    return BedrockDbFreshness{settling, db.value()->id()};
}

std::uint64_t BedrockDbCache::open_db(const std::string& spelled_world_path) const {
    const std::shared_ptr<BedrockDb> db = lookup(canonical_world_path(spelled_world_path), false);
    return db ? db->id() : 0;
}

void BedrockDbCache::drop_gone_worlds(Leaving& leaving) const {
    std::vector<std::shared_ptr<BedrockDb>> open;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& e : entries_) open.push_back(e.db);
    }
    std::vector<const BedrockDb*> gone;
    for (const auto& db : open) {
        if (!db->source_.empty() && world_folder_is_gone(db->source_.string())) gone.push_back(db.get());
    }
    if (gone.empty()) return;
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](Entry& e) {
        if (std::find(gone.begin(), gone.end(), e.db.get()) == gone.end()) return false;
        leaving.push_back(std::move(e.db));
        return true;
    });
}

std::shared_ptr<BedrockDb> BedrockDbCache::db_for(const std::string& world_path) const {
    auto db = open(world_path);
    return db ? std::move(db.value()) : nullptr;
}

void BedrockDbCache::remember_failure(const std::string& world_path, std::string error, DbFolderStamp stamp) const {
    constexpr std::size_t kRememberedFailures = 16;
    std::erase_if(failures_, [&](const Failure& f) { return f.world_path == world_path; });
    if (failures_.size() >= kRememberedFailures) failures_.erase(failures_.begin());
    failures_.push_back(Failure{world_path, std::move(error), std::move(stamp),
                                steady_now_ns() + std::chrono::nanoseconds(change_check_interval).count()});
}

Result<std::shared_ptr<BedrockDb>> BedrockDbCache::open_locked(const std::string& world_path, Leaving& leaving,
                                                               bool look_now) const {
    // Opened by another lookup while this one waited for the open lock.
    if (lookup(world_path)) return refresh_locked(world_path, leaving, look_now);

    // A bare level.dat name has the empty world path: its database is "db" here, not "/db".
    const std::string db_path = world_path.empty() ? std::string("db") : world_path + "/db";
    if (const auto nul = db_path.find('\0'); nul != std::string::npos) {
        return fail("nul byte found in provided data at position: " + std::to_string(nul));
    }
    // A failed open stands while the folder stays as it was: looked at again after a pause,
    // and opened again once it differs (repaired, restored, replaced).
    {
        std::unique_lock lock(mutex_);
        const auto f = std::find_if(failures_.begin(), failures_.end(),
                                    [&](const Failure& x) { return x.world_path == world_path; });
        if (f != failures_.end()) {
            const std::int64_t now = steady_now_ns();
            if (!look_now && now < f->next_check_ns) return fail(f->error);
            std::string error = f->error;
            DbFolderStamp before = f->stamp;
            lock.unlock();
            if (stamp_db_folder(db_path) == before) {
                lock.lock();
                const auto g = std::find_if(failures_.begin(), failures_.end(),
                                            [&](const Failure& x) { return x.world_path == world_path; });
                if (g != failures_.end()) {
                    g->next_check_ns = now + std::chrono::nanoseconds(change_check_interval).count();
                }
                return fail(std::move(error));
            }
        }
    }

    const fs::path root = shadow_root.empty() ? default_bedrock_shadow_root() : shadow_root;
    if (!swept_) {
        remove_stale_bedrock_shadows(root);
        swept_ = true;
    }
    DbFolderStamp before = stamp_db_folder(db_path);
    auto opened = open_through_shadow(db_path);

    std::lock_guard lock(mutex_);
    if (!opened) {
        remember_failure(world_path, opened.error(), std::move(before));
        return fail(opened.error());
    }
    std::erase_if(failures_, [&](const Failure& f) { return f.world_path == world_path; });
    entries_.push_back(Entry{world_path, opened.value(), ++tick_});
    // The least recently used worlds leave; a user that holds one keeps it open.
    const std::size_t keep = std::max<std::size_t>(max_open, 1);
    while (entries_.size() > keep) {
        const auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                             [](const Entry& a, const Entry& b) { return a.used < b.used; });
        leaving.push_back(std::move(oldest->db));
        entries_.erase(oldest);
    }
    return std::move(opened.value());
}

std::shared_ptr<BedrockDb> BedrockDbCache::lookup(const std::string& world_path, bool use) const {
    std::lock_guard lock(mutex_);
    for (Entry& e : entries_) {
        if (e.world_path != world_path) continue;
        if (use) e.used = ++tick_;
        return e.db;
    }
    return nullptr;
}

bool BedrockDbCache::check_due(const BedrockDb& db) const {
    if (db.source_.empty()) return false;
    const std::int64_t now = steady_now_ns();
    // Reads failed since the last check: looked at before the interval ends, unless a look
    // within the pause found the files unchanged.
    if (worldDbReadFailures(db.db_) != db.failures_checked_.load(std::memory_order_acquire) &&
        now >= db.next_change_look_ns_.load(std::memory_order_acquire)) {
        return true;
    }
    return now >= db.next_check_ns_.load(std::memory_order_acquire);
}

Result<std::shared_ptr<BedrockDb>> BedrockDbCache::refresh_locked(const std::string& world_path, Leaving& leaving,
                                                                  bool look_now, bool* settling, bool use) const {
    std::shared_ptr<BedrockDb> db = lookup(world_path, use);
    // A watch's look never opens a world that is not open.
    if (!db && !use) return fail("The world " + world_path + " is not open");
    if (!db) return open_locked(world_path, leaving, look_now);
    if (db->source_.empty() || (!look_now && !check_due(*db))) return db;
    const std::int64_t now = steady_now_ns();
    db->failures_checked_.store(worldDbReadFailures(db->db_), std::memory_order_release);
    db->next_check_ns_.store(now + std::chrono::nanoseconds(change_check_interval).count(), std::memory_order_release);

    DbFolderStamp stamp = db->look_at_folder();
    if (stamp == db->stamp_) return db;
    // Changed: reopen once the files rest, judged by their times or, for times that cannot be
    // trusted (set in the future), by the same stamp seen for the settle time; files that keep
    // changing are opened as they are once the settle limit has passed since the change was
    // first seen.
    const std::int64_t settle = std::chrono::nanoseconds(settle_time).count();
    if (!db->pending_ || !(*db->pending_ == stamp)) {
        db->pending_ = stamp;
        db->pending_since_ns_ = now;
    }
    if (db->changed_since_ns_ == 0) db->changed_since_ns_ = now;
    const bool settled = wall_now_ns() - stamp.newest_mtime_ns >= settle || now - db->pending_since_ns_ >= settle ||
                         now - db->changed_since_ns_ >= std::chrono::nanoseconds(settle_limit).count();
    if (!settled) {
        if (settling) *settling = true;
        return db;
    }

    auto opened = open_through_shadow(db->source_.string());
    std::lock_guard lock(mutex_);
    const auto entry =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.world_path == world_path; });
    if (entry == entries_.end()) return fail("The database of " + world_path + " was closed while it was opened afresh");
    if (!opened) {
        // Every later lookup answers why, until the folder changes again.
        remember_failure(world_path, opened.error(), std::move(stamp));
        leaving.push_back(std::move(entry->db));
        entries_.erase(entry);
        return fail(opened.error());
    }
    leaving.push_back(std::exchange(entry->db, opened.value()));
    if (use) entry->used = ++tick_;
    return std::move(opened.value());
}

std::shared_ptr<BedrockDb> BedrockDbCache::current() const {
    std::lock_guard lock(mutex_);
    const auto newest = std::max_element(entries_.begin(), entries_.end(),
                                         [](const Entry& a, const Entry& b) { return a.used < b.used; });
    return newest == entries_.end() ? nullptr : newest->db;
}

std::vector<std::string> BedrockDbCache::open_worlds() const {
    std::vector<Entry> sorted;
    {
        std::lock_guard lock(mutex_);
        sorted = entries_;
    }
    std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.used > b.used; });
    std::vector<std::string> out;
    for (const Entry& e : sorted) out.push_back(e.world_path);
    return out;
}

std::optional<std::string> BedrockDbCache::open_failure(const std::string& spelled_world_path) const {
    const std::string world_path = canonical_world_path(spelled_world_path);
    std::lock_guard lock(mutex_);
    for (const Failure& f : failures_) {
        if (f.world_path == world_path) return f.error;
    }
    return std::nullopt;
}

void BedrockDbCache::release() {
    std::vector<Entry> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(entries_);
    }
    // The databases close here, outside the lock, unless a user still holds them.
}

}  // namespace qm
