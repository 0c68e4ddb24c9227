import { describe, expect, it } from "vitest";
import { defaultGroups, listsBlockEntityType, listsEntityType, MARKER_SECTIONS } from "./marker-taxonomy";

describe("marker taxonomy", () => {
  it("has 15 sections and 15 default groups, three of them with the catch-all types", () => {
    expect(MARKER_SECTIONS.map((s) => s.id)).toEqual([
      "villagers", "storage", "redstone", "workstations", "portals", "spawners", "decor", "animals",
      "hostile", "bosses", "vehicles", "nature", "power", "technical", "other",
    ]);
    const groups = defaultGroups();
    expect(groups.length).toBe(15);
    expect(groups.find((g) => g.id === "named_mobs")).toMatchObject({ beTypes: [], entityTypes: ["named_mobs"] });
    expect(groups.find((g) => g.id === "uncategorized")).toMatchObject({ beTypes: ["uncategorized"], entityTypes: ["uncategorized"] });
  });

  it.each([
    ["villagers", ["composter", "bed", "bell"], ["villager", "zombie_villager_curing"]],
    ["utility", ["furnace", "jukebox", "beacon", "conduit"], []],
    ["animals", [], ["cow", "sulfur_cube", "salmon", "allay", "copper_golem"]],
    ["mobs", [], ["zombie", "vex", "ghast", "shulker", "phantom"]],
    ["technical", ["jigsaw"], ["ender_pearl"]],
  ])("the default group %s takes the types of its sections, children included", (id, be, entities) => {
    const g = defaultGroups().find((x) => x.id === id)!;
    for (const t of be) expect(g.beTypes).toContain(t);
    for (const t of entities) expect(g.entityTypes).toContain(t);
  });

  it("the catch-alls are not listed types", () => {
    expect(listsBlockEntityType("uncategorized")).toBe(false);
    expect(listsEntityType("named_mobs")).toBe(false);
    expect(listsBlockEntityType("end_portal_frame_eye")).toBe(true);
    expect(listsEntityType("zombie_villager_curing")).toBe(true);
  });
});
