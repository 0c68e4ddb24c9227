#include "bedrock/world_db.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>
#include <cstdio>

#include <leveldb/cache.h>
#include <leveldb/db.h>
#include <leveldb/decompress_allocator.h>
#include <leveldb/env.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>
#include <leveldb/table.h>
#include <leveldb/zlib_compressor.h>

// LevelDB's own reader of its write-ahead logs, with its report of what it passes over.
#include "db/log_format.h"
#include "db/log_reader.h"

namespace qm {

namespace {

// The game's two zlib block kinds: id 4 raw deflate (what it writes), id 2 zlib.
class CappedZlibRaw final : public leveldb::ZlibCompressorRaw {
public:
    bool decompress(const char* input, size_t length, std::string& output) const override {
        return inflate_capped(input, length, output, -15, kWorldDbInflateLimit);
    }
};
class CappedZlib final : public leveldb::ZlibCompressor {
public:
    bool decompress(const char* input, size_t length, std::string& output) const override {
        return inflate_capped(input, length, output, 15, kWorldDbInflateLimit);
    }
};

// How many table files may keep a descriptor open, over all databases: a quarter of the
// process's descriptor limit. Past it a table opens its file for each read.
class TableFdBudget {
public:
    TableFdBudget() {
        rlimit limit{};
        long n = 256;
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) n = static_cast<long>(limit.rlim_cur / 4);
        left_.store(std::max(n, 16L));
    }
    bool acquire() {
        long n = left_.load();
        while (n > 0 && !left_.compare_exchange_weak(n, n - 1)) {
        }
        return n > 0;
    }
    void release() { left_.fetch_add(1); }

private:
    std::atomic<long> left_{0};
};

TableFdBudget& table_fd_budget() {
    static TableFdBudget* budget = new TableFdBudget();  // lives as long as the process
    return *budget;
}

int open_table_file(const std::string& name) {
    int fd = -1;
    do {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A table file read with pread, never through a memory map: a mapped file that shrinks or is
// replaced while open faults the process on the next read of a page past its new end. Here a
// read that comes back short (the file shrank) or fails is an error status of that read.
class PreadTableFile final : public leveldb::RandomAccessFile {
public:
    // `fd` is kept when the budget allows, else closed and the file opened for each read.
    PreadTableFile(std::string name, int fd) : name_(std::move(name)), fd_(fd) {
        if (!table_fd_budget().acquire()) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~PreadTableFile() override {
        if (fd_ >= 0) {
            ::close(fd_);
            table_fd_budget().release();
        }
    }

    leveldb::Status Read(uint64_t offset, size_t n, leveldb::Slice* result, char* scratch) const override {
        *result = leveldb::Slice(scratch, 0);
        const int fd = fd_ >= 0 ? fd_ : open_table_file(name_);
        if (fd < 0) return leveldb::Status::IOError(name_, std::strerror(errno));
        size_t got = 0;
        int error = 0;
        while (got < n) {
            const ssize_t r = ::pread(fd, scratch + got, n - got, static_cast<off_t>(offset + got));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                error = errno;
                break;
            }
            if (r == 0) break;  // end of file
            got += static_cast<size_t>(r);
        }
        if (fd != fd_) ::close(fd);
        if (error != 0) return leveldb::Status::IOError(name_, std::strerror(error));
        *result = leveldb::Slice(scratch, got);
        if (got < n) return leveldb::Status::Corruption(name_, "file is shorter than its table (cut, or changed while open)");
        return leveldb::Status::OK();
    }

private:
    std::string name_;
    int fd_;
};

// The environment of every database the program opens. Table files are read with pread (see
// PreadTableFile). Nothing is written through a symbolic link: a file that LevelDB opens for
// writing where a link stands (a shadow links the world's tables) replaces the link by a file
// of its own.
class ShadowEnv final : public leveldb::EnvWrapper {
public:
    ShadowEnv() : leveldb::EnvWrapper(leveldb::Env::Default()) {}
    leveldb::Status NewRandomAccessFile(const std::string& f, leveldb::RandomAccessFile** r) override {
        *r = nullptr;
        const int fd = open_table_file(f);
        // Never NotFound: a get would take a table that went missing for an absent key.
        if (fd < 0) return leveldb::Status::IOError(f, std::strerror(errno));
        *r = new (std::nothrow) PreadTableFile(f, fd);
        if (!*r) {
            ::close(fd);
            return leveldb::Status::IOError(f, "out of memory");
        }
        return leveldb::Status::OK();
    }
    leveldb::Status NewWritableFile(const std::string& f, leveldb::WritableFile** r) override {
        drop_link(f);
        return target()->NewWritableFile(f, r);
    }
    leveldb::Status NewAppendableFile(const std::string& f, leveldb::WritableFile** r) override {
        drop_link(f);
        return target()->NewAppendableFile(f, r);
    }

private:
    static void drop_link(const std::string& f) {
        struct stat st {};
        if (::lstat(f.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(f.c_str());
    }
};

leveldb::Env* shadow_env() {
    static ShadowEnv* env = new ShadowEnv();  // lives as long as the process
    return env;
}

// Adds the check of one more log to a census.
void add_log_check(WorldDbLogCensus& into, WorldDbLogCensus one) {
    into.logs += one.logs;
    into.damaged += one.damaged;
    into.cut = into.cut || one.cut;
    into.drops += one.drops;
    into.dropped_bytes += one.dropped_bytes;
    if (into.first_error.empty()) into.first_error = std::move(one.first_error);
}

// The environment of one database's open: the shadow environment, and every write-ahead log
// that LevelDB opens to replay is checked first (LevelDB passes over damaged records with no
// more than a line in its own info log).
class OpenEnv final : public leveldb::EnvWrapper {
public:
    explicit OpenEnv(WorldDbLogCensus& logs) : leveldb::EnvWrapper(shadow_env()), logs_(logs) {}
    leveldb::Status NewSequentialFile(const std::string& f, leveldb::SequentialFile** r) override {
        if (f.size() > 4 && f.ends_with(".log")) add_log_check(logs_, worldDbCheckLog(f));
        return target()->NewSequentialFile(f, r);
    }

private:
    WorldDbLogCensus& logs_;
};

// The table file that LevelDB's open names as missing ("Corruption: N missing files; e.g.:
// <path>") when it lies in `folder`; empty for any other error.
std::string missing_table_of(const leveldb::Status& st, const std::string& folder) {
    if (!st.IsCorruption()) return {};
    const std::string text = st.ToString();
    constexpr std::string_view kNamed = " missing files; e.g.: ";
    const size_t at = text.find(kNamed);
    if (at == std::string::npos) return {};
    std::string name = text.substr(at + kNamed.size());
    if (name.size() <= folder.size() + 1 || name.compare(0, folder.size(), folder) != 0 || name[folder.size()] != '/' ||
        name.find('/', folder.size() + 1) != std::string::npos) {
        return {};
    }
    return name;
}

// Puts a dangling link where a missing table should stand, so that the open goes on and reads
// of the table fail ("No such file or directory"). False when something stands there.
bool place_missing_table(const std::string& name) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0) return false;
    return ::symlink("missing-table", name.c_str()) == 0;
}

// How many missing tables an open stands in for at most (each costs one more reading of the
// manifest).
constexpr int kMaxMissingTables = 4096;

// Whether the log file ends inside a record, found by following its record headers (7 bytes:
// checksum, length, type; records never cross a 32 KiB block, whose last 1 to 6 bytes are then
// zeros). LevelDB's reader takes such an end for a writer that stopped mid-record and says
// nothing; the records there are lost all the same. A header whose length runs past its block
// is damage that the reader reports; the walk goes on at the next block.
bool log_ends_inside_record(const std::string& name) {
    using namespace leveldb::log;
    const int fd = open_table_file(name);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const auto read_at = [&](uint64_t offset, unsigned char* into, size_t n) {
        size_t got = 0;
        while (got < n) {
            const ssize_t r = ::pread(fd, into + got, n - got, static_cast<off_t>(offset + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            got += static_cast<size_t>(r);
        }
        return true;
    };
    bool cut = false;
    int last = kFullType;
    uint64_t at = 0;
    while (at < size) {
        const uint64_t left_in_block = kBlockSize - at % kBlockSize;
        if (left_in_block < static_cast<uint64_t>(kHeaderSize)) {
            // A block's trailer is written just before the next record's header.
            if (at + left_in_block >= size) cut = true;
            at += left_in_block;
            continue;
        }
        unsigned char header[kHeaderSize] = {};
        if (size - at < static_cast<uint64_t>(kHeaderSize)) {
            // A header begun and not finished, unless these are zeros of space set aside.
            const size_t rest = static_cast<size_t>(size - at);
            if (read_at(at, header, rest)) cut = std::any_of(header, header + rest, [](unsigned char c) { return c != 0; });
            break;
        }
        if (!read_at(at, header, kHeaderSize)) break;
        const uint64_t length = header[4] | (uint64_t{header[5]} << 8);
        const int type = header[6];
        if (type == kZeroType && length == 0) {  // space set aside: the reader passes over the block
            at += left_in_block;
            continue;
        }
        if (at + kHeaderSize + length > size) {
            cut = true;
            break;
        }
        if (kHeaderSize + length > left_in_block) {
            at += left_in_block;
            continue;
        }
        last = type;
        at += kHeaderSize + length;
    }
    ::close(fd);
    // A record split over blocks whose last part never came.
    return cut || last == kFirstType || last == kMiddleType;
}

// Collects what LevelDB's log reader passes over.
class LogDropReporter final : public leveldb::log::Reader::Reporter {
public:
    void Corruption(size_t bytes, const leveldb::Status& status) override {
        ++drops;
        dropped += bytes;
        if (first.empty()) first = status.ToString();
    }
    uint64_t drops = 0;
    uint64_t dropped = 0;
    std::string first;
};

}  // namespace

WorldDbLogCensus worldDbCheckLog(const std::string& log_file) {
    WorldDbLogCensus census;
    census.logs = 1;
    const auto damaged = [&](const std::string& text) {
        census.damaged = 1;
        census.first_error = text.find(log_file) == std::string::npos ? log_file + ": " + text : text;
    };
    leveldb::SequentialFile* raw = nullptr;
    const leveldb::Status opened = leveldb::Env::Default()->NewSequentialFile(log_file, &raw);
    if (!opened.ok()) {
        damaged(opened.ToString());
        return census;
    }
    std::unique_ptr<leveldb::SequentialFile> file(raw);
    LogDropReporter reporter;
    {
        // As the open reads it: checksums verified, and a record too small to be a write batch
        // is passed over too.
        leveldb::log::Reader reader(file.get(), &reporter, true, 0);
        leveldb::Slice record;
        std::string scratch;
        while (reader.ReadRecord(&record, &scratch)) {
            if (record.size() < 12) reporter.Corruption(record.size(), leveldb::Status::Corruption("log record too small"));
        }
    }
    census.drops = reporter.drops;
    census.dropped_bytes = reporter.dropped;
    census.cut = log_ends_inside_record(log_file);
    if (reporter.drops > 0) {
        damaged(reporter.first);
    } else if (census.cut) {
        damaged("Corruption: the log ends inside a record (cut short)");
    }
    return census;
}

bool inflate_capped(const char* input, size_t length, std::string& out, int window, size_t limit) {
    z_stream strm{};
    if (inflateInit2(&strm, window) != Z_OK) return false;
    strm.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
    strm.avail_in = static_cast<uInt>(std::min<size_t>(length, UINT32_MAX));
    unsigned char buf[64 * 1024];
    bool ok = false;
    for (;;) {
        strm.next_out = buf;
        strm.avail_out = sizeof(buf);
        const int ret = ::inflate(&strm, Z_NO_FLUSH);
        if (ret != Z_OK && ret != Z_STREAM_END) break;
        const size_t have = sizeof(buf) - strm.avail_out;
        if (out.size() + have > limit) break;
        out.append(reinterpret_cast<const char*>(buf), have);
        if (ret == Z_STREAM_END) {
            ok = true;
            break;
        }
        if (have == 0 && strm.avail_in == 0) break;  // the input ended inside the stream
    }
    inflateEnd(&strm);
    return ok;
}

struct WorldDb {
    WorldDbLogCensus logs;  // what the open met in the logs it replayed
    std::unique_ptr<OpenEnv> env;  // outlives the database that uses it
    std::unique_ptr<leveldb::DB> db;
    std::string path;  // the folder opened
    std::unique_ptr<leveldb::Cache> block_cache;  // outlives the database that uses it
    leveldb::Options options;
    leveldb::ReadOptions read_options;  // gets: through the block cache
    leveldb::ReadOptions scan_options;  // iterators: around it, so a scan does not empty it
    CappedZlibRaw zlib_raw;
    CappedZlib zlib;
    leveldb::DecompressAllocator allocator;

    std::atomic<uint64_t> read_failures{0};
    std::mutex error_mutex;
    std::string last_error;  // guarded by error_mutex

    void note_failure(const leveldb::Status& st) {
        {
            std::lock_guard lock(error_mutex);
            last_error = st.ToString();
        }
        read_failures.fetch_add(1, std::memory_order_release);
    }
};

struct WorldDbIter {
    std::unique_ptr<leveldb::Iterator> it;
    std::string prefix;
    WorldDb* db = nullptr;
    bool failure_noted = false;
};

WorldDb* worldDbOpen(const char* path, char* err, int32_t err_size) {
    if (!path) return nullptr;
    auto h = std::unique_ptr<WorldDb>(new (std::nothrow) WorldDb());
    if (!h) return nullptr;
    h->options.create_if_missing = false;
    h->env.reset(new (std::nothrow) OpenEnv(h->logs));
    if (!h->env) return nullptr;
    h->options.env = h->env.get();
    // The lookup stops at the first empty slot, so the compressors fill the first slots.
    h->options.compressors[0] = &h->zlib_raw;
    h->options.compressors[1] = &h->zlib;
    h->block_cache.reset(leveldb::NewLRUCache(kWorldDbBlockCacheBytes));
    h->options.block_cache = h->block_cache.get();
    h->read_options.fill_cache = true;
    h->read_options.decompress_allocator = &h->allocator;
    // Checksums tell a table that changed on disk from the one the database was opened with.
    h->read_options.verify_checksums = true;
    h->scan_options.verify_checksums = true;
    h->scan_options.fill_cache = false;
    h->scan_options.decompress_allocator = &h->allocator;

    leveldb::DB* raw = nullptr;
    leveldb::Status st = leveldb::DB::Open(h->options, path, &raw);
    // Tables named by the manifest and missing from the folder: each gets a stand-in, and the
    // open is tried again (LevelDB names one of them per try).
    const leveldb::Status first = st;
    uint64_t stand_ins = 0;
    for (int tries = 0; !st.ok() && tries < kMaxMissingTables; ++tries) {
        const std::string missing = missing_table_of(st, path);
        if (missing.empty() || !place_missing_table(missing)) break;
        ++stand_ins;
        delete raw;
        raw = nullptr;
        h->logs = WorldDbLogCensus{};
        st = leveldb::DB::Open(h->options, path, &raw);
    }
    // A database of which nothing can be read once its tables are stood in for (a manifest cut
    // back to an older state names tables long gone) cannot be shown at all: its open fails as
    // LevelDB's did.
    if (st.ok() && stand_ins > 0) {
        std::unique_ptr<leveldb::Iterator> any(raw->NewIterator(h->scan_options));
        any->SeekToFirst();
        if (!any->Valid()) {
            any.reset();
            delete raw;
            raw = nullptr;
            st = first;
        }
    }
    if (!st.ok()) {
        if (err && err_size > 0) {
            const std::string text = st.ToString();
            const size_t n = std::min(text.size(), static_cast<size_t>(err_size - 1));
            std::memcpy(err, text.data(), n);
            err[n] = '\0';
        }
        delete raw;
        return nullptr;
    }
    h->db.reset(raw);
    h->path = path;
    return h.release();
}

void worldDbClose(WorldDb* db) {
    if (!db) return;
    db->db.reset();  // the database first: it still uses the options and the cache
    delete db;
}

uint8_t* worldDbGet(WorldDb* db, const uint8_t* key, int32_t key_len, int32_t* out_len) {
    return worldDbGetChecked(db, key, key_len, out_len, nullptr);
}

uint8_t* worldDbGetChecked(WorldDb* db, const uint8_t* key, int32_t key_len, int32_t* out_len, std::string* error) {
    if (out_len) *out_len = 0;
    if (!db || !key || key_len <= 0) return nullptr;
    std::string value;
    leveldb::Status st =
        db->db->Get(db->read_options, leveldb::Slice(reinterpret_cast<const char*>(key), key_len), &value);
    if (!st.ok()) {
        if (st.IsNotFound()) return nullptr;
        db->note_failure(st);
        if (error) *error = st.ToString();
        return nullptr;
    }
    const auto unreadable = [&](const char* why) -> uint8_t* {
        if (error) *error = why;
        return nullptr;
    };
    if (value.size() > static_cast<size_t>(INT32_MAX)) return unreadable("a value larger than 2 GiB");
    auto* copy = static_cast<uint8_t*>(std::malloc(value.empty() ? 1 : value.size()));
    if (!copy) return unreadable("out of memory for a value");
    std::memcpy(copy, value.data(), value.size());
    if (out_len) *out_len = static_cast<int32_t>(value.size());
    return copy;
}

void worldDbFree(uint8_t* buffer) { std::free(buffer); }

WorldDbIter* worldDbIterPrefix(WorldDb* db, const uint8_t* prefix, int32_t prefix_len) {
    if (!db || prefix_len < 0 || (prefix_len > 0 && !prefix)) return nullptr;
    auto it = std::unique_ptr<WorldDbIter>(new (std::nothrow) WorldDbIter());
    if (!it) return nullptr;
    it->prefix.assign(reinterpret_cast<const char*>(prefix), static_cast<size_t>(prefix_len));
    it->db = db;
    it->it.reset(db->db->NewIterator(db->scan_options));
    if (!it->it) return nullptr;
    if (prefix_len == 0) {
        it->it->SeekToFirst();
    } else {
        it->it->Seek(leveldb::Slice(it->prefix));
    }
    return it.release();
}

bool worldDbIterValid(WorldDbIter* it) {
    if (!it) return false;
    if (!it->it->Valid()) {
        // A scan that ended on a failed read (a damaged or cut table) counts as a failed read.
        if (!it->failure_noted) {
            it->failure_noted = true;
            const leveldb::Status st = it->it->status();
            if (!st.ok() && !st.IsNotFound()) it->db->note_failure(st);
        }
        return false;
    }
    if (it->prefix.empty()) return true;
    return it->it->key().starts_with(leveldb::Slice(it->prefix));
}

const uint8_t* worldDbIterKey(WorldDbIter* it, int32_t* out_len) {
    if (out_len) *out_len = 0;
    if (!it || !it->it->Valid()) return nullptr;
    const leveldb::Slice k = it->it->key();
    if (out_len) *out_len = static_cast<int32_t>(std::min<size_t>(k.size(), INT32_MAX));
    return reinterpret_cast<const uint8_t*>(k.data());
}

const uint8_t* worldDbIterValue(WorldDbIter* it, int32_t* out_len) {
    if (out_len) *out_len = 0;
    if (!it || !it->it->Valid()) return nullptr;
    const leveldb::Slice v = it->it->value();
    if (out_len) *out_len = static_cast<int32_t>(std::min<size_t>(v.size(), INT32_MAX));
    return reinterpret_cast<const uint8_t*>(v.data());
}

void worldDbIterNext(WorldDbIter* it) {
    if (it && it->it->Valid()) it->it->Next();
}

std::string worldDbIterError(WorldDbIter* it) {
    if (!it) return {};
    const leveldb::Status st = it->it->status();
    if (st.ok() || st.IsNotFound()) return {};
    return st.ToString();
}

void worldDbIterFree(WorldDbIter* it) { delete it; }

namespace {

// "<folder>/<number, six digits at least>.<ext>"
std::string table_file_name(const std::string& folder, uint64_t number, const char* ext) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "/%06llu.%s", static_cast<unsigned long long>(number), ext);
    return folder + buf;
}

// The file numbers of the live tables, from LevelDB's description of its levels
// (" 17:123['a' .. 'd']" per table).
std::vector<uint64_t> live_table_numbers(leveldb::DB& db) {
    std::string text;
    std::vector<uint64_t> numbers;
    if (!db.GetProperty("leveldb.sstables", &text)) return numbers;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (line.size() < 2 || line[0] != ' ') continue;
        uint64_t n = 0;
        size_t i = 1;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') n = n * 10 + static_cast<uint64_t>(line[i++] - '0');
        if (i > 1 && i < line.size() && line[i] == ':') numbers.push_back(n);
    }
    return numbers;
}

// LevelDB's text of the first failed read in one table (empty when it reads whole), and
// whether its file is missing or cannot be opened.
struct TableCheck {
    std::string error;
    bool missing = false;
};
TableCheck check_table(WorldDb& db, const std::string& name) {
    leveldb::Env* env = db.options.env;
    uint64_t size = 0;
    leveldb::Status st = env->GetFileSize(name, &size);
    if (!st.ok()) return {st.ToString(), true};
    leveldb::RandomAccessFile* raw_file = nullptr;
    st = env->NewRandomAccessFile(name, &raw_file);
    if (!st.ok()) return {st.ToString(), true};
    std::unique_ptr<leveldb::RandomAccessFile> file(raw_file);
    leveldb::Table* raw_table = nullptr;
    st = leveldb::Table::Open(db.options, file.get(), size, &raw_table);
    if (!st.ok()) return {st.ToString()};
    std::unique_ptr<leveldb::Table> table(raw_table);
    std::unique_ptr<leveldb::Iterator> it(table->NewIterator(db.scan_options));
    for (it->SeekToFirst(); it->Valid(); it->Next()) {
    }
    st = it->status();
    return {st.ok() ? std::string() : st.ToString()};
}

}  // namespace

WorldDbTableCensus worldDbCheckTables(WorldDb* db) {
    WorldDbTableCensus census;
    if (!db) return census;
    for (const uint64_t number : live_table_numbers(*db->db)) {
        ++census.tables;
        std::string name = table_file_name(db->path, number, "ldb");
        uint64_t ignored = 0;
        if (!db->options.env->GetFileSize(name, &ignored).ok()) {
            // The older name, where the table stands under it; a missing table keeps the new one.
            std::string older = table_file_name(db->path, number, "sst");
            if (db->options.env->GetFileSize(older, &ignored).ok()) name = std::move(older);
        }
        TableCheck check = check_table(*db, name);
        if (check.error.empty()) continue;
        if (check.error.find(name) == std::string::npos) check.error = name + ": " + check.error;
        ++census.damaged;
        std::string& first = check.missing ? census.first_missing : census.first_error;
        if (check.missing) ++census.missing;
        if (first.empty()) first = std::move(check.error);
    }
    return census;
}

uint64_t worldDbTableCount(WorldDb* db) { return db ? live_table_numbers(*db->db).size() : 0; }

WorldDbLogCensus worldDbLogCensus(WorldDb* db) { return db ? db->logs : WorldDbLogCensus{}; }

uint64_t worldDbReadFailures(WorldDb* db) { return db ? db->read_failures.load(std::memory_order_acquire) : 0; }

std::string worldDbLastReadError(WorldDb* db) {
    if (!db) return {};
    std::lock_guard lock(db->error_mutex);
    return db->last_error;
}

}  // namespace qm
