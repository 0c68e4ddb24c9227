// libFuzzer target: the little-endian NBT reader and the Bedrock level.dat parser on any bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "bedrock/le_nbt.h"
#include "bedrock/level_dat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    (void)qm::read_le_nbt_roots(bytes);
    for (int tag = 0; tag <= 13; ++tag) {
        qm::LeNbtCursor read(bytes);
        (void)qm::read_le_nbt_payload(read, tag);
        qm::LeNbtCursor skip(bytes);
        qm::skip_le_nbt_payload(skip, tag);
    }
    (void)qm::parse_bedrock_level_dat(std::string_view(reinterpret_cast<const char*>(data), size), "w");
    return 0;
}
