// Test-only writer of hostile region files: chunks full of chests whose items carry long
// names, or a storage hall of chests full of full shulker boxes, built as raw big-endian NBT without the program's code, for the unit tests and the
// served program's tests alike.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::test {

struct HostileChests {
    int chunks = 31;            // local chunks 0.. in location-table order
    int chests_per_chunk = 36;
    int items_per_chest = 27;
    std::size_t name_bytes = 60000;  // each item's custom name, plain text
};

namespace hostile_detail {
inline void be(std::vector<std::uint8_t>& b, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void str(std::vector<std::uint8_t>& b, std::string_view s) {
    be(b, s.size(), 2);
    // As bytes, so that a name of tens of thousands of letters is one copy, not a loop.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    b.insert(b.end(), bytes, bytes + s.size());
}
inline void tag(std::vector<std::uint8_t>& b, std::uint8_t t, const std::string& name) {
    b.push_back(t);
    str(b, name);
}
inline void int_(std::vector<std::uint8_t>& b, const std::string& name, std::int32_t v) {
    tag(b, 3, name);
    be(b, static_cast<std::uint32_t>(v), 4);
}
}  // namespace hostile_detail

// The zlib payload of one chunk at (cx, cz): "block_entities" of chests at y 64 whose every
// slot holds stone named by `name_bytes` letters.
inline std::vector<std::uint8_t> hostile_chest_chunk(const HostileChests& h, std::int32_t cx, std::int32_t cz) {
    using namespace hostile_detail;
    std::vector<std::uint8_t> b;
    tag(b, 10, "");
    int_(b, "DataVersion", 2860);
    int_(b, "xPos", cx);
    int_(b, "zPos", cz);
    tag(b, 9, "block_entities");
    b.push_back(10);
    be(b, static_cast<std::uint32_t>(h.chests_per_chunk), 4);
    const std::string name(h.name_bytes, 'a');
    for (int c = 0; c < h.chests_per_chunk; ++c) {
        tag(b, 8, "id");
        str(b, "minecraft:chest");
        int_(b, "x", cx * 16 + c % 16);
        int_(b, "y", 64 + c / 256);
        int_(b, "z", cz * 16 + (c / 16) % 16);
        tag(b, 9, "Items");
        b.push_back(10);
        be(b, static_cast<std::uint32_t>(h.items_per_chest), 4);
        for (int i = 0; i < h.items_per_chest; ++i) {
            tag(b, 1, "Slot");
            b.push_back(static_cast<std::uint8_t>(i));
            tag(b, 8, "id");
            str(b, "minecraft:stone");
            tag(b, 1, "Count");
            b.push_back(64);
            tag(b, 10, "tag");
            tag(b, 10, "display");
            tag(b, 8, "Name");
            // Longer than an NBT string may be: the text is cut into the longest that fits.
            str(b, std::string_view(name).substr(0, 65535));
            b.push_back(0);  // display
            b.push_back(0);  // tag
            b.push_back(0);  // item
        }
        b.push_back(0);  // chest
    }
    b.push_back(0);  // root
    uLongf size = compressBound(static_cast<uLong>(b.size()));
    std::vector<std::uint8_t> out(size);
    compress2(out.data(), &size, b.data(), static_cast<uLong>(b.size()), 1);
    out.resize(size);
    return out;
}

// A region file r.0.0.mca of `chunks` chunks (local chunks 0.. in location-table order), each
// the zlib payload `payload(cx, cz)` gives.
template <class Payload>
std::vector<std::uint8_t> region_of_chunks(int chunks, Payload&& payload_of) {
    using namespace hostile_detail;
    std::vector<std::uint8_t> out(8192, 0);
    for (int i = 0; i < chunks; ++i) {
        const std::vector<std::uint8_t> payload = payload_of(i % 32, i / 32);
        const std::size_t sector = out.size() / 4096;
        const std::size_t e = static_cast<std::size_t>(i) * 4;
        out[e] = static_cast<std::uint8_t>(sector >> 16);
        out[e + 1] = static_cast<std::uint8_t>(sector >> 8);
        out[e + 2] = static_cast<std::uint8_t>(sector);
        out[e + 3] = static_cast<std::uint8_t>(std::min<std::size_t>((payload.size() + 5 + 4095) / 4096, 255));
        be(out, payload.size() + 1, 4);
        out.push_back(2);
        out.insert(out.end(), payload.begin(), payload.end());
        out.resize((out.size() + 4095) / 4096 * 4096, 0);
    }
    return out;
}

// A region file r.0.0.mca of `h.chunks` such chunks (chunk coordinates of region 0, 0).
inline std::vector<std::uint8_t> hostile_chest_region(const HostileChests& h) {
    return region_of_chunks(h.chunks, [&](std::int32_t cx, std::int32_t cz) { return hostile_chest_chunk(h, cx, cz); });
}

// A storage hall: chunks of chests whose every slot holds a shulker box full of stacks, as
// technical servers build them.
struct StorageHall {
    int chunks = 64;  // local chunks 0.. in location-table order
    int chests_per_chunk = 16;
    int boxes_per_chest = 27;
    int stacks_per_box = 27;
    std::size_t name_bytes = 0;  // each stack's custom name, plain text; none when 0

    long long stacks_per_chest() const { return boxes_per_chest * (1LL + stacks_per_box); }
};

// The zlib payload of one storage-hall chunk at (cx, cz): chests at y 64 along x, then z.
inline std::vector<std::uint8_t> storage_hall_chunk(const StorageHall& h, std::int32_t cx, std::int32_t cz) {
    using namespace hostile_detail;
    std::vector<std::uint8_t> b;
    tag(b, 10, "");
    int_(b, "DataVersion", 2860);
    int_(b, "xPos", cx);
    int_(b, "zPos", cz);
    tag(b, 9, "block_entities");
    b.push_back(10);
    be(b, static_cast<std::uint32_t>(h.chests_per_chunk), 4);
    const std::string name(std::min<std::size_t>(h.name_bytes, 65535), 'n');
    for (int c = 0; c < h.chests_per_chunk; ++c) {
        tag(b, 8, "id");
        str(b, "minecraft:chest");
        int_(b, "x", cx * 16 + c % 16);
        int_(b, "y", 64 + c / 256);
        int_(b, "z", cz * 16 + (c / 16) % 16);
        tag(b, 9, "Items");
        b.push_back(10);
        be(b, static_cast<std::uint32_t>(h.boxes_per_chest), 4);
        for (int i = 0; i < h.boxes_per_chest; ++i) {
            tag(b, 1, "Slot");
            b.push_back(static_cast<std::uint8_t>(i));
            tag(b, 8, "id");
            str(b, "minecraft:shulker_box");
            tag(b, 1, "Count");
            b.push_back(1);
            tag(b, 10, "tag");
            tag(b, 10, "BlockEntityTag");
            tag(b, 9, "Items");
            b.push_back(10);
            be(b, static_cast<std::uint32_t>(h.stacks_per_box), 4);
            for (int k = 0; k < h.stacks_per_box; ++k) {
                tag(b, 1, "Slot");
                b.push_back(static_cast<std::uint8_t>(k));
                tag(b, 8, "id");
                str(b, "minecraft:stone");
                tag(b, 1, "Count");
                b.push_back(64);
                if (!name.empty()) {
                    tag(b, 10, "tag");
                    tag(b, 10, "display");
                    tag(b, 8, "Name");
                    str(b, name);
                    b.push_back(0);  // display
                    b.push_back(0);  // tag
                }
                b.push_back(0);  // stack
            }
            b.push_back(0);  // BlockEntityTag
            b.push_back(0);  // tag
            b.push_back(0);  // box
        }
        b.push_back(0);  // chest
    }
    b.push_back(0);  // root
    uLongf size = compressBound(static_cast<uLong>(b.size()));
    std::vector<std::uint8_t> out(size);
    compress2(out.data(), &size, b.data(), static_cast<uLong>(b.size()), 1);
    out.resize(size);
    return out;
}

// Region file r.0.0.mca of a storage hall.
inline std::vector<std::uint8_t> storage_hall_region(const StorageHall& h) {
    return region_of_chunks(h.chunks, [&](std::int32_t cx, std::int32_t cz) { return storage_hall_chunk(h, cx, cz); });
}

}  // namespace qm::test
