import { describe, expect, test } from "vitest";
import { parseSeedText } from "../../lib/seed";
import { structureType } from "../../data/structure-catalogue";
import { defaultViewSettings, defaultWorldState, type MarkerGroup, type PageState, type Pin } from "../../state/types";
import { EDITOR_SECTIONS, freeQuickColour, newGroupId, selectedCount, withTypes } from "./group-editor";
import { formatDistance, formatDuration, routeLegs } from "../../state/route-legs";
import { routeSummary } from "../../map/route-times";
import { pinIn } from "./pin-place";
import { INVALID_SEED, manualSeed, structureForms } from "./seed-panel";
import { zoomTable, zoomZone } from "./settings-panel";

describe("manual seed entry follows the start screen's rule", () => {
  test.each([
    ["a decimal", "-5", "-5"],
    ["the largest 64-bit seed", "9223372036854775807", "9223372036854775807"],
    ["text is hashed as the game does", "Hello", "69609650"],
    ["hexadecimal", "0x10", "16"],
    ["blanks around are ignored", "  42 ", "42"],
    ["a number beyond 64 bits is text to the game", "9223372036854775808", String(parseSeedText("9223372036854775808"))],
  ])("%s", (_name, text, seed) => {
    expect(manualSeed(text)).toEqual({ seed });
    expect(String(parseSeedText(text))).toBe(seed);
  });

  test("an empty entry is refused with the panel's text", () => {
    expect(manualSeed("   ")).toEqual({ error: INVALID_SEED });
  });
});

test("a type's forms: the standard form first, then each variant with its own colour", () => {
  expect(structureForms(structureType("ruined_portal_nether")!)).toEqual([
    { key: "ruined_portal_nether:__base__", label: "Standard", color: "#8e44ad" },
    { key: "ruined_portal_nether:giant", label: "Giant portal", color: "#c084fc" },
    { key: "ruined_portal_nether:air_pocket", label: "Air pocket", color: "#38bdf8" },
  ]);
});

describe("where a pin can be gone to", () => {
  const pin = (dimension: string, crossDimensional: boolean): Pin => ({ id: "p", x: -17, z: 80, label: "", dimension, crossDimensional });
  test.each([
    ["in its own dimension", pin("overworld", false), "overworld", { x: -17, z: 80 }],
    ["a plain overworld pin is not in the Nether", pin("overworld", false), "nether", null],
    ["a cross-dimensional overworld pin in the Nether, floored", pin("overworld", true), "nether", { x: -3, z: 10 }],
    ["a cross-dimensional Nether pin in the overworld, × 8", pin("nether", true), "overworld", { x: -136, z: 640 }],
    ["never into the End", pin("overworld", true), "end", null],
    ["an End pin stays in the End", pin("end", true), "overworld", null],
  ])("%s", (_name, p, dimension, where) => {
    expect(pinIn(p, dimension)).toEqual(where);
  });
});

describe("route summary", () => {
  test.each([
    ["one leg on foot", [{ x: 0, z: 0 }, { x: 1000, z: 0 }], ["walk"], "1 leg · 1,000 blocks · 3m 52s"],
    ["a nether highway counts an eighth of the distance", [{ x: 0, z: 0 }, { x: 800, z: 0 }], ["nether_highway"], "1 leg · 800 blocks · 23s"],
    ["long routes in thousands", [{ x: 0, z: 0 }, { x: 12000, z: 0 }, { x: 12000, z: 500 }], ["elytra", "boat"], "2 legs · 12.5k blocks · 6m 45s"],
    ["a single point has no legs", [{ x: 5, z: 5 }], [], "0 legs · 0 blocks · 0s"],
  ])("%s", (_name, points, modes, text) => {
    expect(routeSummary(routeLegs(points, modes, () => null))).toBe(text);
  });

  test.each([
    [9999.4, "9,999"],
    [10000, "10.0k"],
  ])("distance %d", (d, text) => expect(formatDistance(d)).toBe(text));

  test.each([
    [454.5, "7m 35s"],
    [59.4, "59s"],
  ])("duration %d", (t, text) => expect(formatDuration(t)).toBe(text));
});

describe("group editor", () => {
  const group = (beTypes: string[], entityTypes: string[] = []): MarkerGroup => ({ id: "g", name: "G", color: "#000000", beTypes, entityTypes });
  const storage = EDITOR_SECTIONS.find((s) => s.id === "storage")!;

  test("a section's all box adds its block entities and entities without doubles, and removes them again", () => {
    const g = group(["chest", "beacon"]);
    const all = withTypes(g, storage.types, true);
    expect(all.beTypes.filter((t) => t === "chest")).toHaveLength(1);
    expect(all.entityTypes).toContain("chest_minecart");
    expect(selectedCount({ ...g, ...all }, storage)).toBe(storage.types.length);
    const none = withTypes({ ...g, ...all }, storage.types, false);
    expect(none).toEqual({ beTypes: ["beacon"], entityTypes: [] });
  });

  test("a new group takes the first quick colour no group uses, else the first", () => {
    expect(freeQuickColour([group([]), { ...group([]), color: "#A0522D" }], ["#a0522d", "#8b0000"])).toBe("#8b0000");
    expect(freeQuickColour([{ ...group([]), color: "#a0522d" }], ["#a0522d"])).toBe("#a0522d");
  });

  test("a new group id is 8 base-36 characters", () => {
    expect(newGroupId()).toMatch(/^[0-9a-z]{8}$/);
    expect(newGroupId(() => 0.999)).toBe("zzzzzzzz");
  });
});

describe("settings: what renders at each zoom", () => {
  test.each([
    [1, "biome"],
    [2, "chunk"],
    [4, "cave"],
  ] as const)("zoom %d with chunk data from 2 and caves from 4", (z, zone) => {
    expect(zoomZone(z, 2, 4)).toBe(zone);
  });

  test("the table follows the thresholds of the current dimension", () => {
    const s: PageState = {
      world: { ...defaultWorldState(), dimension: "nether" },
      view: { ...defaultViewSettings(), chunkDataMinZoom: 3, caveZoomMinNether: 5, markerMinZoom: -1 },
      hints: { actionCount: 0, seen: [] },
    };
    expect(zoomTable(s)).toEqual([
      ["Biome colors", "< 3"],
      ["Chunk data (.mca)", "≥ 3"],
      ["Cave mode (Nether)", "5–8"],
      ["Chunk grid lines", "≥ 1"],
      ["Structures", "C ≥ 3 · U ≥ 0 · R ≥ -2"],
      ["Entities & POI", "≥ -1"],
      ["Block name labels", "> 6"],
    ]);
  });
});
