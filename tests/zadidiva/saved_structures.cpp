/*
 * Collects the structure starts saved in the .mca files of a folder by reading each of the 32 by
 * 32 chunk slots. For every chunk it looks in both Level/Structures/Starts and structures/starts.
 * Each start compound becomes a SavedStart with a normalised id, its chunk position and its box.
 * Chunks that do not decode are skipped without failing the test.
 */
#include "saved_structures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "world/nbt.h"
#include "world/region_reader.h"

namespace {

std::string bareId(std::string_view id) {
    std::string s(id);
    // Only a leading "minecraft:" is removed, then the id is lower-cased, so "minecraft:Fortress"
    // and "fortress" give the same id.
    if (s.rfind("minecraft:", 0) == 0) s = s.substr(10);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

void readStarts(const qm::NbtValue& starts, std::vector<SavedStart>& out) {
    const qm::NbtCompound* c = qm::nbt_as_compound(&starts);
    if (!c) return;
    for (const qm::NbtEntry& e : c->entries) {
        const qm::NbtValue& s = e.value;
        auto id = qm::nbt_as_string(qm::nbt_child(s, "id"));
        if (!id || *id == "INVALID") continue;
        SavedStart st;
        st.id = bareId(*id);
        st.chunkX = qm::nbt_as_int(qm::nbt_child(s, "ChunkX")).value_or(0);
        // Missing chunk coordinates read as 0 instead of dropping the start.
        st.chunkZ = qm::nbt_as_int(qm::nbt_child(s, "ChunkZ")).value_or(0);
        // The box is copied only when BB holds exactly six ints; otherwise it stays all zero.
        if (const auto* bb = qm::nbt_as_int_array(qm::nbt_child(s, "BB")); bb && bb->size() == 6)
            std::copy(bb->begin(), bb->end(), st.box);
        out.push_back(st);
    }
}

}  // namespace

std::vector<SavedStart> readSavedStarts(const std::string& folder) {
    std::vector<SavedStart> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".mca") continue;
        std::ifstream f(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        for (int lz = 0; lz < 32; lz++) {
            for (int lx = 0; lx < 32; lx++) {
                auto root = qm::read_region_chunk(bytes, lx, lz);
                if (!root) continue;
                const qm::NbtValue* level = qm::nbt_child(*root, "Level");
                if (const qm::NbtValue* st = qm::nbt_child(qm::nbt_child(level, "Structures"), "Starts"))
                    readStarts(*st, out);
                // Both layouts are tried on every chunk, so a chunk holding both lists contributes
                // the starts of both.
                if (const qm::NbtValue* st = qm::nbt_child(qm::nbt_child(*root, "structures"), "starts"))
                    readStarts(*st, out);
            }
        }
    }
    return out;
}
