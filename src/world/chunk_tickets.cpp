/*
 * Lists the chunks a Java world keeps loaded in one dimension as JSON. It reads the gzip NBT at
 * the dimensions/minecraft ticket path and falls back to the legacy data/chunks.dat only when the
 * first yields nothing. Entries are looked up under "data" when present, else at the root.
 * "tickets" entries come first, then each "Forced" long, split into two chunk coordinates.
 */
#include "world/chunk_tickets.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "common/dimension.h"
#include "world/chunk_columns.h"
#include "world/nbt_file.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

std::optional<NbtValue> try_read(const fs::path& p) {
    // Any error reported by status, or any read or decode failure, gives nullopt, so the caller
    // can try the next path.
    std::error_code ec;
    (void)fs::status(p, ec);
    if (ec) return std::nullopt;
    auto r = read_gzip_nbt_file(p);
    if (!r) return std::nullopt;
    return std::move(r).value();
}

}  // namespace

nlohmann::ordered_json list_chunk_tickets(const std::string& world_dir, const std::string& edition,
                                          const std::string& dimension) {
    using ojson = nlohmann::ordered_json;
    ojson out = ojson::array();
    if (edition == "bedrock") return out;

    const fs::path world(world_dir);
    fs::path first, second;
    const Dimension d = dimension_or_overworld(dimension);
    first = world / "dimensions/minecraft" / dimension_folder(d) / "data/minecraft/chunk_tickets.dat";
    second = world / legacy_dimension_folder(d) / "data/chunks.dat";
    std::optional<NbtValue> root = try_read(first);
    if (!root) root = try_read(second);
    if (!root) return out;

    const NbtValue* data = nbt_child(*root, "data");
    // Files with and without a "data" wrapper are both read.
    const NbtValue* lookup = data != nullptr ? data : &*root;

    if (const NbtList* tickets = nbt_as_list(nbt_child(lookup, "tickets"))) {
        for (const NbtValue& t : tickets->items) {
            const auto* pos = nbt_as_int_array(nbt_child(t, "chunk_pos"));
            // A chunk_pos that is missing or does not hold exactly two ints drops the whole
            // ticket.
            if (pos == nullptr || pos->size() != 2) continue;
            ojson e = ojson::object();
            e["chunkX"] = (*pos)[0];
            e["chunkZ"] = (*pos)[1];
            if (auto type = nbt_as_string(nbt_child(t, "type")))
                e["ticketType"] = std::string(strip_minecraft_prefix(*type));
            else
                e["ticketType"] = "unknown";
            const NbtValue* level = nbt_child(t, "level");
            // An int level is used as is. A long level keeps its low 32 bits as a signed value,
            // e.g. 4294967329 gives 33. Any other type gives null.
            if (auto i = nbt_as_int(level))
                e["level"] = *i;
            else if (const auto* l = level ? std::get_if<std::int64_t>(&level->data) : nullptr)
                e["level"] = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*l)));
            else
                e["level"] = nullptr;
            out.push_back(std::move(e));
        }
    }
    if (const auto* forced = nbt_as_long_array(nbt_child(lookup, "Forced"))) {
        for (std::int64_t v : *forced) {
            const auto u = static_cast<std::uint64_t>(v);
            ojson e = ojson::object();
            // X is in the low half and Z in the high half, e.g. 0x00000003FFFFFFFE gives chunkX
            // -2, chunkZ 3.
            e["chunkX"] = static_cast<std::int32_t>(static_cast<std::uint32_t>(u & 0xFFFFFFFFu));
            e["chunkZ"] = static_cast<std::int32_t>(static_cast<std::uint32_t>(u >> 32));
            e["ticketType"] = "forced";
            e["level"] = nullptr;
            out.push_back(std::move(e));
        }
    }
    return out;
}

}  // namespace qm
