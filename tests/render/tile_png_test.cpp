/*
 * Checks the tile PNG format: a 128 x 128 RGBA image whose tEXt chunks come before the first IDAT,
 * and cached_tile_is_fresh, which judges a cached file from those texts and the source callback.
 * Helpers walk the chunk layout (8-byte signature, then length, type, data, CRC) to reorder chunks
 * or build one by hand. The freshness cases pin which stored texts, damage and source answers make
 * a tile stale.
 */
#include "render/tile_png.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

namespace qm {
namespace {

std::vector<uint8_t> sample_pixels() {
    std::vector<uint8_t> px(kTileRgbaBytes);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    return px;
}

uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// The chunk types of a PNG in file order.
std::vector<std::string> chunk_types(const std::vector<uint8_t>& png) {
    std::vector<std::string> out;
    // Besides its data, each chunk takes 12 bytes: length, type and CRC. The walk stops once fewer
    // than 12 bytes remain.
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const uint32_t len = be32(&png[pos]);
        out.emplace_back(reinterpret_cast<const char*>(&png[pos + 4]), 4);
        pos += 12 + len;
    }
    return out;
}

// The same PNG with its text chunks moved behind the image data.
std::vector<uint8_t> with_texts_after_idat(const std::vector<uint8_t>& png) {
    std::vector<uint8_t> head(png.begin(), png.begin() + 8), texts, rest;
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const uint32_t len = be32(&png[pos]);
        const std::string type(reinterpret_cast<const char*>(&png[pos + 4]), 4);
        // IHDR joins the signature in head and every tEXt goes to texts. All other chunks keep
        // their order in rest, with IEND last.
        auto& dst = type == "tEXt" ? texts : (type == "IHDR" ? head : rest);
        dst.insert(dst.end(), png.begin() + pos, png.begin() + pos + 12 + len);
        pos += 12 + len;
    }
    // IEND has no data and comes last, so it is exactly the final 12 bytes of rest.
    std::vector<uint8_t> out = head;
    out.insert(out.end(), rest.begin(), rest.end() - 12);  // all but IEND
    out.insert(out.end(), texts.begin(), texts.end());
    out.insert(out.end(), rest.end() - 12, rest.end());
    return out;
}

TEST(TilePng, EncodesRgbaWithFiveTextsBeforeTheImageData) {
    const auto px = sample_pixels();
    // Arguments are pixels, source time, regions text and chunk bounds, then block origin x and z,
    // which come back as the text "-128,64".
    const auto png = encode_tile_png(px, 1234, "0,0;0,1", ChunkRect{0, 127, 0, 127}, -128, 64);
    const auto types = chunk_types(png);
    ASSERT_GE(types.size(), 8u);
    EXPECT_EQ(types[0], "IHDR");
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(types[i], "tEXt");
    EXPECT_EQ(types[6], "IDAT");
    EXPECT_EQ(types.back(), "IEND");
    // IHDR: 128 x 128, depth 8, colour type 6, not interlaced
    EXPECT_EQ(be32(&png[16]), 128u);
    EXPECT_EQ(be32(&png[20]), 128u);
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 6);
    EXPECT_EQ(png[28], 0);

    const auto texts = read_png_texts(png);
    ASSERT_TRUE(texts);
    ASSERT_EQ(texts->size(), 5u);
    EXPECT_EQ((*texts)[0], (PngText{"mca-mtime", "1234"}));
    EXPECT_EQ((*texts)[1].first, "rendered-at");
    EXPECT_GT(std::stoull((*texts)[1].second), 1700000000ull);
    EXPECT_EQ((*texts)[2], (PngText{"regions", "0,0;0,1"}));
    EXPECT_EQ((*texts)[3], (PngText{"chunk-bounds", "0,127,0,127"}));
    EXPECT_EQ((*texts)[4], (PngText{"block-origin", "-128,64"}));

    const auto decoded = decode_png_rgba(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 128u);
    EXPECT_EQ(decoded->rgba, px);
}

TEST(TilePng, ParsesStoredTimes) {
    // Only digits with an optional leading '+' parse. A lone sign, a minus, any stray character,
    // or a value past UINT64_MAX gives no value.
    const std::pair<const char*, std::optional<uint64_t>> cases[] = {
        {"17", 17},  {"+17", 17}, {"0", 0}, {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt},
        {"-5", std::nullopt}, {"12a", std::nullopt}, {" 1", std::nullopt},
        {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", std::nullopt},
    };
    for (auto [text, value] : cases) EXPECT_EQ(parse_unsigned_decimal(text), value) << text;
}

// A tile whose only text is "mca-mtime" with the given text (empty included), placed
// right after IHDR.
std::vector<uint8_t> tile_with_mtime(const std::string& text) {
    auto png = encode_png_rgba(sample_pixels(), {});
    std::vector<uint8_t> chunk = {0, 0, 0, 0, 't', 'E', 'X', 't'};
    const std::string body = std::string("mca-mtime") + '\0' + text;
    const auto len = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) chunk[i] = static_cast<uint8_t>(len >> (24 - 8 * i));
    chunk.insert(chunk.end(), body.begin(), body.end());
    // The CRC covers type and data but not the length, hence the 4-byte offset.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4)));
    for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());  // signature 8 + IHDR 25
    return png;
}

TEST(Freshness, StoredTextAgainstTheCurrentSourceTime) {
    struct Case {
        std::string stored;
        uint64_t current;
        bool fresh;
    };
    // A tile is fresh when the stored text parses and the current time is nonzero and no newer.
    // 500 is fresh against 1 and 500 but stale against 501; a current time of 0 is stale.
    const Case cases[] = {
        {"500", 500, true}, {"500", 501, false}, {"500", 0, false}, {"500", 1, true},
        {"+17", 17, true},  {"0", 0, false},     {"", 1, false},    {"-5", 1, false},
        {"12a", 1, false},  {"18446744073709551616", 1, false},
    };
    for (const auto& c : cases) {
        const auto f = cached_tile_is_fresh(tile_with_mtime(c.stored), ChunkRect{}, [&](const ChunkRect&) { return c.current; });
        EXPECT_EQ(f.fresh, c.fresh) << c.stored << " vs " << c.current;
        if (f.fresh) {
            EXPECT_EQ(f.stored, parse_unsigned_decimal(c.stored));
        }
    }
}

TEST(Freshness, DamagedFilesAreStaleWithoutAskingTheSource) {
    const auto good = encode_tile_png(sample_pixels(), 100, "0,0", ChunkRect{0, 7, 0, 7}, 0, 0);
    int asked = 0;
    // Counts its calls and checks the rectangle it is passed. The stale cases pass an empty
    // ChunkRect, so a call from them would also fail that check.
    const SourceTimeFn source = [&](const ChunkRect& r) {
        ++asked;
        EXPECT_EQ(r.max_cx, 7);
        return uint64_t{100};
    };
    EXPECT_TRUE(cached_tile_is_fresh(good, ChunkRect{0, 7, 0, 7}, source).fresh);
    EXPECT_EQ(asked, 1);

    std::vector<std::vector<uint8_t>> stale;
    auto bad_signature = good;
    bad_signature[1] = 'X';
    stale.push_back(bad_signature);
    // cut off before the first IDAT: in the middle of the text chunks
    stale.emplace_back(good.begin(), good.begin() + 60);
    auto bad_crc = good;
    bad_crc[40] ^= 0xFF;  // inside the first text chunk
    stale.push_back(bad_crc);
    // Texts placed after the first IDAT do not count, even with every chunk intact.
    stale.push_back(with_texts_after_idat(good));
    stale.push_back(encode_png_rgba(sample_pixels(), {{"regions", "0,0"}}));
    stale.push_back({});
    for (const auto& png : stale) EXPECT_FALSE(cached_tile_is_fresh(png, ChunkRect{}, source).fresh);
    // Still one call: each damaged file was found stale before the source was asked.
    EXPECT_EQ(asked, 1);
}

TEST(Freshness, FirstTextWinsAndDataAfterIdatIsNotRead) {
    auto png = encode_png_rgba(sample_pixels(), {{"mca-mtime", "50"}, {"mca-mtime", "900"}});
    const auto source = [](const ChunkRect&) { return uint64_t{60}; };
    // The first mca-mtime, 50, is older than the source's 60, so the tile is stale; the later 900
    // is never used.
    EXPECT_FALSE(cached_tile_is_fresh(png, ChunkRect{}, source).fresh);
    // Only the image data after the first IDAT is damaged: the texts still decide.
    png = encode_png_rgba(sample_pixels(), {{"mca-mtime", "70"}});
    // IEND fills the last 12 bytes and IDAT's CRC the 4 before them, so this flips a byte of
    // compressed image data.
    png[png.size() - 20] ^= 0xFF;
    EXPECT_TRUE(cached_tile_is_fresh(png, ChunkRect{}, source).fresh);
}

TEST(Freshness, AFileCutShortAnywhereIsStale) {
    const auto png = encode_tile_png(sample_pixels(), 100, "0,0", ChunkRect{0, 7, 0, 7}, 0, 0);
    const auto source = [](const ChunkRect&) { return uint64_t{100}; };
    ASSERT_TRUE(cached_tile_is_fresh(png, ChunkRect{}, source).fresh);
    for (size_t keep : {png.size() - 1, png.size() - 12, png.size() / 2, size_t{300}}) {
        const std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<long>(keep));
        EXPECT_FALSE(cached_tile_is_fresh(cut, ChunkRect{}, source).fresh) << keep;
    }
    // the same size, but its end never reached the disk
    auto zero_tail = png;
    std::fill(zero_tail.end() - 100, zero_tail.end(), 0);
    // Same size, but a zeroed end, IEND included, is stale. The end of the file is checked even
    // though damaged IDAT data was accepted above.
    EXPECT_FALSE(cached_tile_is_fresh(zero_tail, ChunkRect{}, source).fresh);
}

TEST(Freshness, ATileIsFreshOnlyForTheSourceFilesItWasRenderedFrom) {
    const ChunkRect rect{0, 7, 0, 7};
    // Besides the time rule, the stored identity must equal the current one. A tile stored without
    // an identity is stale against a source that reports one.
    struct Case {
        const char* name;
        std::optional<uint64_t> stored_id;  // none: a tile of an older build
        TileSource current;
        bool fresh;
    } const cases[] = {
        {"the same files", 0x1234, {100, 0x1234}, true},
        {"the same files, written earlier than the stored time", 0x1234, {99, 0x1234}, true},
        {"other files with the same times", 0x1234, {100, 0x1235}, false},
        {"the same identity but a newer time", 0x1234, {101, 0x1234}, false},
        {"no files", 0x1234, {0, 0x1234}, false},
        {"a tile without an identity", std::nullopt, {100, 0x1234}, false},
    };
    for (const Case& c : cases) {
        const auto png = encode_tile_png(sample_pixels(), 100, "0,0", rect, 0, 0, c.stored_id);
        const auto f = cached_tile_is_fresh(png, rect, [&](const ChunkRect&) { return c.current; });
        EXPECT_EQ(f.fresh, c.fresh) << c.name;
        if (c.fresh) {
            EXPECT_EQ(f.stored, 100u) << c.name;
        }
    }
    // The identity is the sixth text, after the five every tile carries.
    const auto texts = read_png_texts(encode_tile_png(sample_pixels(), 100, "0,0", rect, 0, 0, 0xabcdef));
    ASSERT_TRUE(texts && texts->size() == 6u);
    EXPECT_EQ((*texts)[0].first, "mca-mtime");
    // The identity is written as 16 zero-padded lowercase hex digits.
    EXPECT_EQ((*texts)[5], (PngText{"source-id", "0000000000abcdef"}));
}

}  // namespace
}  // namespace qm
