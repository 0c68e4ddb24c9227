/*
 * Reads colour text into a 256-entry RGB table, paints id grids as scaled RGB pixels, writes
 * binary PPM files and reads lists of numbers from text. None of it keeps state between calls.
 */
#include "biome_utils.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "biomes.h"

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
uint64_t hexValue(char c) {
    if (c >= '0' && c <= '9') return uint64_t(c - '0');
    return uint64_t(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
}

// Only the low eight bits of each channel are kept, so 300 becomes 44.
void setColor(unsigned char colors[256][3], int id, uint64_t r, uint64_t g, uint64_t b) {
    colors[id][0] = (unsigned char)(r & 255);
    colors[id][1] = (unsigned char)(g & 255);
    colors[id][2] = (unsigned char)(b & 255);
}

// The biome whose current or pre-1.18 name is the longest contained in name; -1 if none.
int biomeInName(const std::string& name) {
    // The longest matching name wins, so "old_growth_pine_taiga" maps to its own id rather than to
    // the shorter "taiga" it also contains.
    int best = -1;
    size_t bestLen = 0;
    for (int id = 0; id < 256; id++) {
        const char* names[2] = {biomeIdName(id), biomeNameForVersion(35, id)};
        for (const char* n : names) {
            if (!n) continue;
            size_t len = std::strlen(n);
            if (len > bestLen && name.find(n) != std::string::npos) {
                best = id;
                bestLen = len;
            }
        }
    }
    return best;
}

}  // namespace

// Each line is read up to ';' or its end; the rest is ignored. Numbers may be decimal, 0x-hex or
// #-hex, and at most four are kept. Letters and '_' are lowercased into one name, skipping any
// characters between them. Anything else is skipped.
int32_t readBiomeColorText(unsigned char colors[256][3], const char* text) {
    int32_t count = 0;
    if (!text) return 0;
    const char* p = text;
    while (*p) {
        const char* end = std::strchr(p, '\n');
        if (!end) end = p + std::strlen(p);
        std::string name;
        uint64_t nums[4];
        int n = 0;
        const char* q = p;
        while (q < end && *q != ';') {
            char c = *q;
            // A prefix followed by no hex digit is not a number; its characters are then taken one
            // by one.
            if (c == '0' && q + 1 < end && (q[1] == 'x' || q[1] == 'X') && q + 2 < end && isHex(q[2])) {
                q += 2;
                uint64_t v = 0;
                while (q < end && isHex(*q)) v = v * 16 + hexValue(*q++);
                if (n < 4) nums[n++] = v;
            } else if (c == '#' && q + 1 < end && isHex(q[1])) {
                q++;
                uint64_t v = 0;
                while (q < end && isHex(*q)) v = v * 16 + hexValue(*q++);
                if (n < 4) nums[n++] = v;
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                uint64_t v = 0;
                while (q < end && std::isdigit(static_cast<unsigned char>(*q))) v = v * 10 + uint64_t(*q++ - '0');
                if (n < 4) nums[n++] = v;
            } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                if (name.size() < 63) name += char(std::tolower(static_cast<unsigned char>(c)));
                q++;
            } else {
                q++;
            }
        }
        // A known name takes three channels or one packed 0xRRGGBB value. Otherwise the first
        // number is an id taken mod 256, followed by three channels or one packed value. Example:
        // "7 #0000ff" sets id 7 to blue. Any other count changes nothing.
        int id = name.empty() ? -1 : biomeInName(name);
        if (id >= 0) {
            if (n == 3) {
                setColor(colors, id, nums[0], nums[1], nums[2]);
                count++;
            } else if (n == 1) {
                setColor(colors, id, nums[0] >> 16, nums[0] >> 8, nums[0]);
                count++;
            }
        } else if (n == 4) {
            setColor(colors, int(nums[0] % 256), nums[1], nums[2], nums[3]);
            count++;
        } else if (n == 2) {
            setColor(colors, int(nums[0] % 256), nums[1] >> 16, nums[1] >> 8, nums[1]);
            count++;
        }
        p = *end ? end + 1 : end;
    }
    return count;
}

// Each cell becomes a pixelScale square. Ids outside 0..255 get the colour of id & 127 darkened by
// 40 per channel, floored at 0. The return value reports whether any id was outside that range.
int32_t biomesToPixels(unsigned char* pixels, const unsigned char colors[256][3], const int32_t* ids,
                       int32_t width, int32_t height, int32_t pixelScale, int32_t topDown) {
    int32_t outside = 0;
    if (width <= 0 || height <= 0 || pixelScale <= 0) return 0;
    const int64_t rowBytes = int64_t(width) * pixelScale * 3;
    for (int64_t j = 0; j < height; j++) {
        for (int64_t i = 0; i < width; i++) {
            int32_t id = ids[j * width + i];
            unsigned char c[3];
            if (id >= 0 && id < 256) {
                std::memcpy(c, colors[id], 3);
            } else {
                for (int k = 0; k < 3; k++) {
                    int v = colors[id & 127][k] - 40;
                    c[k] = (unsigned char)(v < 0 ? 0 : v);
                }
                outside = 1;
            }
            for (int64_t m = 0; m < pixelScale; m++) {
                // With topDown 0, rows are flipped: cell row 0 fills the bottom pixelScale rows.
                int64_t row = topDown ? pixelScale * j + m : pixelScale * (height - 1 - j) + m;
                for (int64_t n = 0; n < pixelScale; n++) std::memcpy(pixels + row * rowBytes + (pixelScale * i + n) * 3, c, 3);
            }
        }
    }
    return outside;
}

int32_t writePpmImage(const char* path, const unsigned char* pixels, int32_t width, int32_t height) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return -1;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    // The header is written even when a size is not positive; then no pixel bytes follow and the
    // result is 0.
    size_t n = (width > 0 && height > 0) ? size_t(width) * size_t(height) * 3 : 0;
    size_t written = n ? std::fwrite(pixels, 1, n, f) : 0;
    std::fclose(f);
    return written < n ? 1 : 0;
}

namespace {
// Counts (and stores, when out is given) the numbers of the file.
uint64_t scanSeeds(FILE* f, int64_t* out, uint64_t limit) {
    uint64_t count = 0;
    // With no out array the limit is ignored and every number is counted. Text that is not a
    // number drops the rest of its line, so "12 x 34" yields only 12.
    while (!out || count < limit) {
        long long v;
        int r = std::fscanf(f, "%lld", &v);
        if (r == 1) {
            if (out) out[count] = v;
            count++;
            continue;
        }
        if (r == EOF) break;
        int c;
        while ((c = std::fgetc(f)) != EOF && c != '\n') {
        }
        if (c == EOF) break;
    }
    return count;
}
}  // namespace

int64_t* readSeedListFile(const char* path, uint64_t* count) {
    FILE* f = std::fopen(path, "r");
    if (!f) return nullptr;
    *count = 0;
    // The first pass counts and the second pass stores, capped at that count. *count is left
    // unchanged when the file cannot be opened.
    uint64_t n = scanSeeds(f, nullptr, 0);
    if (n == 0) {
        std::fclose(f);
        return nullptr;
    }
    int64_t* seeds = static_cast<int64_t*>(std::calloc(size_t(n), sizeof(int64_t)));
    if (!seeds) {
        std::fclose(f);
        return nullptr;
    }
    std::rewind(f);
    *count = scanSeeds(f, seeds, n);
    std::fclose(f);
    return seeds;
}
