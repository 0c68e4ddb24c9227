// libFuzzer target: the sub-chunk decoder on any bytes, every block of every storage looked up.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bedrock/chunk_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto storages = qm::decode_subchunk_storage(std::span<const uint8_t>(data, size));
    if (!storages) return 0;
    size_t total = 0;
    for (const auto& s : *storages) {
        for (int i = 0; i < 4096; ++i) total += s.name_at(i).size();
    }
    return total == static_cast<size_t>(-1) ? 1 : 0;
}
