// The database shim: flat functions over LevelDB for a Bedrock world database. Read-only use:
// open (create-if-missing off), get, prefix iteration. Tables compressed with zlib (ids 2 and 4,
// as the game writes them) decode; every inflate is capped at 64 MiB.
//
// Table files are read with pread, never through memory maps, and every block's checksum is
// verified: a table that shrinks, is replaced or rewritten while the database is open makes
// the reads that meet it fail (see worldDbReadFailures), never the process.
//
// Every function accepts a null handle or iterator and then does nothing and returns null, 0
// or false. Lengths are signed 32-bit.
//
// Ownership: the caller owns what open, get and the iterator functions hand out and gives it
// back through close, free and iterator-free; an iterator is freed before its database closes.
// Threads: gets and iterators on one open handle may run from any number of threads at once
// (each thread with its own iterators); open and close need exclusive use of the handle.
// Gets go through the handle's block cache of kWorldDbBlockCacheBytes, which bounds the memory
// the decoded table blocks take; iterators (whole-database scans) read around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qm {

struct WorldDb;      // opaque: the database and its open and read options
struct WorldDbIter;  // opaque: an iterator, a copy of its prefix

// Opens the database folder `path`. On failure returns null and copies LevelDB's error text
// into `err` (cut to err_size - 1 bytes and NUL-terminated) when `err` is non-null and
// `err_size` positive.
//
// Opening writes into the folder (LevelDB replays its log into a new table, writes a new
// MANIFEST): callers open a private shadow of a world's database, never the world's own folder
// (see db_cache.h). Files of the folder that are symbolic links are never written through.
//
// Damage does not fail the open where the rest can be read. A table that the manifest names but
// the folder lacks gets a dangling link in its place (the folder is a private shadow), so the
// database opens and reads of that table fail as reads of a damaged table do. The records of
// the write-ahead logs that LevelDB passes over as it replays them (a failed check, a log that
// ends inside a record) are told by worldDbLogCensus.
WorldDb* worldDbOpen(const char* path, char* err, int32_t err_size);
void worldDbClose(WorldDb* db);

// A new copy of the value (free it with worldDbFree), or null with *out_len 0 when the key is
// absent, unreadable (damaged table, unknown compression), empty or null.
uint8_t* worldDbGet(WorldDb* db, const uint8_t* key, int32_t key_len, int32_t* out_len);
// The same, telling an unreadable key from an absent one: when the read failed inside LevelDB
// (or its copy could not be made), `*error` (when non-null) is set to LevelDB's text; it is
// left as it was for a found or absent key.
uint8_t* worldDbGetChecked(WorldDb* db, const uint8_t* key, int32_t key_len, int32_t* out_len, std::string* error);
void worldDbFree(uint8_t* buffer);

// An iterator at the first key not less than the prefix (an empty prefix: the first key).
WorldDbIter* worldDbIterPrefix(WorldDb* db, const uint8_t* prefix, int32_t prefix_len);
// True while the iterator stands on a key that begins with the prefix.
bool worldDbIterValid(WorldDbIter* it);
// The current key or value; valid until the iterator moves or is freed.
const uint8_t* worldDbIterKey(WorldDbIter* it, int32_t* out_len);
const uint8_t* worldDbIterValue(WorldDbIter* it, int32_t* out_len);
void worldDbIterNext(WorldDbIter* it);
// LevelDB's text when the scan met a failed read (a damaged or cut table: the keys in it are
// passed over, so the scan is incomplete); empty while every read succeeded. Asked once the
// iterator is no longer valid, it tells whether the whole range was seen.
std::string worldDbIterError(WorldDbIter* it);
void worldDbIterFree(WorldDbIter* it);

// Gets and scans that failed inside LevelDB since the open (a damaged table, a table file
// that shrank, went missing or changed on disk); absent keys do not count. Such a get reads
// as absent and such a scan ends early; these tell the caller why.
uint64_t worldDbReadFailures(WorldDb* db);
// LevelDB's text of the latest failed read (it names the opened folder's files); empty when none.
std::string worldDbLastReadError(WorldDb* db);

// Which of the database's tables read whole: every live table is read block by block with
// checksums verified. `tables` counts them, `damaged` those in which a read failed: a damaged
// block, index or footer (LevelDB's text of the first in `first_error`), or a table file that
// is missing or cannot be opened (counted in `missing` too, the first one's text in
// `first_missing`).
struct WorldDbTableCensus {
    uint64_t tables = 0;
    uint64_t damaged = 0;
    std::string first_error;
    uint64_t missing = 0;
    std::string first_missing;
};
WorldDbTableCensus worldDbCheckTables(WorldDb* db);
// The number of live tables, from the database's description of its levels (nothing is read).
uint64_t worldDbTableCount(WorldDb* db);

// What the open met in the write-ahead logs it replayed. Records that fail their check are
// passed over (LevelDB drops the rest of their 32 KiB block), and a log that ends inside a
// record ends there; the keys those records held are missing from the database. `logs` counts
// the logs replayed, `damaged` those in which records were passed over or that end inside a
// record (`cut`), with the first damage as "<log file>: <text>" in `first_error`.
struct WorldDbLogCensus {
    uint64_t logs = 0;
    uint64_t damaged = 0;
    bool cut = false;
    uint64_t drops = 0;          // records (or runs of them) passed over
    uint64_t dropped_bytes = 0;  // as LevelDB counts what it passed over
    std::string first_error;
};
WorldDbLogCensus worldDbLogCensus(WorldDb* db);

// The check of one log file (as the open makes it of every log it replays): its records read
// with checksums verified, and its record headers followed to its end.
WorldDbLogCensus worldDbCheckLog(const std::string& log_file);

// Size of a database's block cache (decoded table blocks kept for later gets).
inline constexpr size_t kWorldDbBlockCacheBytes = size_t{32} << 20;

// Largest inflated table block accepted; a larger one counts as damaged (its keys read as absent).
inline constexpr size_t kWorldDbInflateLimit = size_t{64} << 20;
// Appends the inflated zlib (window 15) or raw deflate (window -15) stream to `out`; false for a
// damaged or cut stream or one that inflates past `limit` bytes.
bool inflate_capped(const char* input, size_t length, std::string& out, int window, size_t limit);

}  // namespace qm
