// libFuzzer target: big-endian NBT read as an item, a container and a block entity, then
// written as JSON. Damaged or hostile trees must give fewer records, never a crash.
#include <cstddef>
#include <cstdint>
#include <span>

#include "markers/block_entity_parser.h"
#include "markers/item_stack.h"
#include "world/nbt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto root = qm::parse_nbt(std::span<const std::uint8_t>(data, size), std::size_t{1} << 16);
    if (!root) return 0;
    if (auto item = qm::read_item_stack(*root, 0, 0)) (void)qm::item_stack_json(*item).dump();
    (void)qm::item_stacks_json(qm::read_container_items(*root)).dump();
    (void)qm::read_custom_name(*root);
    (void)qm::text_component_to_plain(*root);
    if (auto be = qm::parse_block_entity(*root)) (void)qm::block_entity_json(*be).dump();
    (void)qm::block_entities_json(qm::parse_block_entities(*root)).dump();
    return 0;
}
