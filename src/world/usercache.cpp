/*
 * Reads usercache.json from the world folder's parent, then from its grandparent, and returns the
 * first result that has any entry. The result maps lower-cased UUID text to player name.
 * read_candidate returns an empty map for a file that read_whole_file does not deliver, that fails
 * to parse, or that is not an array, so the search moves on to the next folder.
 */
#include "world/usercache.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "common/file_io.h"

namespace qm {

namespace {

std::map<std::string, std::string> read_candidate(const std::filesystem::path& file) {
    std::map<std::string, std::string> out;
    const auto bytes = read_whole_file(file, kSmallFileLimit);
    if (!bytes) return out;
    const nlohmann::json doc = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_array()) return out;
    for (const auto& e : doc) {
        if (!e.is_object()) continue;
        auto name = e.find("name");
        auto uuid = e.find("uuid");
        // An entry that lacks either member, or whose member is not a string, is skipped without
        // failing the file.
        if (name == e.end() || uuid == e.end() || !name->is_string() || !uuid->is_string()) continue;
        std::string key = uuid->get<std::string>();
        // Only ASCII letters are lowered. UUIDs that differ only in case collapse to one key, and
        // the later entry's name wins.
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        out[key] = name->get<std::string>();
    }
    return out;
}

}  // namespace

std::map<std::string, std::string> read_usercache(const std::filesystem::path& world_dir) {
    const std::filesystem::path parent = world_dir.parent_path();
    for (const auto& dir : {parent, parent.parent_path()}) {
        auto map = read_candidate(dir / "usercache.json");
        // A file that parses but has no usable entry also counts as empty, so the grandparent is
        // tried.
        if (!map.empty()) return map;
    }
    return {};
}

}  // namespace qm
