/*
 * Reads every present chunk of the .mca files in a folder and turns those in the top-level
 * sections layout into SectionChunk records. Each record holds the bare status, each section's 64
 * biome names unpacked from its palette, and the WORLD_SURFACE and OCEAN_FLOOR heightmaps shifted
 * to world heights. Absent slots are skipped and slots that fail to decode fail the test. Chunks
 * without xPos, zPos or Status are dropped without a failure.
 */
#include "section_chunks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/file_io.h"
#include "world/nbt.h"
#include "world/region_reader.h"

namespace {

std::string bare(std::string_view s) {
    // Only the prefix is removed; case is kept as stored.
    if (s.rfind("minecraft:", 0) == 0) s.remove_prefix(10);
    return std::string(s);
}

int bitsFor(size_t n) {
    // Smallest b with 2^b at least n: 1 entry gives 0 bits, 2 give 1, 5 give 3.
    int b = 0;
    while ((size_t(1) << b) < n) b++;
    return b;
}

// Values packed without spanning longs.
int64_t packedAt(const std::vector<int64_t>& data, int bits, int index) {
    const int perLong = 64 / bits;
    // at() throws std::out_of_range instead of reading past a short array.
    const uint64_t word = uint64_t(data.at(size_t(index / perLong)));
    return int64_t((word >> ((index % perLong) * bits)) & ((uint64_t(1) << bits) - 1));
}

void readChunk(const qm::NbtValue& root, std::vector<SectionChunk>& out) {
    SectionChunk c;
    auto x = qm::nbt_as_int(qm::nbt_child(root, "xPos"));
    auto z = qm::nbt_as_int(qm::nbt_child(root, "zPos"));
    auto yMin = qm::nbt_as_int(qm::nbt_child(root, "yPos"));
    auto status = qm::nbt_as_string(qm::nbt_child(root, "Status"));
    if (!x || !z || !status) return;
    c.x = *x;
    c.z = *z;
    c.status = bare(*status);
    if (const qm::NbtList* sections = qm::nbt_as_list(qm::nbt_child(root, "sections"))) {
        for (const qm::NbtValue& s : sections->items) {
            auto y = qm::nbt_as_int(qm::nbt_child(s, "Y"));
            const qm::NbtValue* biomes = qm::nbt_child(s, "biomes");
            const qm::NbtList* palette = qm::nbt_as_list(qm::nbt_child(biomes, "palette"));
            if (!y || !palette || palette->items.empty()) continue;
            SectionBiomes sb;
            sb.y = *y;
            const int bits = bitsFor(palette->items.size());
            const std::vector<int64_t>* data = qm::nbt_as_long_array(qm::nbt_child(biomes, "data"));
            for (int i = 0; i < 64; i++) {
                // Zero bits means a one-entry palette, so every cell takes entry 0 and no data is
                // read.
                int64_t k = bits == 0 || !data ? 0 : packedAt(*data, bits, i);
                if (k >= int64_t(palette->items.size())) {
                    ADD_FAILURE() << "palette index out of range in chunk " << c.x << "," << c.z;
                    // Returning here drops the whole chunk, including sections already decoded.
                    return;
                }
                auto name = qm::nbt_as_string(&palette->items[size_t(k)]);
                // A palette entry that is not a string leaves an empty name.
                sb.names[size_t(i)] = name ? bare(*name) : std::string();
            }
            c.sections.push_back(std::move(sb));
        }
    }
    const qm::NbtValue* maps = qm::nbt_child(root, "Heightmaps");
    if (const std::vector<int64_t>* ws = qm::nbt_as_long_array(qm::nbt_child(maps, "WORLD_SURFACE"))) {
        // Heights are 9-bit values, 7 to a long, counted from the chunk's bottom. yPos -4 gives
        // base -64, so a stored 127 is height 63; a missing yPos also assumes -64.
        const int base = yMin ? *yMin * 16 : -64;
        for (int i = 0; i < 256; i++) c.worldSurface.push_back(int32_t(packedAt(*ws, 9, i)) + base);
    }
    if (const std::vector<int64_t>* of = qm::nbt_as_long_array(qm::nbt_child(maps, "OCEAN_FLOOR"))) {
        const int base = yMin ? *yMin * 16 : -64;
        for (int i = 0; i < 256; i++) c.oceanFloor.push_back(int32_t(packedAt(*of, 9, i)) + base);
    }
    out.push_back(std::move(c));
}

}  // namespace

std::vector<SectionChunk> readSectionChunks(const std::string& folder) {
    std::vector<SectionChunk> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".mca") continue;
        const std::vector<uint8_t> bytes = qm::read_whole_file(entry.path()).value_or(std::vector<uint8_t>{});
        for (int lz = 0; lz < 32; lz++)
            for (int lx = 0; lx < 32; lx++) {
                qm::ChunkRead r = qm::read_region_chunk_ex(bytes, lx, lz);
                // Absent slots are normal and pass silently; a present slot that does not decode
                // fails the test.
                if (r.slot == qm::ChunkSlot::Absent) continue;
                if (!r.root) {
                    ADD_FAILURE() << "unreadable chunk " << lx << "," << lz << " in " << entry.path();
                    continue;
                }
                readChunk(*r.root, out);
            }
    }
    return out;
}
