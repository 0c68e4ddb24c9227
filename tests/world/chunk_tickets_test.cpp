#include "world/chunk_tickets.h"

#include <gtest/gtest.h>

#include "world/world_commands.h"
#include "world_test_support.h"

namespace qm {
namespace {

using test::Bytes;
using test::NbtWriter;
using test::TempDir;

// A ticket list element: bare compound payload.
void ticket(NbtWriter& w, const std::vector<std::int32_t>& pos, const char* type,
            const std::function<void(NbtWriter&)>& level) {
    w.int_array("chunk_pos", pos);
    if (type != nullptr) w.string_("type", type);
    if (level) level(w);
    w.end();
}

TEST(ChunkTickets, TicketsThenForcedChunks) {
    TempDir dir;
    NbtWriter w;
    w.root().compound("data");
    w.list("tickets", 10, 6);
    ticket(w, {1, 2}, "minecraft:player", [](NbtWriter& t) { t.int_("level", 31); });
    ticket(w, {3, 4, 5}, "minecraft:forced", {});                                  // three values: skipped
    ticket(w, {-5, 6}, nullptr, [](NbtWriter& t) { t.byte_("level", -2); });       // no type
    ticket(w, {7, 8}, "minecraft:", [](NbtWriter& t) { t.long_("level", 4294967297LL); });
    ticket(w, {9, 10}, "portal", [](NbtWriter& t) { t.string_("level", "33"); });
    ticket(w, {11, 12}, "mod:thing", [](NbtWriter& t) { t.short_("level", 300); });
    const std::int64_t packed = static_cast<std::int64_t>((std::uint64_t{2} << 32) | 0xFFFFFFFFu);  // x -1, z 2
    w.long_array("Forced", {packed, 5});
    w.end().end();
    test::write_gzip_nbt(dir / "dimensions/minecraft/the_nether/data/minecraft/chunk_tickets.dat", w.bytes);
    EXPECT_EQ(list_chunk_tickets_command(dir.path().string(), "java", "nether").dump(),
              R"([{"chunkX":1,"chunkZ":2,"ticketType":"player","level":31},)"
              R"({"chunkX":-5,"chunkZ":6,"ticketType":"unknown","level":-2},)"
              R"({"chunkX":7,"chunkZ":8,"ticketType":"","level":1},)"
              R"({"chunkX":9,"chunkZ":10,"ticketType":"portal","level":null},)"
              R"({"chunkX":11,"chunkZ":12,"ticketType":"mod:thing","level":300},)"
              R"({"chunkX":-1,"chunkZ":2,"ticketType":"forced","level":null},)"
              R"({"chunkX":5,"chunkZ":0,"ticketType":"forced","level":null}])");
    // Other dimensions have no ticket files here.
    EXPECT_EQ(list_chunk_tickets_command(dir.path().string(), "java", "overworld").dump(), "[]");
    // Bedrock worlds answer [] whatever lies on disk.
    EXPECT_EQ(list_chunk_tickets_command(dir.path().string(), "bedrock", "nether").dump(), "[]");
}

TEST(ChunkTickets, FileChoice) {
    TempDir dir;
    NbtWriter legacy;  // the older file: Forced at the root's "data"
    legacy.root().compound("data").long_array("Forced", {3}).end().end();
    test::write_gzip_nbt(dir / "DIM1/data/chunks.dat", legacy.bytes);
    const std::string w = dir.path().string();
    EXPECT_EQ(list_chunk_tickets_command(w, "java", "end").dump(),
              R"([{"chunkX":3,"chunkZ":0,"ticketType":"forced","level":null}])");
    // A corrupt first file: the second is used.
    const auto first = dir / "dimensions/minecraft/the_end/data/minecraft/chunk_tickets.dat";
    test::write_file(first, Bytes{0x1f, 0x8b, 1, 2, 3});
    EXPECT_EQ(list_chunk_tickets_command(w, "java", "end").size(), 1u);
    // A readable first file wins even without tickets.
    NbtWriter empty;
    empty.root().compound("data").end().end();
    test::write_gzip_nbt(first, empty.bytes);
    EXPECT_EQ(list_chunk_tickets_command(w, "java", "end").dump(), "[]");
    // Lookups happen in the root when it has no "data"; a "data" that is not
    // a compound finds nothing.
    NbtWriter rootonly;
    rootonly.root().long_array("Forced", {1}).end();
    test::write_gzip_nbt(first, rootonly.bytes);
    EXPECT_EQ(list_chunk_tickets_command(w, "java", "end").size(), 1u);
    NbtWriter baddata;
    baddata.root().int_("data", 1).long_array("Forced", {1}).end();
    test::write_gzip_nbt(first, baddata.bytes);
    EXPECT_EQ(list_chunk_tickets_command(w, "java", "end").dump(), "[]");
    // The overworld's legacy file lies in data/ of the world itself.
    test::write_gzip_nbt(dir / "data/chunks.dat", legacy.bytes);
    EXPECT_EQ(list_chunk_tickets_command(w, "java", "Overworld").size(), 1u);
    // A fixture world without ticket data.
    EXPECT_EQ(list_chunk_tickets_command(test::java_fixture("1.18.1-default").string(), "java", "overworld").dump(),
              "[]");
}

}  // namespace
}  // namespace qm
