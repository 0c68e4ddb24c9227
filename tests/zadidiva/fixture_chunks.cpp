/*
 * Reads the game's region files and pulls out, for each chunk, the fields the fixture tests
 * compare: xPos, zPos, Status, Biomes and the OCEAN_FLOOR heightmap, taken only inside the Level
 * compound. readRegionBiomes reads the 1024-entry location table, inflates each chunk with zlib
 * and hands the bytes to the recursive readCompound and readPayload pair through a bounds-checked
 * Cursor. That pair fills a Found. A chunk is kept only when its position and biomes were found.
 * readFolderBiomes joins the results of all .mca files in name order, and oceanFloorAt unpacks one
 * 9-bit height from the stored long array.
 */
#include "fixture_chunks.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Once ok turns false, need keeps returning false, so later reads yield 0 or empty and skips do
// nothing; callers can check ok once at the end. Testing n - pos < k avoids the overflow that pos
// + k could cause.
struct Cursor {
    const uint8_t* p;
    size_t n;
    size_t pos = 0;
    bool ok = true;
    bool need(size_t k) {
        if (!ok || n - pos < k) ok = false;
        return ok;
    }
    // Reads big-endian; for example, bytes 01 02 give 0x0102.
    uint64_t be(int bytes) {
        if (!need(size_t(bytes))) return 0;
        uint64_t v = 0;
        for (int i = 0; i < bytes; i++) v = (v << 8) | p[pos++];
        return v;
    }
    // The string has a 2-byte length prefix followed by raw bytes; a length of 0 gives an empty
    // string.
    std::string str() {
        size_t len = size_t(be(2));
        if (!need(len)) return {};
        std::string s(reinterpret_cast<const char*>(p + pos), len);
        pos += len;
        return s;
    }
    void skip(size_t k) {
        if (need(k)) pos += k;
    }
};

// Records which required fields were seen, so that a chunk without a position or biomes can be
// dropped.
struct Found {
    bool hasX = false, hasZ = false;
    SavedChunk chunk;
    bool hasBiomes = false;
};

// Declared ahead because readCompound and readPayload call each other.
void readPayload(Cursor& c, int type, int depth, const std::string& name, bool inLevel, Found& f);

// The type byte 0 closes the compound. Each named child is read one depth deeper, and a failed
// read ends the loop.
void readCompound(Cursor& c, int depth, bool inLevel, Found& f) {
    while (c.ok) {
        int type = int(c.be(1));
        if (type == 0) return;
        std::string name = c.str();
        readPayload(c, type, depth + 1, name, inLevel, f);
    }
}

void readPayload(Cursor& c, int type, int depth, const std::string& name, bool inLevel, Found& f) {
    // A limit on nesting stops deeply nested input from recursing without bound.
    if (depth > 64) {
        c.ok = false;
        return;
    }
    // Types follow the NBT tag numbering, 1 to 12; any other type marks the data as damaged.
    switch (type) {
        case 1: c.skip(1); break;
        case 2: c.skip(2); break;
        case 3: {
            int32_t v = int32_t(uint32_t(c.be(4)));
            // Position fields count only under Level, so xPos tags elsewhere are ignored.
            if (inLevel && name == "xPos") f.chunk.x = v, f.hasX = true;
            if (inLevel && name == "zPos") f.chunk.z = v, f.hasZ = true;
            break;
        }
        case 4: c.skip(8); break;
        case 5: c.skip(4); break;
        case 6: c.skip(8); break;
        case 7: {
            int32_t len = int32_t(uint32_t(c.be(4)));
            if (len < 0) c.ok = false; else c.skip(size_t(len));
            break;
        }
        case 8: {
            std::string s = c.str();
            if (inLevel && name == "Status") f.chunk.status = s;
            break;
        }
        case 9: {
            int et = int(c.be(1));
            int32_t len = int32_t(uint32_t(c.be(4)));
            if (len < 0) { c.ok = false; break; }
            // List elements have no name and are read with inLevel false, so nothing inside a list
            // is ever captured. The element type byte is read even when the list is empty.
            for (int32_t i = 0; i < len && c.ok; i++) readPayload(c, et, depth + 1, "", false, f);
            break;
        }
        // The root's children are at depth 1, so only a top-level compound named Level turns
        // inLevel on, and it stays on for everything nested inside it.
        case 10: readCompound(c, depth, inLevel || (depth == 1 && name == "Level"), f); break;
        case 11: {
            int32_t len = int32_t(uint32_t(c.be(4)));
            // The whole array length is checked before resize, so a huge bogus length fails
            // instead of allocating.
            if (len < 0 || !c.need(size_t(len) * 4)) { c.ok = false; break; }
            bool want = inLevel && name == "Biomes";
            if (want) f.chunk.biomes.resize(size_t(len));
            for (int32_t i = 0; i < len; i++) {
                int32_t v = int32_t(uint32_t(c.be(4)));
                if (want) f.chunk.biomes[size_t(i)] = v;
            }
            if (want) f.hasBiomes = true;
            break;
        }
        case 12: {
            int32_t len = int32_t(uint32_t(c.be(4)));
            if (len < 0 || !c.need(size_t(len) * 8)) { c.ok = false; break; }
            // Values are appended, so a second OCEAN_FLOOR tag would add to the first rather than
            // replace it.
            bool want = inLevel && name == "OCEAN_FLOOR";
            for (int32_t i = 0; i < len; i++) {
                int64_t v = int64_t(c.be(8));
                if (want) f.chunk.oceanFloor.push_back(v);
            }
            break;
        }
        default: c.ok = false; break;
    }
}

bool inflateAll(const uint8_t* data, size_t n, std::vector<uint8_t>& out) {
    z_stream zs{};
    // A window value of 15 + 32 makes zlib detect either a zlib or a gzip header on its own.
    if (inflateInit2(&zs, 15 + 32) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = uInt(n);
    out.clear();
    uint8_t buf[65536];
    int rc;
    do {
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.insert(out.end(), buf, buf + (sizeof buf - zs.avail_out));
        // Output is capped at 64 MiB; stopping here leaves rc short of Z_STREAM_END, so the call
        // returns false.
        if (out.size() > (64u << 20)) break;
    } while (rc != Z_STREAM_END);
    inflateEnd(&zs);
    // Success means only that the stream ended; if an error or the cap stops the loop, this
    // returns false.
    return rc == Z_STREAM_END;
}

}  // namespace

std::vector<SavedChunk> readRegionBiomes(const std::string& path) {
    std::vector<SavedChunk> result;
    std::ifstream in(path, std::ios::binary);
    // A missing file is recorded as a test failure, but files shorter than the two 4096-byte
    // header tables simply give no chunks.
    if (!in) {
        ADD_FAILURE() << "cannot open " << path;
        return result;
    }
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 8192) return result;
    for (int i = 0; i < 1024; i++) {
        // Each entry holds a 3-byte sector offset and a 1-byte sector count; for example, offset 2
        // means byte 8192.
        uint32_t loc = uint32_t(file[4 * i]) << 16 | uint32_t(file[4 * i + 1]) << 8 | file[4 * i + 2];
        uint8_t count = file[4 * i + 3];
        if (loc == 0 || count == 0) continue;
        size_t off = size_t(loc) * 4096;
        if (off + 5 > file.size()) continue;
        // The 4-byte length includes the compression-type byte at off+4, so the compressed data is
        // len-1 bytes starting at off+5. That byte is not checked, since inflateAll detects the
        // header itself.
        uint32_t len = uint32_t(file[off]) << 24 | uint32_t(file[off + 1]) << 16 | uint32_t(file[off + 2]) << 8 |
                       file[off + 3];
        // A length below 2 would leave no compressed data at all.
        if (len < 2 || off + 4 + len > file.size()) continue;
        std::vector<uint8_t> nbt;
        if (!inflateAll(&file[off + 5], len - 1, nbt)) {
            ADD_FAILURE() << "cannot inflate chunk " << i << " of " << path;
            continue;
        }
        Cursor c{nbt.data(), nbt.size()};
        Found f;
        // The root must be a compound (type 10); its name is read and discarded.
        if (c.be(1) != 10) continue;
        c.str();
        readCompound(c, 0, false, f);
        if (!c.ok) {
            ADD_FAILURE() << "damaged NBT in chunk " << i << " of " << path;
            continue;
        }
        if (f.hasX && f.hasZ && f.hasBiomes) result.push_back(std::move(f.chunk));
    }
    return result;
}

std::vector<SavedChunk> readFolderBiomes(const std::string& folder) {
    std::vector<SavedChunk> all;
    std::vector<std::string> files;
    std::error_code ec;
    // Errors while listing the folder are reported as a failure; an error during iteration just
    // ends the listing.
    std::filesystem::directory_iterator it(folder, ec), end;
    if (ec) {
        ADD_FAILURE() << "cannot list " << folder << ": " << ec.message();
        return all;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        if (it->path().extension() == ".mca") files.push_back(it->path().string());
    }
    // Sorting keeps the order of chunks stable from run to run.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        auto part = readRegionBiomes(f);
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

int32_t oceanFloorAt(const SavedChunk& c, int x, int z, bool spanning) {
    // x and z are the column within the chunk, so index ranges from 0 to 255.
    const size_t index = size_t(z) * 16 + size_t(x);
    const auto& m = c.oceanFloor;
    if (spanning) {
        // Spanning packing stores 9-bit entries back to back across words. For example, index 7
        // starts at bit 63 of word 0, so 8 of its bits come from word 1.
        size_t bit = index * 9, word = bit / 64, off = bit % 64;
        if (word >= m.size()) return -1;
        uint64_t v = uint64_t(m[word]) >> off;
        if (off > 55) {
            if (word + 1 >= m.size()) return -1;
            v |= uint64_t(m[word + 1]) << (64 - off);
        }
        return int32_t(v & 511);
    }
    // Non-spanning packing fits 7 entries (63 bits) in each word and leaves the top bit unused;
    // for example, index 7 is word 1 at offset 0.
    size_t word = index / 7, off = (index % 7) * 9;
    if (word >= m.size()) return -1;
    return int32_t((uint64_t(m[word]) >> off) & 511);
}

// Both the bare and the namespaced status strings count as full.
bool isFullChunk(const SavedChunk& c) { return c.status == "full" || c.status == "minecraft:full"; }
