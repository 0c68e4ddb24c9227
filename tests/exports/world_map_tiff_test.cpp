// The world-map TIFF file: strip layout, directory entries, description text, and files that
// libtiff reads back sample for sample; failures leave no file and keep an earlier one.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <random>

#include "../support/case_name.h"
#include "../support/temp_dir.h"
#include "common/file_io.h"
#include "exports/world_map_tiff.h"
#include "tiff_reader.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Fills every byte, alpha included, from a Mersenne Twister seeded by `seed`, keeping each draw's
// low eight bits. Each run gets the same pixels, and the alpha values must come back unchanged.
std::vector<uint8_t> random_rgba(uint64_t w, uint64_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(size_t(w * h * 4));
    for (auto& b : px) b = uint8_t(rng());
    return px;
}

// Writes the image in slices of `rows` rows, as the export hands over rows of regions.
Status write_image(const fs::path& out, uint64_t w, uint64_t h, const std::vector<uint8_t>& rgba,
                   const std::string& description, uint64_t rows = 7) {
    auto writer = WorldMapTiffWriter::create(out, w, h);
    if (!writer) return fail(writer.error());
    // Each slice is n rows of w*4 bytes taken at offset r*w*4, and the last slice takes whatever
    // rows remain. With the default of 7, a 2-row image goes in one slice of 2 rows. The first
    // write_rows that fails ends the loop and its status is returned, so finish runs only once
    // every row has been handed over.
    for (uint64_t r = 0; r < h; r += rows) {
        const uint64_t n = std::min(rows, h - r);
        if (Status st = (*writer)->write_rows(std::span(rgba).subspan(size_t(r * w * 4), size_t(n * w * 4))); !st)
            return st;
    }
    return (*writer)->finish(description);
}

// Returns file names only, sorted, so a test can compare a folder's whole content and see that no
// temporary file was left beside the output.
std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// One expected layout. Rows per strip depends on the width alone, and the strip count depends on
// width and height.
struct StripCase {
    const char* name;
    uint64_t width;
    uint64_t height;
    uint32_t rows_per_strip;
    uint32_t strips;
};

class StripLayout : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripLayout, RowsPerStripAndStripCount) {
    const StripCase& c = GetParam();
    EXPECT_EQ(tiff_rows_per_strip(c.width), c.rows_per_strip);
    EXPECT_EQ(tiff_strip_count(c.width, c.height), c.strips);
}

INSTANTIATE_TEST_SUITE_P(Widths, StripLayout,
                         ::testing::Values(StripCase{"one_region_box_at_bpp_1", 1536, 1536, 163, 10},
                                           StripCase{"widest", 131072, 6144, 2, 3072},
                                           StripCase{"narrowest_map", 96, 96, 2605, 1},
                                           StripCase{"narrowest_map_tall", 96, 5211, 2605, 3},
                                           StripCase{"one_pixel", 1, 1, 250000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WorldMapTiff, LibtiffReadsBackEverySampleTagAndStrip) {
    test::TempDir dir;
    const fs::path out = dir / "map.tif";
    const auto rgba = random_rgba(1536, 1536, 1);
    const std::string text = "rendered=1;dimension=overworld;bpp=1";
    // Slices of 512 rows do not line up with strips of 163 rows, so some strips are filled across
    // two write_rows calls.
    ASSERT_TRUE(write_image(out, 1536, 1536, rgba, text, 512).ok());

    const auto img = test::read_tiff(out);
    ASSERT_TRUE(img) << test::tiff_last_error();
    EXPECT_EQ(img->width, 1536u);
    EXPECT_EQ(img->height, 1536u);
    EXPECT_EQ(img->samples_per_pixel, 4);
    EXPECT_EQ(img->bits_per_sample, 8);
    EXPECT_EQ(img->compression, COMPRESSION_NONE);
    EXPECT_EQ(img->photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(img->planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(img->sample_format, SAMPLEFORMAT_UINT);
    EXPECT_EQ(img->resolution_unit, RESUNIT_NONE);
    EXPECT_EQ(img->x_resolution, 1.0f);
    EXPECT_EQ(img->y_resolution, 1.0f);
    EXPECT_EQ(img->extra_samples, std::vector<uint16_t>{EXTRASAMPLE_UNASSALPHA});
    EXPECT_EQ(img->rows_per_strip, 163u);
    // Nine full strips of 163 rows at 6144 bytes a row cover 1467 of the 1536 rows.
    ASSERT_EQ(img->strip_bytes.size(), 10u);
    for (size_t s = 0; s < 9; ++s) EXPECT_EQ(img->strip_bytes[s], 163u * 6144u) << s;
    EXPECT_EQ(img->strip_bytes[9], 423936u);  // 69 rows
    EXPECT_EQ(img->description, text);
    // The file holds a single image directory, with none after it.
    EXPECT_FALSE(img->more_directories);
    // The pixel bytes compare equal to the input, alpha included.
    EXPECT_TRUE(img->rgba == rgba);
}

TEST(WorldMapTiff, DirectoryHoldsTheFifteenEntriesInTagOrderWithLongSizes) {
    test::TempDir dir;
    const fs::path out = dir / "small.tif";
    // Narrow enough that libtiff itself would store width, height and rows per strip as SHORT.
    ASSERT_TRUE(write_image(out, 96, 5211, random_rgba(96, 5211, 2), "x=1").ok());
    // Each triple is tag, TIFF field type and count. Width, height and rows per strip (256, 257,
    // 278) are type 4, LONG, even though 96, 5211 and 2605 would fit a SHORT. Strip offsets and
    // byte counts (273, 279) count 3, one per strip. The description (270) counts 4: the three
    // characters of "x=1" and its NUL. The entries must be in ascending tag order.
    const std::vector<test::RawEntry> expected = {
        {256, 4, 1}, {257, 4, 1}, {258, 3, 4}, {259, 3, 1}, {262, 3, 1}, {270, 2, 4},  {273, 4, 3}, {277, 3, 1},
        {278, 4, 1}, {279, 4, 3}, {282, 5, 1}, {283, 5, 1}, {296, 3, 1}, {338, 3, 1}, {339, 3, 4}};
    EXPECT_EQ(test::raw_directory(out), expected);
    const auto img = test::read_tiff(out);
    ASSERT_TRUE(img) << test::tiff_last_error();
    // There are two strips of 2605 rows at 384 bytes a row, and one row left over, since 5211 =
    // 2*2605 + 1.
    EXPECT_EQ(img->strip_bytes, (std::vector<uint64_t>{2605u * 384, 2605u * 384, 1u * 384}));
}

TEST(WorldMapTiff, OneStripImageAndOddDescriptionLength) {
    test::TempDir dir;
    const fs::path out = dir / "tiny.tif";
    const auto rgba = random_rgba(3, 2, 3);
    ASSERT_TRUE(write_image(out, 3, 2, rgba, "odd").ok());  // 4 bytes with its NUL, then 5
    // This second write replaces the file the first call left, which already existed when the
    // writer was created. Its 5-byte description has an odd length, so whatever follows it starts
    // at an odd offset unless the writer pads, and libtiff must still read every sample back.
    ASSERT_TRUE(write_image(out, 3, 2, rgba, "even").ok());
    const auto img = test::read_tiff(out);
    ASSERT_TRUE(img) << test::tiff_last_error();
    // 3*2 pixels at 4 bytes each make 24 bytes, all in one strip.
    EXPECT_EQ(img->strip_bytes, std::vector<uint64_t>{24});
    EXPECT_EQ(img->description, "even");
    EXPECT_TRUE(img->rgba == rgba);
}

struct SizeCase {
    const char* name;
    uint64_t width;
    uint64_t height;
    bool fits;
};

class TiffSizeLimit : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TiffSizeLimit, WholeFileStaysWithinThirtyTwoBitOffsets) {
    const SizeCase& c = GetParam();
    // The cases rest on the pixel bytes. 32767*32767*4 = 4294705156 is just under 2^32 =
    // 4294967296, while 32768*32768*4 is 2^32 exactly and is refused.
    const Status st = check_tiff_size(c.width, c.height, 120);
    EXPECT_EQ(st.ok(), c.fits);
    if (!c.fits) {
        // rfind(prefix, 0) == 0 checks that the message starts with the prefix; the width and
        // height are joined by the multiplication sign U+00D7.
        EXPECT_EQ(st.error().rfind("Export dimensions " + std::to_string(c.width) + "\u00D7" +
                                       std::to_string(c.height) + " are too large",
                                   0),
                  0u)
            << st.error();
    }
}

// 131072*6144*4 = 3221225472 bytes fits, but 131072*131072*4 = 2^36 does not.
INSTANTIATE_TEST_SUITE_P(Edges, TiffSizeLimit,
                         ::testing::Values(SizeCase{"just_under_4_GiB", 32767, 32767, true},
                                           SizeCase{"exactly_4_GiB_of_samples", 32768, 32768, false},
                                           SizeCase{"widest_with_few_rows", 131072, 6144, true},
                                           SizeCase{"widest_box_at_quarter_block", 131072, 131072, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WorldMapTiff, FailuresLeaveNoFileAndKeepTheEarlierOne) {
    test::TempDir dir;
    const fs::path out = dir / "map.tif";
    // This file already exists at the output path, and its bytes must survive every failure below.
    const std::vector<uint8_t> earlier = {'o', 'l', 'd'};
    test::write_file(out, earlier);
    const auto rgba = random_rgba(4, 4, 4);

    // A description outside ASCII is refused when the directory is written.
    Status st = write_image(out, 4, 4, rgba, "dimension=\xC3\xA9nd");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().rfind("TIFF tag error: ", 0), 0u) << st.error();
    // Only the earlier file remains, with no temporary file beside it.
    EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{"map.tif"});
    EXPECT_EQ(read_whole_file(out), earlier);

    // Fewer rows than the image has.
    {
        // 16 bytes are one row of this 4-wide image, so finish is called with three rows missing.
        auto w = WorldMapTiffWriter::create(out, 4, 4);
        ASSERT_TRUE(w.ok());
        ASSERT_TRUE((*w)->write_rows(std::span(rgba).first(16)).ok());
        st = (*w)->finish("x");
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().rfind("TIFF finish error: ", 0), 0u) << st.error();
    }
    // More rows than the image has, and a writer dropped before its end.
    {
        // A 4x2 image is given all 64 bytes, which is four rows, and write_rows fails. The writer
        // is then destroyed at the end of the block without finish, and the checks below show it
        // left nothing behind.
        auto w = WorldMapTiffWriter::create(out, 4, 2);
        ASSERT_TRUE(w.ok());
        st = (*w)->write_rows(rgba);
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().rfind("TIFF write error: ", 0), 0u) << st.error();
    }
    EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{"map.tif"});
    EXPECT_EQ(read_whole_file(out), earlier);
}

TEST(WorldMapTiff, AFileThatAppearsWhileTheMapIsDrawnIsKept) {
    test::TempDir dir;
    const fs::path out = dir / "map.tif";
    const auto rgba = random_rgba(4, 4, 5);
    auto w = WorldMapTiffWriter::create(out, 4, 4);
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE((*w)->write_rows(rgba).ok());
    // Unlike the earlier file in the previous test, this one appears only after create, and finish
    // refuses to replace it.
    test::write_file(out, {'u', 's', 'e', 'r'});
    const Status st = (*w)->finish("rendered=1;dimension=overworld;bpp=1");
    ASSERT_FALSE(st.ok());
    // The message is the prefix followed by the system's text for a path that already exists.
    EXPECT_EQ(st.error(), "TIFF finish error: File exists");
    EXPECT_EQ(read_whole_file(out), (std::vector<uint8_t>{'u', 's', 'e', 'r'}));
    EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{"map.tif"});
    // The user's four bytes are not taken for a world-map TIFF.
    EXPECT_FALSE(is_world_map_tiff(out));
}

TEST(WorldMapTiff, CreationErrorsNameTheSystemsReason) {
    test::TempDir dir;
    auto missing = WorldMapTiffWriter::create(dir / "no-such-folder" / "map.tif", 4, 4);
    ASSERT_FALSE(missing.ok());
    // The message is the prefix followed by the system's text for the failed open.
    EXPECT_EQ(missing.error(), "Cannot create output file: No such file or directory");

    fs::create_directory(dir / "folder.tif");
    auto folder = WorldMapTiffWriter::create(dir / "folder.tif", 4, 4);
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), "Cannot create output file: Is a directory");
}

// The folder of the output is opened when the writer starts: a link that takes its place while
// the map is drawn does not carry the file (or its temporary file) elsewhere.
TEST(WorldMapTiff, AFolderSwappedForALinkWhileTheMapIsDrawnKeepsTheFileInTheOpenFolder) {
    test::TempDir dir;
    fs::create_directories(dir / "maps");
    fs::create_directories(dir / "world/region");
    test::write_file(dir / "world/level.dat", {1});
    const auto rgba = random_rgba(4, 4, 6);
    auto w = WorldMapTiffWriter::create(dir / "maps/map.tif", 4, 4);
    ASSERT_TRUE(w.ok());
    // Two rows, 32 bytes at width 4, go in before the folder is moved and a link to the world
    // folder takes its old name.
    ASSERT_TRUE((*w)->write_rows(std::span(rgba).first(32)).ok());
    fs::rename(dir / "maps", dir / "maps-moved");
    fs::create_directory_symlink(dir / "world", dir / "maps");
    ASSERT_TRUE((*w)->write_rows(std::span(rgba).subspan(32)).ok());
    ASSERT_TRUE((*w)->finish("rendered=1;dimension=overworld;bpp=1").ok());
    // The world folder holds only what it held before.
    EXPECT_EQ(files_in(dir / "world"), (std::vector<fs::path>{"level.dat", "region"}));
    EXPECT_EQ(files_in(dir / "maps-moved"), std::vector<fs::path>{"map.tif"});
    EXPECT_TRUE(is_world_map_tiff(dir / "maps-moved/map.tif"));
}

// Under a file-size limit with SIGXFSZ ignored (as the program runs), a map past the limit
// fails with the limit's plain text and leaves nothing; in a child process, so the limit binds
// nobody else. The child's exit code tells the outcome.
TEST(WorldMapTiff, AMapPastTheFileSizeLimitFailsWithAPlainText) {
    test::TempDir dir;
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit no longer ends the child; it fails with an
        // error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // The soft limit is 16384 bytes, half of the 64*128*4 = 32768 pixel bytes, so the file
        // passes it partway through; each 16-row slice is 4096 bytes.
        limit.rlim_cur = 16384;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto rgba = random_rgba(64, 128, 7);  // 32 KiB of pixels
        // The child exits with 0 only if the write failed with a message starting with the
        // expected text. _exit skips the test framework's exit handlers in the child.
        const Status st = write_image(dir / "map.tif", 64, 128, rgba, "rendered=1;dimension=overworld;bpp=1", 16);
        ::_exit(!st && st.error().rfind("TIFF write error: File too large: the file would pass the largest file size", 0) == 0 ? 0 : 1);
    }
    int status = 0;
    // The parent waits for the child, then checks that it ended by exit rather than by a signal,
    // with code 0.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The failed write left neither the map nor a temporary file.
    EXPECT_TRUE(files_in(dir.path()).empty());
}

// ---- the description ----

struct DescriptionCase {
    const char* name;
    // These are the world's fields; the seconds are passed to world_map_description separately.
    WorldMapDescription d;
    const char* tail;  // everything after "rendered=<seconds>"
};

class Description : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(Description, FieldsInOrder) {
    const DescriptionCase& c = GetParam();
    // Each tail expects, in order: dimension, seed, mc_version, world_flags, regions and bpp.
    EXPECT_EQ(world_map_description(1765000000, c.d), std::string("rendered=1765000000") + c.tail);
}

// Arguments follow the field order of WorldMapDescription: dimension, the two seed halves, version
// index, flags, first and last region coordinates, and scale.
WorldMapDescription desc(std::string dim, int32_t lo, int32_t hi, int32_t version, int32_t flags, int32_t x0,
                         int32_t z0, int32_t x1, int32_t z1, double bpp) {
    return WorldMapDescription{std::move(dim), lo, hi, version, flags, x0, z0, x1, z1, bpp};
}

// The seed is hi*2^32 plus lo read as unsigned. So lo -2, hi -1 give -2; lo -1, hi 0 give
// 4294967295; and lo 0, hi 1 give 4294967296. Regions print as r.x0.z0.mca..r.x1.z1.mca, and bpp
// prints as its shortest decimal, such as 0.25, 2.5, 3.1 or 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, Description,
    ::testing::Values(
        DescriptionCase{"one_region_seed_42", desc("overworld", 42, 0, 35, 0, -1, -1, 1, 1, 1),
                        ";dimension=overworld;seed=42;mc_version=26.3;world_flags=0;"
                        "regions=r.-1.-1.mca..r.1.1.mca;bpp=1"},
        DescriptionCase{"negative_seed", desc("nether", -2, -1, 22, 1, -3, 4, 5, 9, 0.25),
                        ";dimension=nether;seed=-2;mc_version=1.18;world_flags=1;"
                        "regions=r.-3.4.mca..r.5.9.mca;bpp=0.25"},
        DescriptionCase{"low_half_taken_unsigned", desc("end", -1, 0, 28, -1, 0, 0, 2, 2, 2.5),
                        ";dimension=end;seed=4294967295;mc_version=1.21.5;world_flags=-1;"
                        "regions=r.0.0.mca..r.2.2.mca;bpp=2.5"},
        DescriptionCase{"shortest_decimal_of_a_clamped_scale", desc("overworld", 0, 1, 26, 0, 0, 0, 2, 2, 3.1),
                        ";dimension=overworld;seed=4294967296;mc_version=1.21-1.21.1;world_flags=0;"
                        "regions=r.0.0.mca..r.2.2.mca;bpp=3.1"},
        DescriptionCase{"largest_scale", desc("overworld", 0, 0, 33, 0, 0, 0, 2, 2, 16),
                        ";dimension=overworld;seed=0;mc_version=26.0-26.1;world_flags=0;"
                        "regions=r.0.0.mca..r.2.2.mca;bpp=16"}),
    [](const auto& info) { return std::string(info.param.name); });

class VersionLabel : public ::testing::TestWithParam<std::pair<int32_t, const char*>> {};

TEST_P(VersionLabel, InDescription) {
    const auto [version, label] = GetParam();
    const std::string text = world_map_description(0, desc("overworld", 0, 0, version, 0, 0, 0, 2, 2, 1));
    // The label is matched together with its semicolons, so a short label is not found inside a
    // longer one.
    EXPECT_NE(text.find(std::string(";mc_version=") + label + ";"), std::string::npos) << text;
}

// Indexes 0, 19, 23, 29 to 32 and 36 give unknown. The other indexes give a single version or a
// range.
INSTANTIATE_TEST_SUITE_P(Indexes, VersionLabel,
                         ::testing::Values(std::pair{23, "unknown"}, std::pair{29, "unknown"},
                                           std::pair{30, "unknown"}, std::pair{31, "unknown"},
                                           std::pair{32, "unknown"}, std::pair{0, "unknown"},
                                           std::pair{19, "unknown"}, std::pair{36, "unknown"},
                                           std::pair{20, "1.16"}, std::pair{27, "1.21.2-1.21.4"},
                                           std::pair{34, "26.2"}, std::pair{35, "26.3"}),
                         [](const auto& info) {
                             // Labels contain dots and hyphens, which a parameter name may not, so
                             // the name passes through test::case_name.
                             return test::case_name(std::to_string(info.param.first) + "_" + info.param.second);
                         });

}  // namespace
}  // namespace qm
