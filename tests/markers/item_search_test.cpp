/*
 * Tests search_world_items, the world item search, and the find commands built on it. Fixture
 * worlds are checked against stacks read straight from their region files by a separate NBT walk,
 * and hand-built worlds and player files pin holders, places, paths, positions, dimensions, owners
 * and times. Parameterized cases fix the sequence of progress events, the effect of the cancel
 * flag and the hit limit. Events collects every FindProgress, search runs a query with a cancel
 * flag that is never set, and the last tests drive find_items_cmd and cancel_find_cmd through
 * CommandTest with an EventLog sink.
 */
#include "markers/item_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "../support/command_test.h"
#include "common/file_io.h"
#include "marker_test_support.h"
#include "markers/item_stack.h"
#include "world/inflate.h"
#include "world/nbt_file.h"
#include "world/region_reader.h"

namespace qm {
namespace item_search_test {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace test;

// Keeps progress reports in arrival order so tests can compare the sequence of done counts.
struct Events {
    std::vector<FindProgress> list;
    FindProgressFn fn() {
        // The callback captures this, so the Events object must outlive the search it is handed
        // to.
        return [this](const FindProgress& p) { list.push_back(p); };
    }
    std::vector<std::uint64_t> dones() const {
        std::vector<std::uint64_t> out;
        for (const auto& p : list) out.push_back(p.done);
        return out;
    }
};

// Builds a query that matches by item id alone; the fields follow FindQuery's order: id, no name,
// no enchantments, onlyEnchanted false, then the optional hit limit.
FindQuery by_item(const std::string& id, std::optional<std::uint64_t> limit = std::nullopt) {
    return FindQuery{id, std::nullopt, {}, false, limit};
}

// On an error it records a test failure and returns an empty answer, so the caller's own checks
// still run and fail on counts rather than crash.
FindAnswer search(const fs::path& world, const FindQuery& q, Events* events = nullptr) {
    std::atomic<bool> cancel{false};
    auto r = search_world_items(world, q, cancel, events ? events->fn() : FindProgressFn{});
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? std::move(r.value()) : FindAnswer{};
}

// ---- the saved worlds: expected hits read from the fixture itself ----

// One saved stack as the game stored it: its holder, where the holder stands, and the ids of
// the stacks around it.
using Where = std::optional<std::array<std::int32_t, 3>>;
using Saved = std::tuple<std::string /*dimension*/, std::string /*holder*/, std::string /*id*/, int /*count*/, Where,
                         std::vector<std::string> /*path*/>;

// Turns a block position into a plain array so Saved tuples compare and sort with the standard
// tuple operators.
Where where(const std::optional<BlockPosition>& p) {
    if (!p) return std::nullopt;
    return std::array<std::int32_t, 3>{p->x, p->y, p->z};
}

std::string no_namespace(std::string_view id) {
    // Example: "minecraft:elytra" becomes "elytra"; 10 is the length of "minecraft:", and ids
    // without that prefix pass through unchanged.
    return std::string(id.starts_with("minecraft:") ? id.substr(10) : id);
}

// Every item compound below `v` (a compound with a String "id" and a "Count"/"count"), at any
// depth, with the ids of the item compounds above it.
void saved_items_below(const NbtValue& v, std::vector<std::string>& path,
                       std::vector<std::pair<std::vector<std::string>, std::pair<std::string, int>>>& out) {
    // A list is not an item, so its elements are walked with the path left as it is.
    if (const auto* list = std::get_if<NbtList>(&v.data)) {
        for (const auto& e : list->items) saved_items_below(e, path, out);
        return;
    }
    if (!v.is(NbtTag::Compound)) return;
    const auto id = nbt_as_string(nbt_child(v, "id"));
    auto count = nbt_as_int(nbt_child(v, "Count"));
    if (!count) count = nbt_as_int(nbt_child(v, "count"));
    // "Count" is tried before "count". A compound lacking an id or a count is not recorded but is
    // still descended into, so items nested deeper are found.
    const bool is_item = id && count;
    if (is_item) out.push_back({path, {no_namespace(*id), *count}});
    // The item's id is on the path only while its own children are walked and is popped
    // afterwards. A shulker box's contents get path {"shulker_box"}, while its siblings keep the
    // outer path.
    if (is_item) path.push_back(no_namespace(*id));
    for (const auto& e : std::get<NbtCompound>(v.data).entries) saved_items_below(e.value, path, out);
    if (is_item) path.pop_back();
}

// Tags every item below a holder with the holder's stripped id, the dimension and the position.
// The holder's "id" is dereferenced, so every holder passed in must have one.
std::vector<Saved> saved_stacks_of_holder(const NbtValue& holder, const std::string& dimension,
                                          std::optional<BlockPosition> at) {
    std::vector<Saved> out;
    const std::string id = no_namespace(*nbt_as_string(nbt_child(holder, "id")));
    std::vector<std::pair<std::vector<std::string>, std::pair<std::string, int>>> found;
    std::vector<std::string> path;
    // Only the holder's top-level entries are filtered, so a "Passengers" or "Offers" key nested
    // inside an item is still walked.
    for (const auto& e : std::get<NbtCompound>(holder.data).entries) {
        // Riders are holders of their own; a villager's trades are offers, not stacks it holds.
        if (e.name != "Passengers" && e.name != "Offers") saved_items_below(e.value, path, found);
    }
    for (auto& [p, item] : found) out.emplace_back(dimension, id, item.first, item.second, where(at), p);
    return out;
}

// Floors each coordinate of "Pos": -0.5 becomes -1 and 3.99 becomes 3. Expects a list of at least
// three doubles.
std::optional<BlockPosition> floor_pos(const NbtValue& entity) {
    const NbtList* pos = nbt_as_list(nbt_child(entity, "Pos"));
    auto at = [&](int i) { return static_cast<std::int32_t>(std::floor(std::get<double>(pos->items[i].data))); };
    return BlockPosition{at(0), at(1), at(2)};
}

// What the world's regions hold: block entities of the chunks, entities of the entity files
// and of the chunks themselves.
std::vector<Saved> saved_stacks(const fs::path& world) {
    // Reads all 32x32 chunk slots of every region file and entity file in each dimension,
    // separately from the search, so the test compares two independent readings of the same world.
    std::vector<Saved> out;
    for (const char* dim : {"overworld", "nether", "end"}) {
        for (auto [rx, rz] : list_java_regions(world, dim)) {
            for (auto path : {region_file_path(world, dim, rx, rz), entities_region_file_path(world, dim, rx, rz)}) {
                if (!path) continue;
                const auto bytes = read_whole_file(*path);
                for (int lz = 0; lz < 32; ++lz) {
                    for (int lx = 0; lx < 32; ++lx) {
                        auto chunk = read_region_chunk(*bytes, lx, lz);
                        if (!chunk) continue;
                        // Older chunks keep their data under "Level" and newer ones at the root,
                        // so both layouts are read.
                        const NbtValue* level = nbt_child(*chunk, "Level");
                        const NbtValue& root = level ? *level : *chunk;
                        // Both the older and the newer name for block entities are tried; a key
                        // the chunk lacks yields an empty list.
                        for (const char* key : {"TileEntities", "block_entities"}) {
                            for (const auto& be : nbt_get_list(root, key)) {
                                const BlockPosition at{*nbt_as_int(nbt_child(be, "x")), *nbt_as_int(nbt_child(be, "y")),
                                                       *nbt_as_int(nbt_child(be, "z"))};
                                for (auto& s : saved_stacks_of_holder(be, dim, at)) out.push_back(s);
                            }
                        }
                        for (const auto& e : nbt_get_list(root, "Entities")) {
                            for (auto& s : saved_stacks_of_holder(e, dim, floor_pos(e))) out.push_back(s);
                        }
                    }
                }
            }
        }
    }
    return out;
}

class SavedWorld : public ::testing::TestWithParam<const char*> {};

// For each distinct item id in the fixture, searches that id and expects exactly the saved stacks.
// Both sides are sorted, so the order of hits doesn't matter here.
TEST_P(SavedWorld, FindsEveryStackTheWorldHolds) {
    const fs::path world = java_fixture(GetParam());
    const auto saved = saved_stacks(world);
    ASSERT_GT(saved.size(), 10u);
    std::map<std::string, std::vector<Saved>> by_id;
    for (const auto& s : saved) by_id[std::get<2>(s)].push_back(s);

    for (auto& [id, expected] : by_id) {
        Events events;
        // With a limit of 20000 the answer is expected not to be truncated.
        const FindAnswer answer = search(world, by_item("minecraft:" + id, 20000), &events);
        std::vector<Saved> got;
        for (const ItemHit& h : answer.hits) {
            // The assertion wants place "dropped" for holder "item" and "entity" for every other
            // holder.
            EXPECT_EQ(h.place, h.holder == "item" ? "dropped" : "entity") << id << " in " << h.holder;
            got.emplace_back(*h.dimension, h.holder, h.id, h.count, where(h.position), h.path);
        }
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << id;
        EXPECT_FALSE(answer.truncated);
        EXPECT_FALSE(answer.cancelled);

        // One event per region, then the closing one; no file of these worlds is damaged.
        std::size_t regions = 0;
        // One step per region plus the closing one: with 5 regions, done runs 1 through 6 and
        // every event's total is 6.
        for (const char* dim : {"overworld", "nether", "end"}) regions += list_java_regions(world, dim).size();
        std::vector<std::uint64_t> dones;
        for (std::uint64_t i = 1; i <= regions + 1; ++i) dones.push_back(i);
        EXPECT_EQ(events.dones(), dones);
        for (const auto& e : events.list) {
            EXPECT_EQ(e.total, regions + 1);
            EXPECT_TRUE(e.unreadable.empty()) << e.unreadable.front().file << ": " << e.unreadable.front().error;
        }
    }
}

// Test names allow only letters, digits and underscores, so "1.16.5-default" is named
// "1_16_5_default".
INSTANTIATE_TEST_SUITE_P(Fixtures, SavedWorld, ::testing::Values("1.16.5-default", "1.18.1-default"),
                         [](const auto& info) {
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '.', '_');
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

// Reads the player file directly to derive the expected tipped arrows, then checks the search
// finds the same ones, with owner, dimension, position and file time on each.
TEST(SavedWorld, PlayerInventoryAndEnderChestWithTheirShulkerBoxes) {
    const fs::path world = java_fixture("1.14.4-default");
    const fs::path file = world / "playerdata" / "58f6356e-b30c-4811-8bfc-d72a9ee99e73.dat";
    auto player = read_gzip_nbt_file(file);
    ASSERT_TRUE(player.ok());
    std::vector<std::pair<std::vector<std::string>, std::pair<std::string, int>>> inventory, ender;
    std::vector<std::string> path;
    // The path is shared by both calls; it is empty again after each, since every push is matched
    // by a pop.
    saved_items_below(*nbt_child(*player, "Inventory"), path, inventory);
    saved_items_below(*nbt_child(*player, "EnderItems"), path, ender);

    const FindAnswer answer = search(world, by_item("tipped_arrow"));
    std::vector<std::tuple<std::string, std::vector<std::string>, int>> got, expected;
    // The expected list puts inventory before ender chest, each in file order; got is not sorted,
    // so the search must report hits in this same order.
    for (const auto& [p, item] : inventory)
        if (item.first == "tipped_arrow") expected.emplace_back("player", p, item.second);
    for (const auto& [p, item] : ender)
        if (item.first == "tipped_arrow") expected.emplace_back("ender_chest", p, item.second);
    for (const ItemHit& h : answer.hits) {
        got.emplace_back(h.place, h.path, h.count);
        EXPECT_EQ(h.owner, "58f6356e-b30c-4811-8bfc-d72a9ee99e73");
        EXPECT_EQ(h.dimension, "overworld");  // "Dimension" is the Int 0
        EXPECT_EQ(h.position, (BlockPosition{-42, 65, -89}));
        // as_of is the file's modification time floored to whole seconds since the epoch.
        EXPECT_EQ(h.as_of, static_cast<std::uint64_t>(std::chrono::floor<std::chrono::seconds>(
                               std::chrono::file_clock::to_sys(fs::last_write_time(file)).time_since_epoch())
                               .count()));
    }
    // Eight arrows makes sure the fixture really contains the stacks this test is about.
    ASSERT_EQ(expected.size(), 8u);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(std::count_if(answer.hits.begin(), answer.hits.end(),
                            [](const ItemHit& h) { return h.path == std::vector<std::string>{"pink_shulker_box"}; }),
              4);

    // A query by enchantment alone, mending at level 1, with no item id or name.
    auto books = search(world, FindQuery{std::nullopt, std::nullopt, {{"minecraft:mending", 1}}, false, {}});
    EXPECT_EQ(books.hits.size(), 3u);  // two in boxes, one loose
}

// ---- made-up worlds ----

NbtValue item(const std::string& id, int count = 1) {
    // The count is stored as a Byte, so counts above 127 don't fit.
    return C({{"id", S("minecraft:" + id)}, {"Count", B(static_cast<std::int8_t>(count))}});
}
NbtValue shulker(std::vector<NbtValue> items) {
    NbtValue b = item("shulker_box");
    // Box contents go under tag.BlockEntityTag.Items, where the search must descend to find them.
    put(b, "tag", C({{"BlockEntityTag", C({{"Items", Lst(std::move(items))}})}}));
    return b;
}
NbtValue chest(int x, int y, int z, std::vector<NbtValue> items) {
    return C({{"id", S("minecraft:chest")}, {"x", I(x)}, {"y", I(y)}, {"z", I(z)}, {"Items", Lst(std::move(items))}});
}
NbtValue entity(const std::string& id, double x, double y, double z, std::vector<std::pair<std::string, NbtValue>> more) {
    NbtValue e = C({{"id", S("minecraft:" + id)}, {"Pos", Lst({D(x), D(y), D(z)})}});
    for (auto& [k, v] : more) put(e, k, v);
    return e;
}
NbtValue chunk_with(std::vector<NbtValue> block_entities, std::vector<NbtValue> entities = {}) {
    // A newer-layout chunk: "block_entities" at the root; "Entities" is added only when there are
    // some.
    NbtValue c = C({{"DataVersion", I(3700)}, {"block_entities", Lst(std::move(block_entities))}});
    if (!entities.empty()) put(c, "Entities", Lst(std::move(entities)));
    return c;
}
NbtValue entity_chunk(std::vector<NbtValue> entities) {
    return C({{"DataVersion", I(3700)}, {"Entities", Lst(std::move(entities))}});
}

// The subset of ItemHit that the made-up world tests compare; the defaulted == and PrintTo give
// readable failure output.
struct Hit {
    std::string place, holder, id;
    std::optional<BlockPosition> at;
    std::vector<std::string> path;
    bool operator==(const Hit&) const = default;
};
void PrintTo(const Hit& h, std::ostream* os) {
    *os << h.place << "/" << h.holder << "/" << h.id;
    if (h.at) *os << " @" << h.at->x << "," << h.at->y << "," << h.at->z;
    for (auto& p : h.path) *os << " <" << p;
}
std::vector<Hit> hits_of(const FindAnswer& a) {
    std::vector<Hit> out;
    for (const auto& h : a.hits) out.push_back({h.place, h.holder, h.id, h.position, h.path});
    return out;
}

TEST(ItemSearch, HoldersPlacesPathsAndPositions) {
    TempDir t;
    const fs::path world = t.path();
    // The barrel has no "z", so its hit is expected without a position.
    NbtValue barrel = C({{"id", S("minecraft:barrel")}, {"x", I(5)}, {"y", I(6)}, {"Items", Lst({item("elytra")})}});
    write_region(world / "region" / "r.0.0.mca",
                 {{0, 0, chunk_with({chest(1, 64, 2, {shulker({item("dirt"), item("elytra")}), item("elytra")}), barrel})}});
    write_region(world / "entities" / "r.0.0.mca",
                 {{0, 0, entity_chunk({entity("item", -0.5, 64.9, 10.5, {{"Item", item("elytra")}}),
                                      entity("glow_item_frame", 3.2, 70.0, -0.01, {{"Item", item("elytra")}}),
                                      entity("zombie", 1e12, -1e12, NAN, {{"HandItems", Lst({item("elytra"), C({})})}})})},
                  // No block chunk here: the entities are searched all the same.
                  {1, 0, entity_chunk({entity("armor_stand", 20.0, 65.0, 1.0, {{"ArmorItems", Lst({item("elytra")})}})})}});

    const FindAnswer a = search(world, by_item("elytra"));
    // Expected order: the chest's boxed elytra, then its loose one, the barrel, then entities in
    // file order. Positions floor: -0.5 gives -1, 10.5 gives 10 and -0.01 gives -1.
    const std::vector<Hit> expected = {
        {"block", "chest", "elytra", BlockPosition{1, 64, 2}, {"shulker_box"}},
        {"block", "chest", "elytra", BlockPosition{1, 64, 2}, {}},
        {"block", "barrel", "elytra", std::nullopt, {}},  // no "z"
        {"dropped", "item", "elytra", BlockPosition{-1, 64, 10}, {}},
        {"frame", "glow_item_frame", "elytra", BlockPosition{3, 70, -1}, {}},
        {"entity", "zombie", "elytra", BlockPosition{2147483647, -2147483647 - 1, 0}, {}},
        {"entity", "armor_stand", "elytra", BlockPosition{20, 65, 1}, {}},
    };
    EXPECT_EQ(hits_of(a), expected);
    for (const auto& h : a.hits) EXPECT_EQ(h.dimension, "overworld");
}

// Which entities are searched, by what the region's entity file is.
struct EntitySourceCase {
    const char* name;
    // An entity file that can be read replaces the chunk's own entities, even when it holds no
    // chunks.
    int entity_file;  // 0 none, 1 valid without chunks, 2 too short, 3 a folder
    std::vector<std::string> holders;
    std::vector<UnreadableFile> unreadable;
};
void PrintTo(const EntitySourceCase& c, std::ostream* os) { *os << c.name; }

class EntitySources : public ::testing::TestWithParam<EntitySourceCase> {};

// The villager in the chunk is expected only when the entity file is missing or can't be opened.
// An empty but valid entity file, or one cut short, leaves only the chest.
TEST_P(EntitySources, ChunkEntitiesOnlyWithoutAReadableEntityFile) {
    const auto& c = GetParam();
    TempDir t;
    const fs::path world = t.path();
    // An older chunk: everything under "Level".
    NbtValue old = C({{"Level", C({{"TileEntities", Lst({chest(0, 0, 0, {item("elytra")})})},
                                  {"Entities", Lst({entity("villager", 0, 0, 0, {{"Inventory", Lst({item("elytra")})}})})}})}});
    write_region(world / "DIM-1" / "region" / "r.0.0.mca", {{0, 0, old}});
    const fs::path ef = world / "DIM-1" / "entities" / "r.0.0.mca";
    // 8192 zero bytes form a valid file with no chunks; 4095 bytes is one short of the 4096-byte
    // chunk table.
    if (c.entity_file == 1) write_file(ef, Bytes(8192, 0));
    if (c.entity_file == 2) write_file(ef, Bytes(4095, 0));
    if (c.entity_file == 3) fs::create_directories(ef);

    Events events;
    const FindAnswer a = search(world, by_item("elytra"), &events);
    std::vector<std::string> holders;
    for (const auto& h : a.hits) {
        holders.push_back(h.holder);
        EXPECT_EQ(h.dimension, "nether");
    }
    EXPECT_EQ(holders, c.holders);
    // One event for the single region, then the closing one.
    ASSERT_EQ(events.list.size(), 2u);
    EXPECT_EQ(events.list[0].unreadable, c.unreadable);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntitySources,
    ::testing::Values(
        EntitySourceCase{"NoEntityFile", 0, {"chest", "villager"}, {}},
        EntitySourceCase{"EntityFileRead", 1, {"chest"}, {}},
        EntitySourceCase{"EntityFileTooShort", 2, {"chest"},
                         {{"DIM-1/entities/r.0.0.mca", "only 4095 bytes long, shorter than its 4096-byte chunk table"}}},
        EntitySourceCase{"EntityFileUnreadable", 3, {"chest", "villager"},
                         {{"DIM-1/entities/r.0.0.mca", "cannot be read: Is a directory"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ItemSearch, DamagedRegionIsReportedAndTheSearchGoesOn) {
    TempDir t;
    const fs::path world = t.path();
    // r.0.0: a good chunk, then one whose record the file cuts short.
    RegionBuilder rb;
    rb.add(0, 0, encode_nbt(chunk_with({chest(1, 2, 3, {item("elytra")})})));
    NbtValue big = chunk_with({chest(4, 5, 6, {item("elytra")})});
    // Filler of 4000 longs, about 32000 bytes, makes the second chunk span several sectors.
    // Dropping the last 8192 bytes, two 4096-byte sectors, cuts its record short.
    put(big, "filler", LA(std::vector<std::int64_t>(4000, 0x1234567)));
    rb.add(1, 0, encode_nbt(big), 3);
    Bytes bytes = rb.build();
    bytes.resize(bytes.size() - 8192);
    write_file(world / "region" / "r.0.0.mca", bytes);
    // r.0.1: whole.
    write_region(world / "region" / "r.0.1.mca", {{0, 0, chunk_with({chest(7, 8, 520, {item("elytra")})})}});

    Events events;
    const FindAnswer a = search(world, by_item("elytra"), &events);
    EXPECT_EQ(hits_of(a), (std::vector<Hit>{{"block", "chest", "elytra", BlockPosition{1, 2, 3}, {}},
                                            {"block", "chest", "elytra", BlockPosition{7, 8, 520}, {}}}));
    // A damaged chunk is reported on its region's event without stopping the walk: two regions
    // plus the closing step give 1, 2, 3.
    ASSERT_EQ(events.dones(), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(events.list[0].unreadable,
              (std::vector<UnreadableFile>{
                  {"region/r.0.0.mca", "1 chunk was damaged or cut short and not searched"}}));
    EXPECT_TRUE(events.list[1].unreadable.empty());
    // The JSON carries "unreadable" only when the list is non-empty.
    EXPECT_EQ(find_progress_json(events.list[0]).dump(),
              R"({"done":1,"total":3,"unreadable":[{"file":"region/r.0.0.mca","error":"1 chunk was damaged or cut short and not searched"}]})");
    EXPECT_EQ(find_progress_json(events.list[1]).dump(), R"({"done":2,"total":3})");
}

// ---- player files ----

NbtValue player(std::vector<std::pair<std::string, NbtValue>> more) {
    // Every test player stands at -0.5, 70, 3.99, which floors to -1, 70, 3.
    NbtValue p = C({{"Pos", Lst({D(-0.5), D(70.0), D(3.99)})}});
    for (auto& [k, v] : more) put(p, k, v);
    return p;
}

TEST(ItemSearch, PlayerFilesOncePerPlayerWithNamesAndTimes) {
    TempDir t;
    const fs::path world = t.path() / "saves" / "world";
    const std::string alex = "AAAAAAAA-0000-0000-0000-000000000001";
    const std::string steve = "bbbbbbbb-0000-0000-0000-000000000002";
    // usercache.json sits one folder above the world and names only the second player. That
    // player's owner is reported as the name, while the first falls back to the lower-case uuid.
    test::write_text(t.path() / "saves" / "usercache.json", R"([{"name":"Steve","uuid":")" + steve + R"("}])");
    write_gzip_nbt(world / "playerdata" / (alex + ".dat"),
                   encode_nbt(player({{"Dimension", S("minecraft:the_nether")},
                                      {"Inventory", Lst({item("elytra")})},
                                      {"EnderItems", Lst({shulker({item("elytra")})})}})));
    // The same player again (lower case): already searched from "playerdata".
    write_gzip_nbt(world / "players" / "data" / "aaaaaaaa-0000-0000-0000-000000000001.dat",
                   encode_nbt(player({{"Inventory", Lst({item("elytra")})}})));
    write_gzip_nbt(world / "players" / "data" / (steve + ".dat"),
                   encode_nbt(player({{"Dimension", B(1)}, {"equipment", C({{"chest", item("elytra")}})}})));
    // Not player files.
    write_gzip_nbt(world / "playerdata" / (steve + ".dat_old"), encode_nbt(player({{"Inventory", Lst({item("elytra")})}})));
    write_gzip_nbt(world / "playerdata" / "steve.dat", encode_nbt(player({{"Inventory", Lst({item("elytra")})}})));
    write_file(world / "playerdata" / "cccccccc-0000-0000-0000-000000000003.dat", Bytes{1, 2, 3});
    const auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1700000000)));
    // The time is 900 ms past a whole second; as_of is expected to be 1700000000, so it is
    // floored.
    fs::last_write_time(world / "playerdata" / (alex + ".dat"), when + std::chrono::milliseconds(900));

    const FindAnswer a = search(world, by_item("elytra"));
    // Three hits: the first player's inventory and ender chest, then the second player's
    // equipment. The lower-case duplicate, the .dat_old file, the non-uuid name and the three-byte
    // file add none.
    ASSERT_EQ(a.hits.size(), 3u);
    const ItemHit& inv = a.hits[0];
    EXPECT_EQ(std::tie(inv.place, inv.holder, inv.owner, inv.dimension, inv.as_of),
              std::make_tuple(std::string("player"), std::string("inventory"),
                              std::optional<std::string>("aaaaaaaa-0000-0000-0000-000000000001"),
                              std::optional<std::string>("nether"), std::optional<std::uint64_t>(1700000000)));
    EXPECT_EQ(inv.position, (BlockPosition{-1, 70, 3}));
    EXPECT_EQ(std::tie(a.hits[1].place, a.hits[1].holder, a.hits[1].path),
              std::make_tuple(std::string("ender_chest"), std::string("ender_chest"),
                              std::vector<std::string>{"shulker_box"}));
    EXPECT_EQ(a.hits[1].owner, inv.owner);
    EXPECT_EQ(a.hits[2].owner, "Steve");
    EXPECT_EQ(a.hits[2].place, "player");
    EXPECT_EQ(a.hits[2].dimension, std::nullopt);  // a Byte says nothing
}

TEST(ItemSearch, PlayerDimensionsByTag) {
    // String dimensions match with or without a namespace, and an unknown one counts as overworld.
    // Ints -1 and 1 are nether and end, and any other int is overworld. A Byte gives no dimension.
    const std::vector<std::pair<NbtValue, std::optional<std::string>>> cases = {
        {S("minecraft:the_nether"), "nether"}, {S("the_end"), "end"}, {S("inf:inf_dim"), "overworld"},
        {I(-1), "nether"},  {I(1), "end"}, {I(0), "overworld"}, {I(7), "overworld"}, {B(-1), std::nullopt},
    };
    for (const auto& [dim, expected] : cases) {
        const HitContext c = player_hit_context(player({{"Dimension", dim}}), "o", std::nullopt, "player", "inventory");
        EXPECT_EQ(c.dimension, expected) << (expected ? *expected : "none");
    }
    // A player compound with no "Dimension" gives no dimension.
    EXPECT_EQ(player_hit_context(C({{"x", I(1)}}), "o", {}, "player", "inventory").dimension, std::nullopt);
}

// ---- progress, cancel and the limit ----

struct StopCase {
    const char* name;
    std::optional<std::uint64_t> limit;
    int cancel_after;  // events seen before the cancel flag is set; -1 never
    std::vector<std::uint64_t> dones;
    std::size_t hits;
    bool truncated;
    bool cancelled;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class WalkStops : public ::testing::TestWithParam<StopCase> {};

// Three regions with two elytra each plus a player file with one gives 7 hits in 4 steps: three
// regions and the player files.
TEST_P(WalkStops, EventsAndFlags) {
    const StopCase& c = GetParam();
    TempDir t;
    const fs::path world = t.path();
    for (int rz = 0; rz < 3; ++rz) {
        write_region(world / "region" / ("r.0." + std::to_string(rz) + ".mca"),
                     {{0, 0, chunk_with({chest(0, 0, rz * 512, {item("elytra"), item("elytra")})})}});
    }
    write_gzip_nbt(world / "playerdata" / "aaaaaaaa-0000-0000-0000-000000000001.dat",
                   encode_nbt(player({{"Inventory", Lst({item("elytra")})}})));

    // cancel_after 0 raises the flag before the search starts.
    std::atomic<bool> cancel{c.cancel_after == 0};
    std::vector<FindProgress> events;
    auto r = search_world_items(world, by_item("elytra", c.limit), cancel, [&](const FindProgress& p) {
        events.push_back(p);
        // The flag is raised inside the callback once the given number of events has been seen, so
        // the next step sees it.
        if (static_cast<int>(events.size()) == c.cancel_after) cancel = true;
    });
    ASSERT_TRUE(r.ok());
    std::vector<std::uint64_t> dones;
    for (const auto& e : events) {
        dones.push_back(e.done);
        EXPECT_EQ(e.total, 4u);
    }
    EXPECT_EQ(dones, c.dones);
    EXPECT_EQ(r->hits.size(), c.hits);
    EXPECT_EQ(r->truncated, c.truncated);
    EXPECT_EQ(r->cancelled, c.cancelled);
    // The walk goes in region order.
    if (!r->hits.empty()) {
        EXPECT_EQ(r->hits[0].position, (BlockPosition{0, 0, 0}));
    }
}

// Traced: cancelling after event 1 keeps that region's 2 hits and jumps straight to done 4. A flag
// raised at event 3, after the last region, still lets the player files run, so the answer is not
// cancelled. Limit 6 fills in the regions, and the player's seventh hit truncates.
INSTANTIATE_TEST_SUITE_P(Cases, WalkStops,
                         ::testing::Values(StopCase{"Whole", std::nullopt, -1, {1, 2, 3, 4}, 7, false, false},
                                           StopCase{"CancelBeforeTheFirstRegion", std::nullopt, 0, {4}, 0, false, true},
                                           StopCase{"CancelAfterTheFirstRegion", std::nullopt, 1, {1, 4}, 2, false, true},
                                           StopCase{"CancelDuringThePlayerFiles", std::nullopt, 3, {1, 2, 3, 4}, 7, false,
                                                    false},
                                           StopCase{"FullInTheFirstRegion", 1, -1, {1, 4}, 1, true, false},
                                           StopCase{"ExactlyTheLimit", 7, -1, {1, 2, 3, 4}, 7, false, false},
                                           StopCase{"FullInThePlayerFiles", 6, -1, {1, 2, 3, 4}, 6, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ItemSearch, WorldWithoutRegionsStillSearchesPlayers) {
    TempDir t;
    // With no region files, the player files are the only step, so total is 1.
    write_gzip_nbt(t.path() / "playerdata" / "aaaaaaaa-0000-0000-0000-000000000001.dat",
                   encode_nbt(player({{"Inventory", Lst({item("elytra")})}})));
    Events events;
    const FindAnswer a = search(t.path(), by_item("elytra"), &events);
    EXPECT_EQ(a.hits.size(), 1u);
    ASSERT_EQ(events.list.size(), 1u);
    EXPECT_EQ(find_progress_json(events.list[0]).dump(), R"({"done":1,"total":1})");
}

TEST(ItemSearch, EmptyQueryReadsNothing) {
    std::atomic<bool> cancel{false};
    int events = 0;
    // A name of a single space counts as no name, so the query is empty and is refused before any
    // event is sent.
    auto r = search_world_items(java_fixture("1.18.1-default"), FindQuery{std::nullopt, " ", {}, false, {}}, cancel,
                                [&](const FindProgress&) { ++events; });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Choose an item, an enchantment or a name to search for");
    EXPECT_EQ(events, 0);
}

// A world deleted, or replaced by another, after the first region was searched: the search
// answers why, never the hits of part of the world.
TEST(ItemSearch, AWorldDeletedOrReplacedWhileSearchedAnswersWhy) {
    TempDir dir;
    const fs::path w = dir.path() / "W";
    // Copies a fixture with cp -a through the shell, so this test needs a POSIX shell.
    auto copy = [](const char* name, const fs::path& to) {
        ASSERT_EQ(std::system(("cp -a '" + java_fixture(name).string() + "' '" + to.string() + "'").c_str()), 0);
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string error;
    } const cases[] = {
        {"deleted", [&] { fs::remove_all(w); }, "The world folder " + w.string() + " no longer exists"},
        {"replaced",
         [&] {
             fs::rename(w, dir.path() / "old");
             copy("1.16.5-default", w);
         },
         "The world folder " + w.string() + " changed while it was read: another folder took its place"},
    };
    for (const Case& c : cases) {
        fs::remove_all(w);
        fs::remove_all(dir.path() / "old");
        copy("1.18.1-default", w);
        std::atomic<bool> cancel{false};
        std::vector<FindProgress> reports;
        auto r = search_world_items(w, by_item("minecraft:bow"), cancel, [&](const FindProgress& p) {
            // The world is changed on the first progress report, after the first region has been
            // searched.
            if (reports.empty()) c.change();
            reports.push_back(p);
        });
        ASSERT_FALSE(r.ok()) << c.what << ": " << r.value().hits.size() << " hits";
        EXPECT_EQ(r.error(), c.error) << c.what;
        EXPECT_EQ(reports.size(), 1u) << c.what;  // stopped after the region it was in
    }
}

// ---- the commands ----

class EventLog : public EventSink {
public:
    // Takes the same mutex the tests lock before reading events, so an emit that overlaps a read
    // can't race it.
    void emit(const std::string& name, const Json& payload) override {
        std::lock_guard lock(mutex);
        events.emplace_back(name, payload.dump());
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> events;
};

class FindCommands : public CommandTest {
protected:
    std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
    // Registers the log with the fixture's events, so progress emitted by commands lands in it.
    void SetUp() override { events.add_sink(log); }
    // The world is always the 1.18.1 fixture; callers may overwrite "worldDir" afterwards.
    json args(const std::string& edition, json query) const {
        return json{{"worldDir", (java_fixture("1.18.1-default")).string()}, {"edition", edition}, {"query", query}};
    }
};

TEST_F(FindCommands, AnswersHitsAndReportsProgress) {
    // The query is passed as a five-element array in FindQuery's field order. The call is given up
    // to 180 seconds to answer.
    const Reply r = call("find_items_cmd", args("Bedrock", json::array({"minecraft:bow", nullptr, json::array(), false, nullptr})),
                         std::chrono::seconds(180));
    ASSERT_TRUE(r.ok) << r.payload.dump();
    EXPECT_EQ(r.payload["hits"].size(), 20u);
    EXPECT_EQ(r.payload["hits"][0].begin().key(), "id");
    EXPECT_EQ(r.payload["truncated"], false);
    EXPECT_EQ(r.payload["cancelled"], false);
    std::lock_guard lock(log->mutex);
    // The five events are one per step, done 1 through 5, each with total 5.
    ASSERT_EQ(log->events.size(), 5u);
    EXPECT_EQ(log->events.front(), (std::pair<std::string, std::string>{"find:progress", R"({"done":1,"total":5})"}));
    EXPECT_EQ(log->events.back(), (std::pair<std::string, std::string>{"find:progress", R"({"done":5,"total":5})"}));
}

TEST_F(FindCommands, RefusalsAndCancel) {
    // A snapshot of the current cancel token, so the refusal can be shown to leave it untouched.
    const CancelToken before = state.find_cancel.current();
    const json query = {{"item", "bow"}, {"enchantments", json::array()}, {"onlyEnchanted", false}};
    json bedrock_args = args("bedrock", query);
    bedrock_args["worldDir"] = (fs::path(QM_SHARED_DIR) / "fixtures" / "bedrock" / "1.17.40-default").string();
    Reply bedrock = call("find_items_cmd", bedrock_args);
    EXPECT_EQ(bedrock.payload, "Find isn't available for Bedrock worlds yet");
    EXPECT_EQ(state.find_cancel.current(), before);  // refused before a flag is installed

    // Each is refused with its own text: no item, enchantment or name; a missing field; an array
    // one element short of FindQuery's five.
    const std::vector<std::pair<json, std::string>> refused = {
        {{{"enchantments", json::array()}, {"onlyEnchanted", false}},
         "Choose an item, an enchantment or a name to search for"},
        {{{"item", "bow"}, {"enchantments", json::array()}},
         "invalid args `query` for command `find_items_cmd`: missing field `onlyEnchanted`"},
        {json::array({"bow", nullptr, json::array(), false}),
         "invalid args `query` for command `find_items_cmd`: invalid length 4, expected struct FindQuery with 5 "
         "elements"},
    };
    for (const auto& [q, text] : refused) {
        const Reply r = call("find_items_cmd", args("java", q));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.payload, text);
    }
    {
        std::lock_guard lock(log->mutex);
        // No refused call emits a progress event.
        EXPECT_TRUE(log->events.empty());
    }
    const CancelToken current = state.find_cancel.current();
    // cancel_find_cmd answers null and raises the flag of the token that was current.
    EXPECT_EQ(call("cancel_find_cmd", json::object()).payload, nullptr);
    EXPECT_TRUE(current->load());
}

}  // namespace
}  // namespace qm
