import { describe, expect, it } from "vitest";
import type { LootItem, StructureChest, StructureHit } from "../../data/structures";
import { readGatewayLinks, readLootItems, readSpawn, readStructureHits } from "../../data/structures";
import { chestBadges, passesNotableTest, wantsChests } from "./badges";
import { gatewayDrawing } from "./gateways";
import { chestRows, chestTitle, lootItemText, romanLevel } from "./loot-text";
import {
  keepHit,
  scanPieces,
  scanTypes,
  ScanGate,
  SEARCH_CELL,
  structureMenuLabel,
  structureZOffset,
  viewBlockBounds,
  type BlockBounds,
  type DropRules,
} from "./scan";
import { spawnPoints } from "./spawn-points";

const hit = (type: string, x: number, z: number, variantTag: string | null = null): StructureHit => ({
  type,
  x,
  z,
  flags: 0,
  variantTag,
  variantColor: null,
});
const chest = (table: string, isShip = false, x = 0, z = 0): StructureChest => ({ x, z, table, isShip });
const item = (it: Partial<LootItem> & { item: string }): LootItem => ({ chestX: 0, chestZ: 0, count: 1, potion: null, enchantments: [], ...it });

describe("structure scan", () => {
  it("takes the view in blocks with west and north floored, east and south ceiled", () => {
    // Map units: x / 16 east, −z / 16 north.
    expect(viewBlockBounds({ west: -1.01, east: 2.01, north: 0.5, south: -3.26 })).toEqual({ bx0: -17, bz0: -8, bx1: 33, bz1: 53 });
  });

  it.each([
    ["rare only far out", -2, ["stronghold"]],
    ["uncommon from 0", 0, ["village", "stronghold"]],
    ["common from 3", 3, ["village", "stronghold", "mineshaft"]],
  ])("asks for the enabled types whose rarity the zoom reaches: %s", (_name, zoom, types) => {
    const enabled = ["mineshaft", "stronghold", "village", "fortress"];
    expect(scanTypes("overworld", enabled, { common: 3, uncommon: 0, rare: -2 }, zoom).sort()).toEqual([...types].sort());
  });

  const rules = (over: Partial<DropRules> = {}): DropRules => ({
    view: { bx0: -100, bz0: -100, bx1: 100, bz1: 100 },
    disabledVariants: new Set(),
    dismissed: new Set(),
    notableFailed: new Set(),
    notableLootOnly: false,
    ...over,
  });

  it.each<[string, StructureHit, Partial<DropRules>, boolean]>([
    ["a stronghold inside the view", hit("stronghold", 100, -100), {}, true],
    ["a stronghold outside the view", hit("stronghold", 101, 0), {}, false],
    ["a village outside the view", hit("village", 5000, 0), {}, true],
    ["a hidden variant", hit("ruined_portal", 0, 0, "giant"), { disabledVariants: new Set(["ruined_portal:giant"]) }, false],
    ["a plain form while only the variant is hidden", hit("ruined_portal", 0, 0), { disabledVariants: new Set(["ruined_portal:giant"]) }, true],
    ["a hidden plain form", hit("igloo", 0, 0), { disabledVariants: new Set(["igloo:__base__"]) }, false],
    ["a dismissed hit", hit("village", 16, -32), { dismissed: new Set(["village:16:-32"]) }, false],
    ["a failed notable test in notable-only mode", hit("shipwreck", 1, 2), { notableFailed: new Set(["shipwreck:1:2"]), notableLootOnly: true }, false],
    ["a failed notable test once the mode is off", hit("shipwreck", 1, 2), { notableFailed: new Set(["shipwreck:1:2"]) }, true],
  ])("%s", (_name, h, over, kept) => {
    expect(keepHit(h, rules(over))).toBe(kept);
  });

  it.each([
    [null, "Ruined Portal"],
    ["air_pocket", "Ruined Portal (air_pocket)"],
  ])("names a hit with tag %s in the context menu as %s", (tag, label) => {
    expect(structureMenuLabel({ label: "Ruined Portal" }, { variantTag: tag })).toBe(label);
  });

  it("voids every older scan once a newer one starts", () => {
    const gate = new ScanGate();
    const first = gate.start();
    const second = gate.start();
    expect([gate.isCurrent(first), gate.isCurrent(second)]).toEqual([false, true]);
    gate.voidAll();
    expect(gate.isCurrent(second)).toBe(false);
  });
});

describe("chest badges", () => {
  it.each<[string, StructureChest[], string]>([
    ["shipwreck", [chest("chests/shipwreck_map"), chest("chests/shipwreck_treasure")], "T+ M+ S-"],
    ["stronghold", [chest("chests/stronghold_library"), chest("chests/stronghold_corridor")], "L+ X- C+"],
    ["abandoned_camp", [chest("barrels/abandoned_camp_barrel"), chest("chests/abandoned_camp_common_chest")], "H- C+ B+"],
    ["end_city", [chest("chests/end_city_treasure"), chest("chests/end_city_treasure", true)], "S+"],
    ["end_city", [chest("chests/end_city_treasure")], ""],
  ])("%s with %j shows %s", (type, chests, want) => {
    expect(chestBadges(type, chests).map((b) => b.letter + (b.filled ? "+" : "-")).join(" ")).toBe(want);
  });

  it("gives the End Ship badge its tooltip", () => {
    expect(chestBadges("end_city", [chest("chests/end_city_treasure", true)])[0].tooltip).toBe("Has an End Ship — better odds of an Elytra");
  });

  it.each<[string, StructureChest[], boolean]>([
    ["shipwreck", [chest("chests/shipwreck_supply"), chest("chests/shipwreck_map")], false],
    ["shipwreck", [chest("chests/shipwreck_treasure")], true],
    ["abandoned_camp", [chest("chests/abandoned_camp_common_chest")], false],
    ["abandoned_camp", [chest("chests/abandoned_camp_secret_chest")], true],
    ["end_city", [chest("chests/end_city_treasure")], false],
    ["end_city", [chest("chests/end_city_treasure", true)], true],
  ])("notable-loot test of %s over %j is %s", (type, chests, passes) => {
    expect(passesNotableTest(type, chests)).toBe(passes);
  });

  it.each([
    ["shipwreck", false, true],
    ["end_city", false, true],
    ["desert_temple", false, false],
    ["village", true, false],
    ["abandoned_camp", false, true],
  ])("%s (notable-only %s) asks for chests: %s", (type, notable, wants) => {
    expect(wantsChests(type, notable)).toBe(wants);
  });
});

describe("loot text", () => {
  it.each([
    [1, "I"],
    [4, "IV"],
    [9, "IX"],
    [10, "X"],
    [11, "11"],
    [0, "0"],
  ])("level %i reads %s", (level, text) => {
    expect(romanLevel(level)).toBe(text);
  });

  it.each<[string, LootItem, string]>([
    ["a plain stack", item({ item: "minecraft:iron_ingot", count: 3 }), "3× iron ingot"],
    ["a potion", item({ item: "minecraft:splash_potion", potion: "minecraft:weakness" }), "1× splash potion of weakness"],
    [
      "enchantments",
      item({ item: "minecraft:enchanted_book", enchantments: [{ name: "minecraft:swift_sneak", level: 3 }, { name: "mending", level: 1 }] }),
      "1× enchanted book (swift sneak III, mending I)",
    ],
  ])("writes %s", (_name, it_, text) => {
    expect(lootItemText(it_)).toBe(text);
  });

  it.each<[StructureChest | null, number, string]>([
    [chest("chests/igloo_chest"), 1, "Igloo chest"],
    [chest("chests/abandoned_camp_secret_chest"), 1, "Secret chest"],
    [chest("barrels/abandoned_camp_barrel"), 1, "Barrel"],
    [chest("chests/shipwreck_treasure"), 1, "Treasure chest"],
    [chest("chests/end_city_treasure", true), 1, "End Ship — Treasure chest"],
    [chest(""), 3, "Chest 3"],
    [null, 2, "Chest 2"],
  ])("titles %j as %s", (c, n, title) => {
    expect(chestTitle(c, n)).toBe(title);
  });

  it("groups items by chest position and sums their counts", () => {
    const items = [
      item({ item: "minecraft:emerald", count: 2, chestX: 5, chestZ: 6 }),
      item({ item: "minecraft:bread", count: 1, chestX: 9, chestZ: 9 }),
      item({ item: "minecraft:diamond", count: 1, chestX: 5, chestZ: 6 }),
    ];
    const rows = chestRows(items, [chest("chests/shipwreck_treasure", false, 5, 6)]);
    expect(rows).toEqual([
      { title: "Treasure chest", countText: "(3 items)", lines: ["2× emerald", "1× diamond"] },
      { title: "Chest 2", countText: "(1 item)", lines: ["1× bread"] },
    ]);
  });
});

describe("gateways and spawn", () => {
  it("describes link 3 with both ends", () => {
    const d = gatewayDrawing({ srcX: 96, srcZ: 0, dstX: 1200, dstZ: -15 }, 3);
    expect(d.source.tooltip).toBe("Exit Gateway 3/20");
    expect(d.source.lines).toEqual(["X: 96, Z: 0", "Forms on the main island the first time the Ender Dragon is defeated.", "Links to X: 1200, Z: -15"]);
    expect(d.landing.tooltip).toBe("Landing site 3/20");
    expect(d.landing.title).toBe("Predicted landing site");
    expect(d.landing.lines[1]).toBe("Where Exit Gateway 3/20 (X: 96, Z: 0) leads. Not written to the save until a player actually steps through.");
  });

  it.each([
    ["a seed alone", null, { x: 40, z: -8 }, ["Set Spawn@40,-8"]],
    ["a world whose spawn is within 8 blocks", { x: 0, z: 0 }, { x: 5, z: 6 }, ["Set Spawn@0,0"]],
    ["a world whose spawn is farther", { x: 0, z: 0 }, { x: 6, z: 6 }, ["Predicted Spawn@6,6", "Set Spawn@0,0"]],
    ["a world while the prediction is unknown", { x: 3, z: 4 }, null, ["Set Spawn@3,4"]],
  ])("%s", (_name, world, predicted, want) => {
    expect(spawnPoints(world, predicted).map((p) => `${p.title}@${p.x},${p.z}`)).toEqual(want);
  });

  it("lets each of two differing spawns jump to the other", () => {
    const [predicted, set] = spawnPoints({ x: 0, z: 0 }, { x: 100, z: -20 });
    expect(set.lines).toEqual(["This differs from the Predicted Spawn, which is at X: 100, Z: -20."]);
    expect(set.jump).toEqual({ x: 100, z: -20 });
    expect(predicted.lines).toEqual(["The Set Spawn is at X: 0, Z: 0 instead."]);
    expect(predicted.jump).toEqual({ x: 0, z: 0 });
  });
});

describe("structure answers", () => {
  it("reads hits with and without variants and skips malformed records", () => {
    const raw = [
      { struct_type: "village", x: 16, z: 64, flags: 2, variant_tag: "zombie", variant_color: "#4ade80" },
      { struct_type: "igloo", x: -5, z: 7, flags: 0 },
      { struct_type: "igloo", x: 1.5, z: 7 },
      { x: 1, z: 2 },
      null,
    ];
    expect(readStructureHits(raw)).toEqual([
      { type: "village", x: 16, z: 64, flags: 2, variantTag: "zombie", variantColor: "#4ade80" },
      { type: "igloo", x: -5, z: 7, flags: 0, variantTag: null, variantColor: null },
    ]);
    expect(readStructureHits({ error: 1 })).toEqual([]);
  });

  it("reads loot items, spawn and gateway links", () => {
    expect(readLootItems([{ chest_x: 1, chest_z: 2, item: "minecraft:potion", count: 2, potion: "healing", enchantments: [{ name: "x", level: 2 }] }])).toEqual([
      { chestX: 1, chestZ: 2, item: "minecraft:potion", count: 2, potion: "healing", enchantments: [{ name: "x", level: 2 }] },
    ]);
    expect(readSpawn([12, -40])).toEqual({ x: 12, z: -40 });
    expect(readSpawn(null)).toBeNull();
    expect(readGatewayLinks([{ src_x: 1, src_z: 2, dst_x: 3, dst_z: 4 }, { src_x: 1 }])).toEqual([{ srcX: 1, srcZ: 2, dstX: 3, dstZ: 4 }]);
  });
});

describe("scan pieces", () => {
  const area = (p: BlockBounds) => (p.bx1 - p.bx0 + 1) * (p.bz1 - p.bz0 + 1);

  it("keeps a view of zoom 2 whole", () => {
    const view = { bx0: -700, bz0: -450, bx1: 700, bz1: 450 };
    expect(scanPieces(view)).toEqual([view]);
  });

  it.each([
    ["a 5K window at zoom -2", { bx0: -163840, bz0: -92160, bx1: 163840, bz1: 92160 }],
    ["a view off the origin, not on square edges", { bx0: 10001, bz0: -53333, bx1: 99999, bz1: -3 }],
  ])("cuts %s into square-aligned pieces that cover it once, centre first", (_name, view) => {
    const pieces = scanPieces(view);
    expect(pieces.length).toBeGreaterThan(1);
    expect(pieces.length).toBeLessThanOrEqual(49);
    // Inside the view, without overlap, adding up to the view: they cover it exactly.
    for (const p of pieces) {
      expect(p.bx0 >= view.bx0 && p.bx1 <= view.bx1 && p.bz0 >= view.bz0 && p.bz1 <= view.bz1).toBe(true);
      // Inner edges lie on the search's squares, so no square is searched twice.
      if (p.bx0 !== view.bx0) expect(Math.abs(p.bx0 % SEARCH_CELL)).toBe(0);
      if (p.bz0 !== view.bz0) expect(Math.abs(p.bz0 % SEARCH_CELL)).toBe(0);
    }
    for (let i = 0; i < pieces.length; i++)
      for (let j = i + 1; j < pieces.length; j++) {
        const [a, b] = [pieces[i], pieces[j]];
        expect(a.bx1 < b.bx0 || b.bx1 < a.bx0 || a.bz1 < b.bz0 || b.bz1 < a.bz0).toBe(true);
      }
    expect(pieces.reduce((n, p) => n + area(p), 0)).toBe(area(view));
    // The first piece holds the centre; the others follow by distance.
    const cx = (view.bx0 + view.bx1) / 2;
    const cz = (view.bz0 + view.bz1) / 2;
    const d = (p: BlockBounds) => Math.hypot((p.bx0 + p.bx1) / 2 - cx, (p.bz0 + p.bz1) / 2 - cz);
    expect(pieces[0].bx0 <= cx && cx <= pieces[0].bx1 + 1 && pieces[0].bz0 <= cz && cz <= pieces[0].bz1 + 1).toBe(true);
    for (let i = 1; i < pieces.length; i++) expect(d(pieces[i])).toBeGreaterThanOrEqual(d(pieces[i - 1]));
  });

  it("draws rarer structures above common ones", () => {
    expect(structureZOffset("rare")).toBeGreaterThan(structureZOffset("uncommon"));
    expect(structureZOffset("uncommon")).toBeGreaterThan(structureZOffset("common"));
  });
});
