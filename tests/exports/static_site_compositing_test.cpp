/*
 * Tests restitch_tile_folder, which merges the x_z.png tiles of each zoom folder of a layer into
 * larger tiles, the tile-name parser, and composite_site_tiles, which does this for each tile
 * layer of an exported dimension. Every source tile is one opaque colour coding its coordinates,
 * so a pixel of a merged tile shows which source landed there, and a transparent pixel shows a
 * slot with no source. After merging, a group's tile is named by the group's coordinates and its
 * originals are gone.
 */
#include "exports/static_site_compositing.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "../support/case_name.h"
#include "../support/temp_dir.h"
#include "exports/static_site_png.h"

namespace qm {
namespace static_site_compositing_test {

namespace fs = std::filesystem;

// A tile of one colour that tells where it came from.
std::array<uint8_t, 4> colour_of(int32_t x, int32_t z) {
    // Coordinates used here stay within range: -5 gives red 95, and alpha 255 keeps every written
    // pixel opaque.
    return {uint8_t(100 + x), uint8_t(100 + z), 7, 255};
}

// The ASSERT inside returns only from this helper, so after a failed encode the calling test goes
// on.
void write_tile(const fs::path& folder, int32_t x, int32_t z, uint32_t edge) {
    std::vector<uint8_t> rgba(size_t(edge) * edge * 4);
    const auto c = colour_of(x, z);
    for (size_t i = 0; i < rgba.size(); i += 4) std::copy(c.begin(), c.end(), rgba.begin() + long(i));
    auto png = encode_png(rgba, edge);
    ASSERT_TRUE(png.ok());
    test::write_file(folder / (std::to_string(x) + "_" + std::to_string(z) + ".png"), *png);
}

// Collects every entry, files and folders alike, so leftover originals or temporaries would show.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// Row-major RGBA, four bytes per pixel: pixel (128, 0) of a 512-wide tile starts at byte 512.
std::array<uint8_t, 4> pixel(const LoadedTile& t, uint32_t px, uint32_t py) {
    const size_t i = (size_t(py) * t.width + px) * 4;
    return {t.rgba[i], t.rgba[i + 1], t.rgba[i + 2], t.rgba[i + 3]};
}
constexpr std::array<uint8_t, 4> kClear = {0, 0, 0, 0};

TEST(StaticSiteCompositing, GroupsOfFourBecomeOneTileAtTheirPlaces) {
    test::TempDir dir;
    const fs::path zoom = dir / "layer/4";
    // Tiles group four by four with floor division: (3,3) lands in 0_0 at pixel (384,384); (-1,-1)
    // in -1_-1 at (384,384) since -1 = -1*4 + 3; (-5,0) in -2_0 at column 384 since -5 = -2*4 + 3.
    for (auto [x, z] : {std::pair{0, 0}, {1, 0}, {3, 3}, {-1, -1}, {-5, 0}}) write_tile(zoom, x, z, 128);

    auto edge = restitch_tile_folder(dir / "layer", 3);
    ASSERT_TRUE(edge.ok()) << edge.error();
    EXPECT_EQ(*edge, std::optional<int32_t>(512));
    EXPECT_EQ(names_in(zoom), (std::set<std::string>{"0_0.png", "-1_-1.png", "-2_0.png"}));

    auto a = load_png_tile(zoom / "0_0.png");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->width, 512u);
    EXPECT_EQ(pixel(*a, 0, 0), colour_of(0, 0));
    EXPECT_EQ(pixel(*a, 127, 127), colour_of(0, 0));
    EXPECT_EQ(pixel(*a, 128, 0), colour_of(1, 0));
    EXPECT_EQ(pixel(*a, 384, 384), colour_of(3, 3));
    EXPECT_EQ(pixel(*a, 511, 511), colour_of(3, 3));
    // Source (0,1) was never written, so its slot stays transparent.
    EXPECT_EQ(pixel(*a, 0, 128), kClear);
    auto b = load_png_tile(zoom / "-1_-1.png");
    ASSERT_TRUE(b);
    EXPECT_EQ(pixel(*b, 384, 384), colour_of(-1, -1));
    // Pixel 383 falls in the slot of (-2,-2), which was never written.
    EXPECT_EQ(pixel(*b, 383, 383), kClear);
    auto c = load_png_tile(zoom / "-2_0.png");
    ASSERT_TRUE(c);
    EXPECT_EQ(pixel(*c, 384, 0), colour_of(-5, 0));
    // Column 383 is the slot of x = -6, which was never written.
    EXPECT_EQ(pixel(*c, 383, 0), kClear);
}

struct EdgeCase {
    uint32_t native;
    int32_t merged;
    size_t files_after;  // of the four tiles 0_0, 1_0, 0_1, 1_1
};
class StaticSiteCompositingEdge : public ::testing::TestWithParam<EdgeCase> {};
TEST_P(StaticSiteCompositingEdge, MergedEdgeFollowsTheNativeEdge) {
    test::TempDir dir;
    for (auto [x, z] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) write_tile(dir / "layer/0", x, z, GetParam().native);
    auto edge = restitch_tile_folder(dir / "layer", 2);
    ASSERT_TRUE(edge.ok()) << edge.error();
    EXPECT_EQ(*edge, std::optional<int32_t>(GetParam().merged));
    EXPECT_EQ(names_in(dir / "layer/0").size(), GetParam().files_after);
    auto merged = load_png_tile(dir / "layer/0/0_0.png");
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->width, uint32_t(GetParam().merged));
}
// In each case here the merged edge is the native edge doubled while it stays within 512: 128
// becomes 512, while 200 becomes 400 and 256 becomes 512, so the four tiles make one file; 300 and
// 512 stay as they are, leaving all four files.
INSTANTIATE_TEST_SUITE_P(Edges, StaticSiteCompositingEdge,
                         ::testing::Values(EdgeCase{128, 512, 1}, EdgeCase{200, 400, 1}, EdgeCase{256, 512, 1},
                                           EdgeCase{300, 300, 4}, EdgeCase{512, 512, 4}),
                         [](const auto& info) { return "native" + std::to_string(info.param.native); });

// Files not named exactly as signed x, underscore, signed z and .png, names overflowing 32 bits,
// and folders are neither merged nor removed; only 0_0.png takes part.
TEST(StaticSiteCompositing, OnlyFilesNamedLikeTilesAreTiles) {
    test::TempDir dir;
    const fs::path zoom = dir / "layer/2";
    write_tile(zoom, 0, 0, 128);
    for (const char* name : {"notes.txt", "4-7.png", "4_7.txt", "1_0.png.tmp", "x_1.png", "1_99999999999.png"}) {
        test::write_file(zoom / name, {1, 2, 3});
    }
    fs::create_directories(zoom / "5_5.png");  // a folder, not a file
    auto edge = restitch_tile_folder(dir / "layer", 2);
    ASSERT_TRUE(edge.ok()) << edge.error();
    EXPECT_EQ(names_in(zoom), (std::set<std::string>{"0_0.png", "notes.txt", "4-7.png", "4_7.txt", "1_0.png.tmp",
                                                     "x_1.png", "1_99999999999.png", "5_5.png"}));
}

TEST(StaticSiteCompositing, TileNames) {
    struct {
        const char* name;
        std::optional<std::pair<int32_t, int32_t>> xz;
    } const cases[] = {{"0_0.png", std::pair{0, 0}},   {"-3_12.png", std::pair{-3, 12}},
                       {"+4_-7.png", std::pair{4, -7}}, {"4_7.txt", std::nullopt},
                       {"4-7.png", std::nullopt},       {"_1.png", std::nullopt},
                       {"1_.png", std::nullopt},        {"2147483648_0.png", std::nullopt},
                       {"1_2_3.png", std::nullopt},     {"1_2.png.tmp", std::nullopt}};
    // A leading '+' is accepted; 2147483648 is one past the largest int32_t and is refused, as are
    // missing numbers, a third part and any suffix after .png.
    for (const auto& c : cases) EXPECT_EQ(parse_tile_file_name(c.name), c.xz) << c.name;
}

TEST(StaticSiteCompositing, AMemberOfAnotherSizeIsRefusedAndNothingIsTouched) {
    test::TempDir dir;
    const fs::path zoom = dir / "layer/3";
    write_tile(zoom, 0, 0, 128);
    write_tile(zoom, 1, 0, 64);
    write_tile(zoom, 9, 9, 128);
    const auto before = names_in(zoom);
    // One member of another size fails the whole folder, and every file stays as it was, even 9_9,
    // which lies outside the group of 0_0.
    auto edge = restitch_tile_folder(dir / "layer", 2);
    ASSERT_FALSE(edge.ok());
    EXPECT_EQ(edge.error(),
              "Couldn't merge " + (zoom / "1_0.png").string() + ": it is 64x64 pixels, the tiles beside it 128x128");
    EXPECT_EQ(names_in(zoom), before);
}

TEST(StaticSiteCompositing, ABrokenProbeFailsABrokenMemberStaysTransparent) {
    test::TempDir dir;
    test::write_file(dir / "probe/0/-9_-9.png", {'n', 'o', 't'});
    write_tile(dir / "probe/0", 0, 0, 128);
    // -9_-9 is the tile decoded here to learn the native size, so its bad bytes fail the call.
    auto failed = restitch_tile_folder(dir / "probe", 2);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(),
              "Couldn't decode " + (dir / "probe/0/-9_-9.png").string() + " to determine native tile size");

    write_tile(dir / "member/0", 0, 0, 128);
    test::write_file(dir / "member/0/1_0.png", {'n', 'o', 't'});
    // A member that will not decode is skipped: its slot stays clear and its file is still removed
    // with the group.
    auto edge = restitch_tile_folder(dir / "member", 2);
    ASSERT_TRUE(edge.ok()) << edge.error();
    EXPECT_EQ(names_in(dir / "member/0"), std::set<std::string>{"0_0.png"});
    auto merged = load_png_tile(dir / "member/0/0_0.png");
    ASSERT_TRUE(merged);
    EXPECT_EQ(pixel(*merged, 128, 0), kClear);
}

TEST(StaticSiteCompositing, LayersWithoutTilesAreDroppedOthersGetTheirEdge) {
    test::TempDir dir;
    write_tile(dir / "7/tiles/overworld/biome/-2", 0, 0, 128);
    write_tile(dir / "7/tiles/overworld/ore-veins/4", 0, 0, 512);
    write_tile(dir / "7/tiles/overworld/cave/deep/4", 0, 0, 128);
    fs::create_directories(dir / "7/tiles/overworld/carvers/4");  // an empty zoom folder
    ExportedDimension d;
    d.dimension = "overworld";
    d.tiles.biome = TileLayerEntry{"7/tiles/overworld/biome", -2, 2, 128};
    d.tiles.chunk = TileLayerEntry{"7/tiles/overworld/chunk", 2, 4, 128};  // never written
    d.tiles.cave["deep"] = TileLayerEntry{"7/tiles/overworld/cave/deep", 4, 4, 128};
    // No tiles are written for high, so it leaves the cave map while deep stays.
    d.tiles.cave["high"] = TileLayerEntry{"7/tiles/overworld/cave/high", 4, 4, 128};
    d.tiles.ore_veins = TileLayerEntry{"7/tiles/overworld/ore-veins", 4, 4, 512};
    d.tiles.carvers = TileLayerEntry{"7/tiles/overworld/carvers", 4, 4, 512};
    // Layers with no tile files come back empty, whether never written, with only an empty zoom
    // folder, or absent; the others come back with their merged edge, 512 here for both 128- and
    // 512-pixel tiles.
    auto out = composite_site_tiles(dir.path(), {d}, 2);
    ASSERT_TRUE(out.ok()) << out.error();
    const SiteTileLayers& t = (*out)[0].tiles;
    ASSERT_TRUE(t.biome);
    EXPECT_EQ(t.biome->tile_size, 512);
    EXPECT_FALSE(t.chunk);
    EXPECT_FALSE(t.carvers);
    ASSERT_TRUE(t.ore_veins);
    EXPECT_EQ(t.ore_veins->tile_size, 512);
    ASSERT_EQ(t.cave.size(), 1u);
    EXPECT_EQ(t.cave.at("deep").tile_size, 512);
}

}  // namespace
}  // namespace qm
