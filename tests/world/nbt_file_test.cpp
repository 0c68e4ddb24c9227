/*
 * Exercises the world-file reading helpers: whole gzip NBT files, capped zlib and gzip inflation
 * in memory, flattening of JSON text components, and the once-per-key format-change warnings with
 * their log file. Each test builds its inputs in a TempDir with the test-support writers, then
 * checks results or exact error texts. The format-warning tests redirect the process-wide log path
 * and put it back to kFormatWarningsLogPath before their checks, so a failed expectation does not
 * leave later tests writing to a removed folder.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "world/format_guard.h"
#include "world/inflate.h"
#include "world/nbt_file.h"
#include "world/text_component.h"
#include "world_test_support.h"
#include "common/file_io.h"

namespace qm {
namespace {

using test::Bytes;
using test::NbtWriter;
using test::TempDir;

std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Shared tail of every gzip failure message; it follows the path with no colon, so a message built
// from it is complete and can be compared whole.
const std::string kGzError = " (corrupt, or larger than 64 MiB when decompressed)";

TEST(GzipNbtFile, ReadsAGzipFile) {
    TempDir dir;
    NbtWriter w;
    w.root().compound("Data").string_("LevelName", "W").end().end();
    test::write_gzip_nbt(dir / "level.dat", w.bytes);
    auto r = read_gzip_nbt_file(dir / "level.dat");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(nbt_as_string(nbt_child(nbt_child(r.value(), "Data"), "LevelName")), "W");
}

// Each failing stage must report its own prefix with the path: open, gzip decode, or NBT parse.
TEST(GzipNbtFile, ErrorTextsNameThePath) {
    TempDir dir;
    NbtWriter w;
    w.root().int_("a", 1).end();
    const auto missing = dir / "missing.dat";
    const auto raw = dir / "raw.dat";
    const auto empty_gz = dir / "empty.dat";
    const auto bad_nbt = dir / "bad.dat";
    const auto truncated = dir / "truncated.dat";
    test::write_file(raw, w.bytes);                     // NBT without gzip
    test::write_gzip_nbt(empty_gz, {});                 // inflates to nothing
    test::write_gzip_nbt(bad_nbt, {10, 0, 0, 3, 0});   // cut-off NBT
    Bytes gz = test::gzip_bytes(w.bytes);
    gz.resize(gz.size() - 6);                           // checksum trailer cut off
    test::write_file(truncated, gz);

    struct Case {
        std::filesystem::path path;
        std::string prefix;
        std::string suffix;
    };
    const Case cases[] = {
        {missing, "Cannot open " + missing.string() + ": ", "No such file or directory"},
        {raw, "GZ decode error for " + raw.string() + kGzError, ""},
        {truncated, "GZ decode error for " + truncated.string() + kGzError, ""},
        {empty_gz, "NBT parse error for " + empty_gz.string() + ": ", ""},
        {bad_nbt, "NBT parse error for " + bad_nbt.string() + ": ", ""},
    };
    // Prefixes are compared from the first character, so any text before the path would fail the
    // test.
    for (const Case& c : cases) {
        auto r = read_gzip_nbt_file(c.path);
        ASSERT_FALSE(r.ok()) << c.path;
        EXPECT_EQ(r.error().substr(0, c.prefix.size()), c.prefix) << r.error();
        // Only the missing-file case has a suffix, the system error text that follows the colon.
        if (!c.suffix.empty()) {
            EXPECT_NE(r.error().find(c.suffix), std::string::npos) << r.error();
        }
        // The gzip cases have prefixes ending in ")", so the whole error must equal the prefix
        // with nothing appended; the NBT parse cases end in ": " and leave the parser's detail
        // unchecked.
        if (c.suffix.empty() && c.prefix.ends_with(")")) {
            EXPECT_EQ(r.error(), c.prefix);
        }
    }
}

TEST(GzipNbtFile, NamedPipeDoesNotStallTheReader) {
    TempDir dir;
    const auto fifo = dir / "level.dat";
    // Opening a FIFO for reading blocks until a writer appears, so the test expects the reader to
    // reject it as not a regular file instead of opening it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto r = read_gzip_nbt_file(fifo);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Cannot open " + fifo.string() + ": not a regular file");
    EXPECT_FALSE(read_whole_file(fifo).has_value());
}

TEST(GzipNbtFile, InflateCapIs64MiB) {
    TempDir dir;
    // A root ByteArray of n bytes takes n + 7 bytes: build files of exactly
    // 64 MiB and 64 MiB + 1 byte of NBT.
    auto file_of = [&](std::size_t total, const char* name) {
        NbtWriter w;
        // Tag id, empty name and length field are the 7 header bytes; resize then pads the payload
        // with zeros so the file is exactly total bytes, for example kInflateLimit gives a payload
        // of kInflateLimit - 7.
        w.tag(7, "").i32(static_cast<std::int32_t>(total - 7));
        w.bytes.resize(total, 0);
        test::write_gzip_nbt(dir / name, w.bytes);
        return dir / name;
    };
    auto exact = read_gzip_nbt_file(file_of(kInflateLimit, "exact.dat"));
    ASSERT_TRUE(exact.ok()) << exact.error();
    EXPECT_EQ(std::get<std::vector<std::int8_t>>(exact.value().data).size(), kInflateLimit - 7);

    // One byte over the cap fails at the decode stage with the gzip message, not as an NBT parse
    // error.
    const auto over_path = file_of(kInflateLimit + 1, "over.dat");
    auto over = read_gzip_nbt_file(over_path);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(), "GZ decode error for " + over_path.string() + kGzError);
}

TEST(CappedInflate, ZlibAndGzipInMemory) {
    Bytes data(100000);
    // i * 7 wraps modulo 256, for example i = 40 stores 24, so the pattern repeats every 256 bytes
    // and the data compresses well.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    for (bool gzip : {false, true}) {
        const Bytes packed = test::deflate_bytes(data, gzip);
        const auto fmt = gzip ? InflateFormat::Gzip : InflateFormat::Zlib;
        EXPECT_EQ(inflate_capped(packed, fmt), data);
        // The third argument is the largest output allowed: output of exactly that size passes,
        // and one byte more makes the call fail.
        EXPECT_EQ(inflate_capped(packed, fmt, data.size()), data);      // exactly the limit
        EXPECT_FALSE(inflate_capped(packed, fmt, data.size() - 1));     // one byte over
        Bytes trailing = packed;
        trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
        EXPECT_EQ(inflate_capped(trailing, fmt), data);                  // bytes after the stream ignored
        // A zlib stream is not accepted as gzip, nor a gzip stream as zlib.
        EXPECT_FALSE(inflate_capped(packed, gzip ? InflateFormat::Zlib : InflateFormat::Gzip));  // wrong kind
        Bytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
        EXPECT_FALSE(inflate_capped(cut, fmt));                          // truncated
        Bytes corrupt = packed;
        corrupt[corrupt.size() / 2] ^= 0x55;
        corrupt[corrupt.size() / 2 + 1] ^= 0xAA;
        EXPECT_FALSE(inflate_capped(corrupt, fmt));
    }
    // Empty input fails rather than inflating to an empty buffer.
    EXPECT_FALSE(inflate_capped({}, InflateFormat::Zlib));
}

TEST(TextComponent, FlattensToPlainText) {
    // Expected results: "null" and empty strings give "", bare text and text with trailing content
    // pass through unchanged, an object gives only its own "text" string and ignores "extra", an
    // array joins the text of its parts, and a non-string "text" gives "".
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"null", ""},
        {"\"\"", ""},
        {"Rover", "Rover"},
        {"\"Rover\"", "Rover"},
        {R"({"text":"A","extra":[{"text":"B"}]})", "A"},
        {R"([{"text":"A"},"B",{"color":"red"}])", "AB"},
        {R"({"translate":"entity.minecraft.horse"})", ""},
        {"42", "42"},
        {" null ", " null "},
        {"true", "true"},
        {R"({"text":5})", ""},
        {"{broken", "{broken"},
        {"\"A\" trailing", "\"A\" trailing"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(json_text_to_plain(in), out) << in;
}

// The once-per-key registry is process-wide, so these tests use keys of their
// own and their own log file.
TEST(FormatGuard, ReportsEachKeyOnceWithItsFirstDetail) {
    TempDir dir;
    const auto log = dir / "warnings.log";
    set_format_warnings_log_path(log.string());
    testing::internal::CaptureStderr();
    warn_format_change("test key one", "first detail");
    warn_format_change("test key one", "second detail");
    warn_format_change("test key two", "other");
    const std::string err = testing::internal::GetCapturedStderr();
    // The path is restored before any expectation runs, so a failing check cannot leave the
    // redirect in place.
    set_format_warnings_log_path(kFormatWarningsLogPath);

    EXPECT_EQ(err,
              "quillmere: possible NBT format change \xE2\x80\x94 test key one: first detail\n"
              "quillmere: possible NBT format change \xE2\x80\x94 test key two: other\n");
    // Each log line has the form "[milliseconds] key: detail", and the second warning for "test
    // key one" must add no line.
    const std::string text = read_text(log);
    std::istringstream lines(text);
    std::string l1, l2, l3;
    std::getline(lines, l1);
    std::getline(lines, l2);
    EXPECT_FALSE(std::getline(lines, l3));
    EXPECT_TRUE(l1.starts_with("[")) << l1;
    EXPECT_TRUE(l1.ends_with("] test key one: first detail")) << l1;
    const std::string ms = l1.substr(1, l1.find(']') - 1);
    // The bracketed value must parse as an integer above this bound.
    EXPECT_GT(std::stoll(ms), 1600000000000LL);
    EXPECT_TRUE(l2.ends_with("] test key two: other")) << l2;
    EXPECT_TRUE(format_warning_reported("test key one"));
    EXPECT_FALSE(format_warning_reported("test key never"));

    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    // The log is created readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FormatGuard, StandardErrorLineStillWrittenWithoutLogFolder) {
    // Without the folder the log write fails, but the standard error line must still appear.
    set_format_warnings_log_path("/nonexistent-folder-qm/warnings.log");
    testing::internal::CaptureStderr();
    warn_format_change("test key three", "d");
    const std::string err = testing::internal::GetCapturedStderr();
    set_format_warnings_log_path(kFormatWarningsLogPath);
    EXPECT_EQ(err, "quillmere: possible NBT format change \xE2\x80\x94 test key three: d\n");
}

TEST(FormatGuard, LogIsNotRedirectedThroughASymbolicLink) {
    TempDir dir;
    const auto victim = dir / "victim.txt";
    test::write_text(victim, "precious\n");
    const auto link = dir / "warnings.log";
    std::filesystem::create_symlink(victim, link);
    // append_log_line must refuse a path that is a symbolic link and leave the file it points to
    // unchanged.
    EXPECT_FALSE(append_log_line(link.string(), "[1] key: detail\n"));
    EXPECT_EQ(read_text(victim), "precious\n");

    const auto plain = dir / "plain.log";
    // On a plain path each call appends after the earlier content instead of replacing it.
    EXPECT_TRUE(append_log_line(plain.string(), "a\n"));
    EXPECT_TRUE(append_log_line(plain.string(), "b\n"));
    EXPECT_EQ(read_text(plain), "a\nb\n");
}

}  // namespace
}  // namespace qm
