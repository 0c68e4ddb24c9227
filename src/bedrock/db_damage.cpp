/*
 * Builds the damage report of a Bedrock database from the chunk-key scan's failure and the
 * censuses of its tables and logs: the counts go into a BedrockDbDamage, and each finding adds one
 * sentence to its message. Table sentences come only when the scan failed and a table census was
 * given; log sentences come whenever a log census is given. world_text turns each LevelDB error
 * text into the text shown to the user.
 */
#include "bedrock/db_damage.h"

#include <vector>

namespace qm {

namespace {

// Only exactly 1 takes the singular, so 0 reads "0 tables".
std::string plural(std::uint64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

}  // namespace

BedrockDbDamage describe_bedrock_db_damage(const std::string& folder, const std::string& scan_failure,
                                           const WorldDbTableCensus* tables, std::uint64_t table_count,
                                           const WorldDbLogCensus* logs,
                                           const std::function<std::string(const std::string&)>& world_text) {
    BedrockDbDamage d;
    std::vector<std::string> sentences;
    if (!scan_failure.empty() && tables) {
        // Damage: the scan passed over the blocks it could not read; everything else of the
        // world is in the index. Which tables are damaged was found by reading each whole.
        const WorldDbTableCensus& census = *tables;
        d.tables = census.damaged;
        d.of_tables = census.tables;
        d.missing_tables = census.missing;
        const std::string of = " of the " + std::to_string(census.tables) + plural(census.tables, " table", " tables") +
                               " of the database in " + folder;
        // Damaged tables other than missing ones could be opened but not read whole: damaged 3 and
        // missing 1 gives "2 of the 5 tables ... could not be read whole".
        if (const std::uint64_t broken = census.damaged - census.missing; broken > 0) {
            sentences.push_back(std::to_string(broken) + of + " could not be read whole (" +
                                world_text(census.first_error) + "); the chunks stored in " +
                                plural(broken, "its", "their") + " damaged parts are missing from the map");
        }
        if (census.missing > 0) {
            sentences.push_back(std::to_string(census.missing) + of + plural(census.missing, " is", " are") +
                                " missing or cannot be opened (" + world_text(census.first_missing) +
                                "); the chunks stored in " + plural(census.missing, "it", "them") +
                                " are missing from the map");
        }
        // The scan failed, yet reading each table whole found none damaged, so only the scan's own
        // error can be named.
        if (census.damaged == 0) {
            sentences.push_back("Part of the database in " + folder + " could not be read (" + world_text(scan_failure) +
                                "); the chunks stored there are missing from the map");
        }
    } else {
        // Without a failed scan or a census, only the table total is kept and no table sentence is
        // written.
        d.of_tables = table_count;
    }
    if (logs) {
        d.logs = logs->damaged;
        // "The log" is used only when the world has one log and it is damaged; otherwise, for
        // example, "2 of the 3 logs".
        const std::string which = logs->damaged == 1 && logs->logs == 1
                                      ? std::string("The log")
                                      : std::to_string(logs->damaged) + " of the " + std::to_string(logs->logs) +
                                            plural(logs->logs, " log", " logs");
        // Dropped records mean whole changes were passed over; with none dropped, the log only
        // stops inside its last record, so just the latest changes are lost.
        if (logs->drops > 0) {
            sentences.push_back(which + " of the database in " + folder + " could not be read whole (" +
                                world_text(logs->first_error) + "); the changes stored in " +
                                plural(logs->damaged, "its", "their") + " damaged records are missing from the map");
        } else {
            sentences.push_back(which + " of the database in " + folder + plural(logs->damaged, " ends", " end") +
                                " inside a record (" + world_text(logs->first_error) +
                                "); the changes logged last are missing from the map");
        }
    }
    // Sentences are joined by ". " with no final period.
    for (const std::string& sentence : sentences) {
        if (!d.message.empty()) d.message += ". ";
        d.message += sentence;
    }
    return d;
}

}  // namespace qm
