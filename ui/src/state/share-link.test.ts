import { describe, expect, test } from "vitest";
import { rootReducer } from "./reducers";
import { memoryStore, sessionRecord } from "./storage";
import { defaultViewSettings, defaultWorldState, type PageState } from "./types";
import { readShareLink, shareLinkFilters } from "./share-link";

describe("a link's filters: a fixed list of keys, each checked", () => {
  test.each([
    ["listed switches and the biome mode pass", { showSlimeChunks: true, hideWater: false, biomeMode: "underground" }, { showSlimeChunks: true, hideWater: false, biomeMode: "underground" }],
    ["keys outside the list are dropped", { uiScale: 4, markerGroupDefs: [{ id: "x", name: "<b>", color: "red" }], zoom: 99, selectedVersion: "MC_1_16" }, {}],
    ["a switch that is not a boolean is dropped", { showBiomes: "yes", showMarkers: 1 }, {}],
    ["opacities are clamped to 0–1, non-numbers dropped", { biomeOpacity: 7, chunkOpacity: -1, slimeOpacity: "0.5", oreOpacity: 0.25 }, { biomeOpacity: 1, chunkOpacity: 0, oreOpacity: 0.25 }],
    ["ore kinds: only known ones, each once", { oreFeatureTypes: ["gold", "gold", "diamond"] }, { oreFeatureTypes: ["gold", "diamond"] }],
    ["ore kinds with an unknown one are dropped", { oreFeatureTypes: ["gold", "<img>"] }, {}],
    ["an unknown biome mode is dropped", { biomeMode: "cave" }, {}],
    ["not an object: nothing", ["showBiomes"], {}],
  ])("%s", (_name, raw, filters) => {
    expect(shareLinkFilters(raw)).toEqual(filters);
  });

  test("a filter's own __proto__ key changes nothing", () => {
    const raw = JSON.parse('{"__proto__": {"uiScale": 9}, "showStructures": false}');
    const out = shareLinkFilters(raw);
    expect(out).toEqual({ showStructures: false });
    expect((out as Record<string, unknown>).uiScale).toBeUndefined();
  });

  test("applying a link's filters stores only checked settings", () => {
    const s: PageState = { world: defaultWorldState(), view: defaultViewSettings(), hints: { actionCount: 0, seen: [] } };
    const env = { storage: memoryStore(), now: () => 0 };
    const filters = { showWorldBorder: true, uiScale: 3, boatMinSegmentBlocks: -5, carverOpacity: 2 } as never;
    const next = rootReducer(env, s, { type: "APPLY_SHARE_LINK_FILTERS", filters });
    const stored = sessionRecord(next.world, next.view);
    expect(stored.showWorldBorder).toBe(true);
    expect(stored.carverOpacity).toBe(1);
    expect(stored.uiScale).toBe(1);
    expect(stored.boatMinSegmentBlocks).toBe(32);
  });
});

describe("a link's place", () => {
  test.each([
    ["zoom that is not a number gives 2", "?x=100&z=-50&zoom=abc&dim=nether", { x: 100, z: -50, zoom: 2, dimension: "nether", filters: {} }],
    ["zoom above the map's range is clamped", "?x=1.6&z=0&zoom=40&dim=overworld", { x: 2, z: 0, zoom: 8, dimension: "overworld", filters: {} }],
    ["zoom below the map's range is clamped", "?x=0&z=0&zoom=-30&dim=end", { x: 0, z: 0, zoom: -2, dimension: "end", filters: {} }],
    ["filters that are not JSON are ignored", "?x=5&z=5&zoom=3&dim=end&filters=%7Bbad", { x: 5, z: 5, zoom: 3, dimension: "end", filters: {} }],
    ["checked filters come along", `?x=5&z=5&zoom=3&dim=end&filters=${encodeURIComponent('{"showMarkers":true,"uiScale":2}')}`, { x: 5, z: 5, zoom: 3, dimension: "end", filters: { showMarkers: true } }],
  ])("%s", (_name, search, link) => {
    expect(readShareLink(search, -2, 8)).toEqual(link);
  });

  test.each([
    ["an unknown dimension", "?x=1&z=1&dim=moon"],
    ["a missing z", "?x=1&dim=overworld"],
    ["a coordinate that is no number", "?x=1e999&z=1&dim=overworld"],
    ["a coordinate outside the world", "?x=40000000&z=1&dim=overworld"],
  ])("ignored: %s", (_name, search) => {
    expect(readShareLink(search, -2, 8)).toBeNull();
  });
});
