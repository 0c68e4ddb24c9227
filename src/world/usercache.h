// The server's usercache.json: which name belongs to which player UUID.
// Free functions without shared state; safe to call from any thread.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace qm {

// Map from lower-case UUID text to player name, from the first of
// <world>/../usercache.json and <world>/../../usercache.json that yields at
// least one entry. Never fails: empty when no candidate yields anything.
std::map<std::string, std::string> read_usercache(const std::filesystem::path& world_dir);

}  // namespace qm
