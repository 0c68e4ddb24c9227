// libFuzzer target: the first byte picks the encoding (even: big-endian Java NBT, odd:
// little-endian Bedrock roots); the rest is parsed as entities and written as JSON.
#include <cstddef>
#include <cstdint>
#include <span>

#include "markers/bedrock_source.h"
#include "markers/block_entity_parser.h"
#include "markers/entity_parser.h"
#include "markers/item_stack.h"
#include "world/nbt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        auto root = qm::parse_nbt(rest, std::size_t{1} << 16);
        if (!root) return 0;
        if (auto e = qm::parse_game_entity(*root)) (void)qm::game_entity_json(*e).dump();
        for (const qm::NbtValue& e : qm::nbt_get_list(*root, "Entities"))
            if (auto g = qm::parse_game_entity(e)) (void)qm::game_entity_json(*g).dump();
    } else {
        for (qm::NbtValue& root : qm::le_nbt_roots_as_nbt(rest)) {
            if (auto e = qm::parse_game_entity(root)) (void)qm::game_entity_json(*e).dump();
            const std::string id = qm::java_block_entity_id(qm::nbt_get_string(root, "id"));
            if (id.empty()) continue;
            qm::adapt_bedrock_block_entity(root, id);
            (void)qm::parse_block_entity(root);
        }
    }
    return 0;
}
