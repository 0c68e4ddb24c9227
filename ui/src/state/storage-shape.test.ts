import { describe, expect, test } from "vitest";
import { KEYS, loadPins, loadRoutes, loadSession, loadWorldSettings, memoryStore } from "./storage";
import { initialState } from "./store";
import { defaultViewSettings } from "./types";

const session = (rec: Record<string, unknown>) => memoryStore({ [KEYS.session]: JSON.stringify({ markerGroupsVersion: 2, ...rec }) });

describe("a stored view setting of the wrong shape falls back to its default", () => {
  test.each([
    ["opacity above 1", { biomeOpacity: 7 }],
    ["opacity as text", { chunkOpacity: "0.5" }],
    ["a fractional zoom threshold", { chunkDataMinZoom: 2.5 }],
    ["a zoom threshold out of range", { markerMinZoom: 40 }],
    ["a cave zoom above 7", { caveZoomMinNether: 8 }],
    ["structure zooms missing a rarity", { structureMinZoom: { common: 3, uncommon: 0 } }],
    ["an unknown interface scale", { uiScale: 9 }],
    ["a negative minimum crossing", { boatMinSegmentBlocks: -8 }],
    ["an ore kind that does not exist", { oreFeatureTypes: ["gold", "mithril"] }],
    ["marker groups with a malformed colour", { markerGroupDefs: [{ id: "a", name: "A", color: "red", beTypes: [], entityTypes: [] }] }],
    ["marker groups that are not records", { markerGroupDefs: [1, 2] }],
    ["waypoints without coordinates", { rulerWaypoints: [{ x: 1 }] }],
    ["a travel mode that does not exist", { rulerCurrentMode: "teleport" }],
    ["an upside-down Y window", { yFilterLow: 40, yFilterHigh: -40 }],
    ["a switch stored as a number", { showStructures: 0 }],
  ])("%s", (_name, rec) => {
    const view = loadSession(session(rec)).view;
    expect(view).toEqual({});
    const state = initialState(session(rec));
    for (const k of Object.keys(rec)) expect(state.view[k as keyof typeof state.view]).toEqual(defaultViewSettings()[k as keyof ReturnType<typeof defaultViewSettings>]);
  });

  test("values of the right shape are kept", () => {
    const rec = {
      biomeOpacity: 0.35,
      chunkDataMinZoom: -1,
      structureMinZoom: { common: 4, uncommon: 1, rare: -2 },
      uiScale: 1.25,
      oreFeatureTypes: ["gold"],
      markerGroupDefs: [{ id: "a", name: "A", color: "#aabbcc", beTypes: ["chest"], entityTypes: [] }],
      yFilterLow: -20,
      yFilterHigh: 30,
      showStructures: false,
    };
    expect(loadSession(session(rec)).view).toEqual(rec);
  });
});

describe("stored pins and routes: entries of another shape are left out", () => {
  const good = { id: "pin-1", x: 5, z: -5, label: "Base", dimension: "nether", crossDimensional: true };
  test("pins", () => {
    const bad = [{ ...good, id: "pin-2", x: "5" }, { ...good, id: "pin-3", dimension: "moon" }, null, "pin"];
    const store = memoryStore({ [KEYS.pins]: JSON.stringify({ "/w/level.dat": [good, ...bad] }) });
    expect(loadPins(store, "/w/level.dat")).toEqual([good]);
  });

  test("routes", () => {
    const route = { id: "route-1", name: "a → b", dimension: "overworld", waypoints: [{ x: 0, z: 0 }, { x: 9, z: 9 }], legModes: ["boat"], createdAt: 1 };
    const bad = [{ ...route, id: "route-2", waypoints: "none" }, { ...route, id: "route-3", legModes: ["rocket"] }];
    const store = memoryStore({ [KEYS.routes]: JSON.stringify({ "seed:1": [route, ...bad] }) });
    expect(loadRoutes(store, "seed:1")).toEqual([route]);
  });
});

test.each([
  ["a radius below the allowed range is raised", { radiusBlocks: 5, includeChunks: false, includeBiomes: true }, { radiusBlocks: 1000, includeChunks: false, includeBiomes: true }],
  ["a switch as text falls back", { radiusBlocks: 20000, includeChunks: "yes", includeBiomes: false }, { radiusBlocks: 20000, includeChunks: true, includeBiomes: false }],
  ["not a record falls back whole", [20000], { radiusBlocks: 10000, includeChunks: true, includeBiomes: true }],
])("stored pre-generation settings: %s", (_name, pregen, want) => {
  const store = memoryStore({ [KEYS.worldSettings]: JSON.stringify({ "/w": { unlimitedCache: true, pregen } }) });
  const settings = loadWorldSettings(store, "/w");
  expect(settings.unlimitedCache).toBe(true);
  expect(settings.pregen).toEqual(want);
});
