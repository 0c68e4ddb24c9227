import { describe, expect, it } from "vitest";
import type { BlockEntityRecord, EntityRecord } from "../../data/markers";
import { blockEntityPopup, blockEntitySummary, entityPopup, entitySummary, followTarget, itemText, lootTableName, tradeText, type PopupContext } from "./popup";

const OVERWORLD: PopupContext = { dimension: "overworld", edition: "java", spawn: { x: 16, z: -32 } };
const be = (type: string, extra: Partial<BlockEntityRecord> = {}): BlockEntityRecord => ({ type, x: 10, y: 64, z: -20, ...extra });
const ent = (type: string, extra: Partial<EntityRecord> = {}): EntityRecord => ({ type, x: 1, y: 70, z: 2, ...extra });
const lines = (p: { lines: { text: string }[] }) => p.lines.map((l) => l.text);

describe("block-entity pop-ups", () => {
  it.each<[string, BlockEntityRecord, string[]]>([
    [
      "unopened dungeon chest",
      be("chest", { lootTable: "minecraft:chests/simple_dungeon", lootTier: "B" }),
      ["★ Moderate", "Unopened chest", "Simple Dungeon"],
    ],
    [
      "opened chest with a nested shulker box",
      be("chest", {
        items: [
          { id: "minecraft:potion", count: 2, potion: "minecraft:strong_healing" },
          { id: "diamond_sword", count: 1, customName: "Edge", enchantments: [{ id: "sharpness", level: 5 }, { id: "mending", level: 1 }] },
          { id: "shulker_box", count: 1, contents: [{ id: "bread", count: 3 }] },
        ],
      }),
      ["Contents", "×2 Potion of Strong Healing", "×1 Diamond Sword “Edge” [Sharpness 5, Mending]", "×1 Shulker Box", "×3 Bread"],
    ],
    ["empty barrel", be("barrel", { items: [] }), ["Empty"]],
    [
      "chest whose shulker boxes were left out of a full region",
      be("chest", { items: [{ id: "shulker_box", count: 1 }], itemsOmitted: 27 }),
      ["Contents", "×1 Shulker Box", "27 stacks not listed: too many items in this region"],
    ],
    ["chest whose items were all left out", be("chest", { itemsOmitted: 1 }), ["Contents", "1 stack not listed: too many items in this region"]],
    ["spawner", be("mob_spawner", { spawnType: "minecraft:cave_spider" }), ["Spawns: Cave Spider"]],
    ["ominous trial spawner", be("trial_spawner", { spawnType: "breeze", isOminous: true }), ["Spawns: Breeze", "Ominous"]],
    ["sign with both sides", be("oak_sign", { frontText: ["Hello", "", "world"], backText: ["Back side"] }), ["Hello", "world", "Back", "Back side"]],
    ["blank sign", be("oak_sign", { frontText: ["", "", "", ""], backText: [] }), ["Blank sign"]],
    ["beehive", be("beehive", { honeyLevel: 3, beeCount: 2 }), ["Honey: 3/5 🍯🍯🍯", "Bees inside: 2"]],
    ["empty beehive", be("bee_nest", { honeyLevel: 0, beeCount: 0 }), ["Honey: None", "Bees inside: 0"]],
    ["beacon", be("beacon", { primaryEffect: "speed" }), ["Primary: Speed"]],
    ["lectern", be("lectern", { bookTitle: "Notes", bookAuthor: "Steve" }), ["Book: Notes", "by Steve"]],
    ["empty lectern", be("lectern"), ["No book"]],
    ["idle furnace", be("furnace"), ["Idle"]],
    ["smoker", be("smoker", { cookingItem: "beef" }), ["Cooking: Beef"]],
    ["decorated pot", be("decorated_pot", { sherds: ["brick", "arms_up_pottery_sherd", "brick", "brick"] }), ["North: Brick", "East: Arms Up Pottery Sherd", "South: Brick", "West: Brick"]],
    ["shrieker", be("sculk_shrieker", { canSummon: false }), ["Cannot summon Warden"]],
    ["unlinked gateway", be("end_gateway"), ["Exit portal not yet linked"]],
    ["banner", be("white_banner", { bannerColor: "white", bannerPatterns: [{ color: "red", pattern: "stripe_top" }] }), ["Color: White", "Patterns (1)", "Red Stripe Top"]],
    ["head", be("player_head", { skullOwner: "Alex" }), ["Owner: Alex"]],
    ["excavated sand", be("suspicious_sand"), ["Already excavated"]],
    ["claimed job site", be("composter", { poiKind: "farmer", freeTickets: 0 }), ["Farmer job site", "Claimed"]],
    ["claimed bed", be("bed", { poiKind: "home", freeTickets: 0 }), ["Claimed"]],
    ["nether portal", be("nether_portal", { x: 100, z: -36, portalBlocks: 6, portalWidth: 2, portalHeight: 3 }), ["2×3 portal · 6 blocks", "Est. Nether: X: 13, Z: -4"]],
  ])("%s", (_name, rec, expected) => {
    const p = blockEntityPopup(rec, OVERWORLD);
    expect(p.coords).toBe(`X: ${rec.x}, Y: ${rec.y}, Z: ${rec.z}`);
    expect(lines(p)).toEqual(expected);
  });

  it("a portal of one block says block, not blocks; in the Nether it estimates the overworld", () => {
    const p = blockEntityPopup(be("nether_portal", { x: 3, z: -2, portalBlocks: 1, portalWidth: 1, portalHeight: 1 }), { ...OVERWORLD, dimension: "nether" });
    expect(lines(p)).toEqual(["1×1 portal · 1 block", "Est. Overworld: X: 24, Z: -16"]);
  });
});

describe("loot-table names", () => {
  it.each([
    ["minecraft:chests/simple_dungeon", "Simple Dungeon"],
    ["chests/buried_treasure", "Buried Treasure"],
    ["loot_tables/chests/buriedtreasure.json", "Buried Treasure"],
    ["loot_tables/chests/shipwrecksupply.json", "Shipwreck Supply"],
    ["loot_tables/chests/shipwrecktreasure.json", "Shipwreck Treasure"],
    ["loot_tables/chests/underwater_ruin_big.json", "Underwater Ruin Big"],
  ])("%s reads %s", (table, name) => {
    expect(lootTableName(table)).toBe(name);
  });
});

describe("follow rows", () => {
  it.each([
    ["nether portal in the overworld", be("nether_portal", { x: -17, z: 40 }), OVERWORLD, { label: "Nether", dimension: "nether", x: -3, z: 5, estimate: true }],
    ["nether portal in the Nether", be("nether_portal", { x: -17, z: 40 }), { ...OVERWORLD, dimension: "nether" }, { label: "Overworld", dimension: "overworld", x: -136, z: 320, estimate: true }],
    ["end portal outside the End", be("end_portal"), OVERWORLD, { label: "End", dimension: "end", x: 100, z: 0, estimate: false }],
    ["end portal in the End", be("end_portal"), { ...OVERWORLD, dimension: "end" }, { label: "Overworld", dimension: "overworld", x: 16, z: -32, estimate: true }],
    ["gateway to the platform", be("end_gateway", { exitPortal: [100, 49, 0] }), { ...OVERWORLD, dimension: "end" }, { label: "Obsidian platform", dimension: "end", x: 100, z: 0, estimate: false }],
    ["gateway elsewhere", be("end_gateway", { exitPortal: [900, 70, 12] }), { ...OVERWORLD, dimension: "end" }, { label: "gateway exit", dimension: "end", x: 900, z: 12, estimate: false }],
    ["nether portal in a Bedrock world", be("nether_portal"), { ...OVERWORLD, edition: "bedrock" }, null],
  ])("%s", (_name, rec, ctx, target) => {
    expect(followTarget(rec, ctx)).toEqual(target);
  });
});

describe("entity pop-ups", () => {
  it.each<[string, EntityRecord, string[]]>([
    [
      "librarian with trades, one without a second price",
      ent("villager", {
        villagerProfession: "minecraft:librarian",
        villagerLevel: 4,
        villagerType: "minecraft:plains",
        trades: [
          { buy: { id: "paper", count: 24 }, buyB: { id: "minecraft:air", count: 1 }, sell: { id: "emerald", count: 1 }, uses: 3, maxUses: 16 },
          { buy: { id: "emerald", count: 9 }, buyB: { id: "book", count: 1 }, sell: { id: "enchanted_book", count: 1, enchantment: "Mending" }, uses: 0, maxUses: 0 },
        ],
      }),
      ["★★★ Expert", "Librarian · Plains", "Trades (2)", "×24 Paper → ×1 Emerald (3/16)", "×9 Emerald + ×1 Book → ×1 Enchanted Book [Mending]"],
    ],
    ["unemployed baby", ent("villager", { villagerProfession: "none", villagerType: "desert", villagerLevel: 1, isBaby: true }), ["◇ Novice", "Unemployed · Desert", "Baby"]],
    ["curing zombie villager", ent("zombie_villager", { villagerProfession: "none", conversionTime: 2401 }), ["Unemployed", "Curing… ~121s remaining"]],
    ["painting", ent("painting", { paintingVariant: "minecraft:kebab" }), ["Kebab"]],
    ["item frame", ent("item_frame", { frameItem: "minecraft:map", frameRotation: 3 }), ["Map · 135°"]],
    ["bare armour stand", ent("armor_stand", { armorItems: [null, { id: "air", count: 0 }], armorStandInvisible: true }), ["No equipment", "Invisible"]],
    [
      "wild horse",
      ent("horse", { horseVariant: "white", temper: 40, speed: 11.25, jumpHeight: 2.5 }),
      ["White", "Wild · Temper 40", "Speed: ★★★ Great · 11.3 bps", "Jump: ★ Fair · 2.5 blk"],
    ],
    ["llama", ent("llama", { llamaVariant: "creamy", tamed: true, llamaStrength: 3, llamaDecor: "red_carpet" }), ["Creamy", "Tamed", "Strength: 3 (9 slots)", "Carpet: Red Carpet"]],
    ["dragon", ent("ender_dragon", { dragonHealth: 199.6, dragonPhase: 4 }), ["Health: 200/200", "Phase: Leave Portal"]],
    ["dragon in an unknown phase", ent("ender_dragon", { dragonPhase: 42 }), ["Phase: 42"]],
    ["killer bunny", ent("rabbit", { petVariant: "killer" }), ["[Killer Bunny]"]],
    ["blue axolotl", ent("axolotl", { petVariant: "blue" }), ["Blue [Rare]"]],
    ["phantom", ent("phantom", { mobSize: 2 }), ["Size: 2 · 40 HP"]],
    ["chest minecart with loot", ent("chest_minecart", { lootTable: "minecraft:chests/abandoned_mineshaft" }), ["Unopened Abandoned Mineshaft"]],
    ["empty chest minecart", ent("chest_minecart"), ["Empty"]],
  ])("%s", (_name, rec, expected) => {
    expect(lines(entityPopup(rec))).toEqual(expected);
  });

  it("a custom name becomes the quoted title with the type label below", () => {
    const p = entityPopup(ent("cow", { customName: "Daisy" }));
    expect([p.title, p.subtitle]).toEqual(["“Daisy”", "Cow"]);
    expect(entityPopup(ent("cow")).subtitle).toBeNull();
  });

  it.each([
    [{ buy: { id: "emerald", count: 1 }, buyB: null, sell: { id: "bread", count: 6 } }, "×1 Emerald → ×6 Bread"],
    [{ buy: { id: "emerald", count: 1 }, buyB: { id: "air", count: 0 }, sell: { id: "bread", count: 6 }, maxUses: 12, uses: 12 }, "×1 Emerald → ×6 Bread (12/12)"],
    [{ buy: { id: "emerald", count: 1 }, buyB: { id: "minecraft:air", count: 1 }, sell: { id: "bread", count: 6 } }, "×1 Emerald → ×6 Bread"],
  ])("a trade without a second price shows none: %o", (trade, text) => {
    expect(tradeText(trade)).toBe(text);
  });

  it("item stacks show enchantment levels from 2 up", () => {
    expect(itemText({ id: "bow", count: 1, enchantments: [{ id: "minecraft:power", level: 1 }, { id: "unbreaking", level: 3 }] })).toBe("×1 Bow [Power, Unbreaking 3]");
  });
});

describe("tooltips", () => {
  it.each<[BlockEntityRecord, string]>([
    [be("chest", { lootTable: "chests/simple_dungeon", lootTier: "A" }), "Chest · Unopened · ★★ High · Simple Dungeon"],
    [be("chest", { items: [{ id: "a" }, { id: "b" }, { id: "c" }, { id: "d" }, { id: "e" }] }), "Chest · 5 items"],
    [be("beehive", { honeyLevel: 5, beeCount: 3 }), "Beehive · Honey 5/5 · 3 bees"],
    [be("chiseled_bookshelf", { items: [{ id: "book" }] }), "Chiseled Bookshelf · 1/6 books"],
    [be("nether_portal", { x: 96, z: -20, portalBlocks: 20, portalWidth: 4, portalHeight: 5 }), "Nether Portal · 4×5 · → Nether ~12, ~-3"],
  ])("%o reads %s", (rec, text) => {
    expect(blockEntitySummary(rec, OVERWORLD)).toBe(text);
  });

  it.each<[EntityRecord, string]>([
    [ent("villager", { villagerProfession: "librarian", villagerLevel: 4, villagerType: "plains", trades: [1, 2, 3].map(() => ({ buy: { id: "a" }, sell: { id: "b" } })) }), "Librarian · ★★★ Expert · Plains · 3 trades"],
    [ent("llama", { llamaStrength: 4 }), "Llama · 12 slots"],
    [ent("ender_pearl"), "Likely a stasis chunk loader"],
  ])("%o reads %s", (rec, text) => {
    expect(entitySummary(rec)).toBe(text);
  });
});
