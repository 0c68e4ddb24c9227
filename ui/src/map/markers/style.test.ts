import { describe, expect, it } from "vitest";
import type { BlockEntityRecord, EntityRecord } from "../../data/markers";
import { blockEntityGroupType, blockEntityLook, entityGroupTypes, entityLook, jumpRank, speedRank } from "./style";

const be = (type: string, extra: Partial<BlockEntityRecord> = {}): BlockEntityRecord => ({ type, x: 0, y: 64, z: 0, ...extra });
const ent = (type: string, extra: Partial<EntityRecord> = {}): EntityRecord => ({ type, x: 0, y: 64, z: 0, ...extra });

describe("block-entity marker styles", () => {
  it.each([
    ["chest", be("chest"), "#a0522d", "C", "Chest"],
    ["trapped chest", be("trapped_chest"), "#a0522d", "C", "Trapped Chest"],
    ["coloured shulker box", be("red_shulker_box"), "#9b59b6", "S", "Red Shulker Box"],
    ["weathered copper chest", be("weathered_copper_chest"), "#c17b52", "C", "Weathered Copper Chest"],
    ["spawner", be("mob_spawner"), "#8b0000", "M", "Spawner"],
    ["hanging sign", be("oak_wall_hanging_sign"), "#d4a017", "S", "Sign"],
    ["frame with eye", be("end_portal_frame", { eye: true }), "#7c3aed", "F", "End Portal Frame (eye placed)"],
    ["frame without eye", be("end_portal_frame", { eye: false }), "#6b7280", "F", "End Portal Frame (empty)"],
    ["player head", be("player_head", { skullOwner: "Alex" }), "#e2e8f0", "H", "Alex's Head"],
    ["skull without owner", be("skeleton_skull"), "#e2e8f0", "H", "Skull"],
    ["suspicious block", be("brushable_block"), "#c2a878", "S", "Suspicious Block"],
    ["bed from a home", be("bed"), "#e91e63", "B", "Bed"],
    ["unknown block", be("mystery_box"), "#f97316", "M", "Mystery Box"],
  ])("%s", (_name, rec, color, initial, label) => {
    expect(blockEntityLook(rec)).toMatchObject({ color, initial, label });
  });

  it.each([
    ["S", "#ffd700"],
    ["A", "#f59e0b"],
    ["B", "#9ca3af"],
    ["C", "#6b7280"],
    [null, "#9ca3af"],
  ])("an unopened chest of tier %s is dashed in %s with the tier letter", (tier, color) => {
    const look = blockEntityLook(be("chest", { lootTable: "minecraft:chests/simple_dungeon", lootTier: tier }));
    expect(look.dashed).toBe(color);
    expect(look.badges).toEqual([{ text: tier ?? "B", color, place: "top-right" }]);
  });

  it("an opened chest has no tier badge and a sign never has one", () => {
    expect(blockEntityLook(be("chest", { items: [] })).badges).toEqual([]);
    expect(blockEntityLook(be("oak_sign", { lootTable: "x" })).dashed).toBeNull();
  });

  it.each([
    [be("end_portal_frame", { eye: true }), "end_portal_frame_eye"],
    [be("end_portal_frame"), "end_portal_frame"],
    [be("birch_sign"), "sign"],
    [be("crimson_wall_hanging_sign"), "sign"],
    [be("lime_shulker_box"), "shulker_box"],
    [be("oxidized_copper_chest"), "copper_chest"],
    [be("wall_banner"), "banner"],
    [be("red_banner"), "banner"],
    [be("brushable_block"), "suspicious_sand"],
    [be("player_wall_head"), "skull"],
    [be("bed"), "bed"],
    [be("mob_spawner"), "mob_spawner"],
    [be("mystery_box"), "uncategorized"],
  ])("%o is filtered as %s", (rec, group) => {
    expect(blockEntityGroupType(rec)).toBe(group);
  });
});

describe("entity marker styles", () => {
  it.each([
    ["librarian", ent("villager", { villagerProfession: "minecraft:librarian" }), "#795548", "L", "Librarian"],
    ["unemployed villager", ent("villager", { villagerProfession: "none" }), "#3b82f6", "V", "Villager"],
    ["zombie farmer", ent("zombie_villager", { villagerProfession: "farmer" }), "#4caf50", "F", "Zombie Farmer"],
    ["ender pearl", ent("ender_pearl"), "#22d3ee", "P", "Ender Pearl (chunk loader?)"],
    ["waxed weathered golem", ent("copper_golem", { oxidationLevel: 2, isWaxed: true }), "#7aad8e", "C", "Waxed Weathered Golem"],
    ["unlisted named mob", ent("glow_squid", { customName: "Bob" }), "#f97316", "B", "Glow Squid"],
    ["unlisted mob", ent("glow_squid"), "#f97316", "G", "Glow Squid"],
  ])("%s", (_name, rec, color, initial, label) => {
    expect(entityLook(rec)).toMatchObject({ color, initial, label });
  });

  it.each([
    [ent("zombie_villager"), ["zombie_villager"]],
    [ent("zombie_villager", { conversionTime: 1200 }), ["zombie_villager_curing"]],
    [ent("cow", { customName: "Daisy" }), ["cow", "named_mobs"]],
    [ent("glow_squid"), ["uncategorized"]],
  ])("%o is filtered as %o", (rec, types) => {
    expect(entityGroupTypes(rec)).toEqual(types);
  });

  it("villagers carry their level badge, other levels none", () => {
    expect(entityLook(ent("villager", { villagerLevel: 4 })).badges).toEqual([{ text: "4", color: "#d97706", place: "top-right" }]);
    expect(entityLook(ent("villager", { villagerLevel: 6 })).badges).toEqual([]);
  });

  it("zombie villagers wear a ring: amber while curing, red otherwise", () => {
    expect(entityLook(ent("zombie_villager", { conversionTime: 20 })).ring).toBe("#f59e0b");
    expect(entityLook(ent("zombie_villager")).ring).toBe("#ef4444");
  });

  it("horses carry a speed and a jump badge", () => {
    const look = entityLook(ent("horse", { speed: 11.2, jumpHeight: 2.5 }));
    expect(look.badges.map((b) => [b.text, b.color])).toEqual([
      ["4", "#d97706"],
      ["2", "#9ca3af"],
    ]);
  });

  it.each([
    [13, "★★★★ Elite", "5"],
    [12.99, "★★★ Great", "4"],
    [9, "★★ Good", "3"],
    [7, "★ Fair", "2"],
    [6.9, "◇ Slow", "1"],
  ])("speed %d bps ranks %s", (bps, text, badge) => {
    expect(speedRank(bps)).toMatchObject({ text, badge });
  });

  it.each([
    [5, "★★★★ Elite"],
    [4.5, "★★★ Great"],
    [3, "★★ Good"],
    [2, "★ Fair"],
    [1.9, "◇ Low"],
  ])("jump %d blocks ranks %s", (h, text) => {
    expect(jumpRank(h).text).toBe(text);
  });
});
