// Chunks a Java world keeps loaded: ticket data and force-loaded chunks of a
// dimension.
// Free functions without shared state; safe to call from any thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace qm {

// [{"chunkX", "chunkZ", "ticketType", "level"}], tickets first, then forced
// chunks. Bedrock worlds and worlds without readable ticket data give [].
nlohmann::ordered_json list_chunk_tickets(const std::string& world_dir, const std::string& edition,
                                          const std::string& dimension);

}  // namespace qm
