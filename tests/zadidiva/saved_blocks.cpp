/*
 * Scans every .mca file of a folder, decodes each of its 32 by 32 chunk slots through the
 * program's region and NBT readers, and keeps only chunks whose Status is full. For each such
 * chunk it records the chunk position, then walks the sections and maps each palette entry to the
 * index of a wanted name. It unpacks a section's 4096 packed palette indices only when some entry
 * matched. Whether a "Level" compound exists decides every key name that follows, and the data
 * version decides how the longs are unpacked.
 */
#include "saved_blocks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/file_io.h"
#include "world/nbt.h"
#include "world/region_reader.h"

namespace {

std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    return qm::read_whole_file(p).value_or(std::vector<uint8_t>{});
}

bool isFull(std::string_view s) { return s == "full" || s == "minecraft:full"; }

// Palette index of block i (0..4095) in the packed longs.
size_t paletteIndex(const std::vector<int64_t>& data, int i, int bits, bool spanning) {
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    // Without spanning, each long holds floor(64 / bits) values and its leftover high bits are
    // unused. With bits 5 there are 12 values per long, so block 25 sits in long 2 at shift 5.
    if (!spanning) {
        const int perLong = 64 / bits;
        return size_t((uint64_t(data[size_t(i / perLong)]) >> ((i % perLong) * bits)) & mask);
    }
    // With spanning, values run on across long boundaries. With bits 5, block 12 starts at bit 60,
    // so its low 4 bits come from long 0 and the fifth from the lowest bit of long 1.
    const int64_t bit = int64_t(i) * bits;
    const size_t word = size_t(bit >> 6);
    const int off = int(bit & 63);
    uint64_t v = uint64_t(data[word]) >> off;
    if (off + bits > 64) v |= uint64_t(data[word + 1]) << (64 - off);
    return size_t(v & mask);
}

}  // namespace

SavedBlocks findSavedBlocks(const std::string& folder, const std::vector<std::string>& names) {
    SavedBlocks out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path().extension() != ".mca") continue;
        const auto region = readFile(e.path());
        for (int lz = 0; lz < 32; lz++)
            for (int lx = 0; lx < 32; lx++) {
                const auto root = qm::read_region_chunk(region, lx, lz);
                if (!root) continue;
                // A missing DataVersion reads as 0, which selects the spanning packing below.
                const int32_t dataVersion = qm::nbt_as_int(qm::nbt_child(*root, "DataVersion")).value_or(0);
                const qm::NbtValue* level = qm::nbt_child(*root, "Level");
                // Chunks with a "Level" compound keep their data inside it, the others at the
                // root, so each later key name is picked by whether level was found.
                const qm::NbtValue* chunk = level ? level : &*root;
                const auto status = qm::nbt_as_string(qm::nbt_child(chunk, "Status"));
                if (!status || !isFull(*status)) continue;
                const auto cx = qm::nbt_as_int(qm::nbt_child(chunk, "xPos"));
                const auto cz = qm::nbt_as_int(qm::nbt_child(chunk, "zPos"));
                if (!cx || !cz) {
                    ADD_FAILURE() << "chunk without position in " << e.path();
                    continue;
                }
                // Recorded before the sections are looked at, so a full chunk with no sections or
                // no wanted blocks still appears in fullChunks.
                out.fullChunks.insert({*cx, *cz});
                const auto* sections = qm::nbt_as_list(qm::nbt_child(chunk, level ? "Sections" : "sections"));
                if (!sections) continue;
                // Data versions below 2527 let a value straddle two longs; from 2527 on, values
                // never do.
                const bool spanning = dataVersion < 2527;
                for (const auto& s : sections->items) {
                    const auto sy = qm::nbt_as_int(qm::nbt_child(s, "Y"));
                    const qm::NbtValue* states = level ? &s : qm::nbt_child(s, "block_states");
                    const auto* palette = qm::nbt_as_list(qm::nbt_child(states, level ? "Palette" : "palette"));
                    if (!sy || !palette) continue;
                    // wanted maps each palette entry to the index of its name in names, or -1; if
                    // a name is listed twice, the later index wins.
                    std::vector<int> wanted(palette->items.size(), -1);
                    bool any = false;
                    for (size_t i = 0; i < palette->items.size(); i++) {
                        const auto n = qm::nbt_as_string(qm::nbt_child(palette->items[i], "Name"));
                        for (size_t k = 0; n && k < names.size(); k++)
                            if (*n == names[k]) wanted[i] = int(k), any = true;
                    }
                    if (!any) continue;
                    const auto* data =
                        qm::nbt_as_long_array(qm::nbt_child(states, level ? "BlockStates" : "data"));
                    // Indices take at least 4 bits, and more once the palette outgrows them: 16
                    // entries need 4 bits, 17 need 5.
                    int bits = 4;
                    while ((size_t(1) << bits) < palette->items.size()) bits++;
                    for (int i = 0; i < 4096; i++) {
                        // With no data array, or an empty one, every block takes palette entry 0.
                        const size_t idx = data && !data->empty() ? paletteIndex(*data, i, bits, spanning) : 0;
                        // Block i is ordered y, z, x from most to least significant bits, so i =
                        // 4095 is local x 15, z 15, y 15, added to the chunk and section origins.
                        if (idx < wanted.size() && wanted[idx] >= 0)
                            out.blocks.push_back({*cx * 16 + (i & 15), *sy * 16 + (i >> 8), *cz * 16 + ((i >> 4) & 15),
                                                  wanted[idx]});
                    }
                }
            }
    }
    return out;
}
