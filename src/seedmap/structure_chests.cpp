/*
 * Lays out one structure with the world-generation library and turns the chests of its pieces into
 * chest records or tab-separated chest lines, and parses those lines back. structure_pieces_at
 * samples the biome, looks up the salt configuration, computes the layout and generates up to 512
 * pieces. chests_at reads at most the first four chest slots of each piece and moves chests that
 * share a block apart with chest_x_shift. The bridge prints that list into a malloc'd growable
 * text for the slot's generator, while the record path works on a borrowed generator reference and
 * cleans table names to UTF-8. compute_structure_chests wraps the job so that any exception
 * becomes the empty list.
 */
#include "seedmap/structure_chests.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/utf8.h"
#include "zadidiva/end_city.h"
#include "zadidiva/generator.h"
#include "zadidiva/structure_pieces.h"
#include "zadidiva/structure_salts.h"

namespace qm {

namespace {

// Piece buffer size handed to the library; a larger count it reports is clipped to this.
constexpr int32_t kPieceCapacity = 512;

// A growable NUL-terminated text on the heap, released with bridgeFreeText.
struct ChestText {
    char* data = nullptr;
    size_t capacity = 0;
    size_t length = 0;

    // Must run before append: the doubling in append only grows a nonzero capacity, and 256 bytes
    // gives it one.
    bool start() {
        data = static_cast<char*>(std::malloc(256));
        if (!data) return false;
        capacity = 256;
        data[0] = '\0';
        return true;
    }
    bool append(const char* line, size_t n) {
        // Grows to the first doubling that holds the text plus its NUL: 256 bytes with 300 needed
        // becomes 512. A failed realloc leaves the old block in data, so the caller can still free
        // it.
        if (length + n + 1 > capacity) {
            size_t grown = capacity;
            while (length + n + 1 > grown) grown *= 2;
            char* bigger = static_cast<char*>(std::realloc(data, grown));
            if (!bigger) return false;
            data = bigger;
            capacity = grown;
        }
        std::memcpy(data + length, line, n);
        length += n;
        data[length] = '\0';
        return true;
    }
};

// Accepts an optional sign and at least one digit, nothing else (no spaces). The magnitude stops
// being accumulated once it passes 2^31, so a long digit run cannot overflow int64. The range
// check then allows -2147483648 but rejects +2147483648.
bool parse_i32(std::string_view s, int32_t& out) {
    if (s.empty()) return false;
    size_t i = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        i = 1;
    }
    if (i == s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); i++) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        if (v > int64_t(1) << 31) return false;
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
}

}  // namespace

std::optional<std::vector<StructurePiece>> structure_pieces_at(const BiomeGenerator* g, int32_t structType,
                                                               int32_t blockX, int32_t blockZ) {
    // Samples the biome at the block's quarter-resolution cell; both the salt look-up and the
    // layout depend on it.
    const int32_t biome = sampleBiomeAt(g, 4, blockX >> 2, 16, blockZ >> 2);
    StructureSaltConfig cfg{0, 0};
    // No salt configuration for this type, version and biome answers none, not an empty list.
    if (!getStructureSaltConfig(structType, g->version, biome, &cfg)) return std::nullopt;
    StructureLayout layout;
    // Zeroed so that fields the library leaves alone read as zero.
    std::memset(&layout, 0, sizeof layout);
    computeStructureLayout(&layout, structType, g->version, uint64_t(g->seed), blockX, blockZ, biome);
    std::vector<StructurePiece> pieces;
    // resize can throw bad_alloc; it is answered as none, as the header promises.
    try {
        pieces.resize(kPieceCapacity);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    std::memset(pieces.data(), 0, pieces.size() * sizeof(StructurePiece));
    const int32_t count = generateStructurePieces(pieces.data(), kPieceCapacity, structType, cfg, &layout, g->version,
                                                  uint64_t(g->seed), blockX, blockZ);
    // A negative count becomes no pieces and anything above the capacity is clipped: 600 becomes
    // 512.
    pieces.resize(size_t(count < 0 ? 0 : count < kPieceCapacity ? count : kPieceCapacity));
    return pieces;
}

// Counts earlier chests (index below j) of the same piece on the same x and z. For three chests on
// one block, j = 0, 1, 2 get shifts 0, 1, 2. The loot records add the same shift, so both lists
// agree on positions.
int32_t chest_x_shift(const StructurePiece& p, int32_t j) {
    int32_t shift = 0;
    for (int32_t k = 0; k < j; k++) shift += p.chestPos[k].x == p.chestPos[j].x && p.chestPos[k].z == p.chestPos[j].z;
    return shift;
}

namespace {

// The chests of the structure on a generator the caller keeps alive, tables as the library
// names them; none where the bridge answers null.
std::optional<std::vector<StructureChest>> chests_at(const BiomeGenerator* g, int32_t structType, int32_t blockX,
                                                     int32_t blockZ) {
    const auto pieces = structure_pieces_at(g, structType, blockX, blockZ);
    if (!pieces) return std::nullopt;
    std::vector<StructureChest> chests;
    for (const StructurePiece& p : *pieces) {
        if (p.chestCount <= 0) continue;
        // Only chests of an End city piece whose kind is the ship piece carry the ship marker.
        const bool ship = structType == ST_END_CITY && p.kind == EC_SHIP;
        const int32_t slots = p.chestCount < 4 ? p.chestCount : 4;
        for (int32_t j = 0; j < slots; j++) {
            // A slot without a loot table is skipped, yet chest_x_shift still counts it for later
            // chests on the same block.
            if (!p.lootTable[j]) continue;
            chests.push_back({p.lootTable[j], p.chestPos[j].x + chest_x_shift(p, j), p.chestPos[j].z, ship});
        }
    }
    return chests;
}

// The chest lines of a chest list; null when memory runs out.
char* chest_text(const std::vector<StructureChest>& chests) {
    ChestText text;
    if (!text.start()) return nullptr;
    for (const StructureChest& c : chests) {
        char line[160];
        // Each line is x, z, table and either "ship" or an empty marker, tab-separated; a longer
        // line is cut to the 159 characters snprintf wrote.
        const int written = std::snprintf(line, sizeof line, "%d\t%d\t%s\t%s\n", c.chest_x, c.chest_z,
                                          c.table.c_str(), c.is_ship ? "ship" : "");
        if (written < 0) continue;
        const size_t len = size_t(written) < sizeof line ? size_t(written) : sizeof line - 1;
        if (!text.append(line, len)) {
            // The partial text is released here, so the caller only ever gets a whole text or
            // null.
            bridgeFreeText(text.data);
            return nullptr;
        }
    }
    return text.data;
}

}  // namespace

char* bridgeStructureChests(int32_t slot, int32_t structType, int32_t blockX, int32_t blockZ) {
    // Slots 0 to 4 pass; the unsigned cast turns any negative slot into a large value that is
    // rejected too.
    if (uint32_t(slot) > 4u) return nullptr;
    const BiomeGenerator* g = bridgeSlotGenerator(slot);
    if (!g) return nullptr;
    // Allocation failures during layout or list growth become null instead of leaving the bridge
    // as an exception.
    try {
        const auto chests = chests_at(g, structType, blockX, blockZ);
        return chests ? chest_text(*chests) : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// A trailing newline ends the loop without an extra line. An empty line in the middle yields one
// empty field and is skipped, and fields after the fourth are ignored.
std::vector<StructureChest> parse_structure_chests(std::string_view text) {
    std::vector<StructureChest> out;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // npos means this was the last line, so the rest becomes empty and the loop ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<std::string_view> fields;
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        if (fields.size() < 3) continue;
        StructureChest c;
        if (!parse_i32(fields[0], c.chest_x) || !parse_i32(fields[1], c.chest_z)) continue;
        c.table = std::string(fields[2]);
        // A missing fourth field, or any text other than exactly "ship", leaves is_ship false.
        c.is_ship = fields.size() >= 4 && fields[3] == "ship";
        out.push_back(std::move(c));
    }
    return out;
}

std::optional<std::vector<StructureChest>> structure_chests_of(const SharedGenerator& g, int32_t structType,
                                                               int32_t posX, int32_t posZ) {
    auto chests = chests_at(&g.generator(), structType, posX, posZ);
    if (chests)
        for (StructureChest& c : *chests) c.table = sanitize_utf8(c.table);
    return chests;
}

std::vector<StructureChest> structure_chests_job(int32_t slot, const GeneratorKey& key, int32_t structType,
                                                 int32_t posX, int32_t posZ) {
    // The slot's generator is only borrowed: the lock guards the look-up, not the layout.
    const GeneratorRef g = slot_generator(slot, key);
    // A null reference means the slot no longer holds the key, so the request gets the empty list.
    if (!g) return {};
    return structure_chests_of(*g, structType, posX, posZ).value_or(std::vector<StructureChest>{});
}

std::vector<StructureChest> compute_structure_chests(int32_t slot, const GeneratorKey& key, int32_t structType,
                                                     int32_t posX, int32_t posZ) {
    // Catches every exception, not only allocation failures, so callers never see one.
    try {
        return structure_chests_job(slot, key, structType, posX, posZ);
    } catch (...) {
        return {};
    }
}


}  // namespace qm
