// BedrockDbDamage: the damage report of an open Bedrock database, what of it could not be read
// because it is damaged (damaged or missing tables, log records passed over or cut short), in
// sentences for the page and in counts.
//
// Ownership: plain values. Threads: describe_bedrock_db_damage only builds texts; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "bedrock/world_db.h"

namespace qm {

struct BedrockDbDamage {
    // Sentences for the page, joined by ". ", e.g. "1 of the 8 tables of the database in
    // /w/db could not be read whole (/w/db/000288.ldb: Corruption: block checksum
    // mismatch); the chunks stored in its damaged parts are missing from the map", "1 of
    // the 8 tables of the database in /w/db is missing or cannot be opened (NotFound:
    // /w/db/000285.ldb: No such file or directory); the chunks stored in it are missing
    // from the map", "The log of the database in /w/db could not be read whole
    // (/w/db/000003.log: Corruption: checksum mismatch); the changes stored in its damaged
    // records are missing from the map", "The log of the database in /w/db ends inside a
    // record (/w/db/000003.log: Corruption: the log ends inside a record (cut short)); the
    // changes logged last are missing from the map".
    std::string message;
    std::uint64_t tables = 0;          // tables in which a read failed, missing ones included
    std::uint64_t of_tables = 0;       // live tables of the database
    std::uint64_t missing_tables = 0;  // of `tables`: missing or cannot be opened
    std::uint64_t logs = 0;            // write-ahead logs with records passed over or cut short
};

// The report for the database of the world's db folder `folder` (named in the sentences):
// `scan_failure` is the text of the read that failed during the scan of its keys (empty: every
// key was read) and `tables` the check of every table, made for a scan failure only (null
// otherwise, when `table_count` live tables count); `logs` is the census of the logs the open
// replayed when records of them are missing (null: none). `world_text` turns a LevelDB text,
// which names the files the database was opened from, into one naming the world's files.
BedrockDbDamage describe_bedrock_db_damage(const std::string& folder, const std::string& scan_failure,
                                           const WorldDbTableCensus* tables, std::uint64_t table_count,
                                           const WorldDbLogCensus* logs,
                                           const std::function<std::string(const std::string&)>& world_text);

}  // namespace qm
