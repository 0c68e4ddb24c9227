import { describe, expect, it } from "vitest";
import type { LevelInfo } from "../data/types";
import { manualLevelInfo, parentPath, rootReducer, yCentre, type Action, type ReducerEnv } from "./reducers";
import { KEYS, TAB_KEYS, dismissedKey, loadSession, memoryStore, migratePins, rememberOpenWorld, worldToReopen } from "./storage";
import { presetOfWindow, windowText } from "../lib/y-window";
import { localPlayer } from "./local-player";
import { caveWindow, playerPositionIn, worldOf } from "./selectors";
import { createStore, initialState } from "./store";
import { defaultViewSettings, type PageState } from "./types";

function world(over: Partial<LevelInfo> = {}): LevelInfo {
  return { ...manualLevelInfo("8611159317257361621", "default"), dataVersion: 2865, levelName: "W", ...over };
}

function setup(initial: Record<string, string> = {}) {
  const storage = memoryStore(initial);
  let clock = 1000;
  const env: ReducerEnv = { storage, now: () => clock };
  const store = createStore(env);
  return { storage, store, env, tick: (ms: number) => (clock += ms) };
}

const session = (storage: ReturnType<typeof memoryStore>) => JSON.parse(storage.data.get(KEYS.session) ?? "{}");

describe("the world a reload opens again", () => {
  it.each([
    ["a remembered world", (tab: ReturnType<typeof memoryStore>) => rememberOpenWorld(tab, "/saves/W/level.dat"), "/saves/W/level.dat"],
    ["a seed alone after a world", (tab: ReturnType<typeof memoryStore>) => (rememberOpenWorld(tab, "/w/level.dat"), rememberOpenWorld(tab, null)), null],
    ["nothing stored", () => {}, null],
    ["a damaged value", (tab: ReturnType<typeof memoryStore>) => tab.setItem(TAB_KEYS.openWorld, "{not json"), null],
    ["a value of another kind", (tab: ReturnType<typeof memoryStore>) => tab.setItem(TAB_KEYS.openWorld, "[1]"), null],
  ])("%s", (_name, fill, expected) => {
    const tab = memoryStore();
    fill(tab);
    expect(worldToReopen(tab)).toBe(expected);
  });
});

describe("world actions", () => {
  it("SET_SEED opens the world: folder, version, watch, load count, recent worlds, its pins", () => {
    const pin = { id: "pin-1", x: 1, z: 2, label: "1, 2", dimension: "overworld", crossDimensional: false };
    const { store, storage } = setup({ [KEYS.pins]: JSON.stringify({ "/saves/W/level.dat": [pin] }) });
    store.dispatch({ type: "SET_ERROR", error: "old" });
    store.dispatch({ type: "SET_SEED", path: "/saves/W/level.dat", data: world() });
    const w = store.getState().world;
    expect(w).toMatchObject({
      levelDatPath: "/saves/W/level.dat",
      worldDir: "/saves/W",
      selectedVersion: "MC_1_18",
      isWatching: true,
      followPlayer: false,
      worldLoadCount: 1,
      error: null,
      pins: [pin],
      recentWorlds: ["/saves/W/level.dat"],
    });
    expect(JSON.parse(storage.data.get(KEYS.recentWorlds)!)).toEqual(["/saves/W/level.dat"]);
  });

  it("a watch taken by another world's is said only for a watched world, until the watch is back or another world opens", () => {
    const { store } = setup();
    store.dispatch({ type: "SET_WATCH_TAKEN", taken: true });
    expect(store.getState().world.watchTaken, "no world open").toBe(false);
    store.dispatch({ type: "SET_SEED", path: "/saves/W/level.dat", data: world() });
    store.dispatch({ type: "SET_WATCH_TAKEN", taken: true });
    expect(store.getState().world.watchTaken).toBe(true);
    store.dispatch({ type: "SET_WATCH_TAKEN", taken: false });
    expect(store.getState().world.watchTaken).toBe(false);
    store.dispatch({ type: "SET_WATCH_TAKEN", taken: true });
    store.dispatch({ type: "SET_SEED", path: "/saves/X/level.dat", data: world() });
    expect(store.getState().world.watchTaken, "another world opened").toBe(false);
    store.dispatch({ type: "SET_WATCH_TAKEN", taken: true });
    store.dispatch({ type: "SET_MANUAL_SEED", seed: "5", version: "MC_1_18", worldType: "default" });
    expect(store.getState().world.watchTaken, "a seed alone").toBe(false);
    store.dispatch({ type: "SET_WATCH_TAKEN", taken: true });
    expect(store.getState().world.watchTaken, "a seed alone is not watched").toBe(false);
  });

  it("a world that can no longer be read stops being watched and shown until it is opened again; another world's report changes nothing", () => {
    const { store } = setup();
    store.dispatch({ type: "SET_SEED", path: "/saves/W/level.dat", data: world() });
    store.dispatch({ type: "SET_REGION_STATUS", worldDir: "/saves/W", dimension: "overworld", count: 4, unreadable: null });
    store.dispatch({ type: "SET_WORLD_UNAVAILABLE", path: "/saves/Other/level.dat", error: "gone" });
    expect(store.getState().world.unavailable).toBeNull();
    const gone = "The world folder /saves/W no longer exists";
    store.dispatch({ type: "SET_WORLD_UNAVAILABLE", path: "/saves/W/level.dat", error: gone });
    let s = store.getState();
    expect(s.world).toMatchObject({ unavailable: gone, error: gone, isWatching: false, regionStatus: null, levelDatPath: "/saves/W/level.dat" });
    expect(worldOf(s)).toBeNull();
    // A late region list of the vanished world is not taken.
    store.dispatch({ type: "SET_REGION_STATUS", worldDir: "/saves/W", dimension: "overworld", count: 4, unreadable: null });
    expect(store.getState().world.regionStatus).toBeNull();
    store.dispatch({ type: "SET_SEED", path: "/saves/W/level.dat", data: world() });
    s = store.getState();
    expect(s.world).toMatchObject({ unavailable: null, isWatching: true });
    expect(worldOf(s)).toEqual({ worldDir: "/saves/W", edition: "java", dimension: "overworld" });
  });

  it.each([
    ["the current dimension's list is taken", { worldDir: "/saves/W", dimension: "overworld" }, "overworld", { dimension: "overworld", count: 0, unreadable: "bad" }],
    ["another world's list is not", { worldDir: "/saves/X", dimension: "overworld" }, "overworld", null],
    ["a dimension left is not", { worldDir: "/saves/W", dimension: "overworld" }, "nether", null],
  ])("region status: %s", (_name, of, current, expected) => {
    const { store } = setup();
    store.dispatch({ type: "SET_SEED", path: "/saves/W/level.dat", data: world() });
    store.dispatch({ type: "SET_DIMENSION", dimension: current });
    store.dispatch({ type: "SET_REGION_STATUS", ...of, count: 0, unreadable: "bad" });
    expect(store.getState().world.regionStatus).toEqual(expected);
  });

  it("the region status of a dimension goes when the dimension changes", () => {
    const { store } = setup();
    store.dispatch({ type: "SET_SEED", path: "/saves/W/level.dat", data: world() });
    store.dispatch({ type: "SET_REGION_STATUS", worldDir: "/saves/W", dimension: "overworld", count: 0, unreadable: null });
    store.dispatch({ type: "SET_DIMENSION", dimension: "nether" });
    expect(store.getState().world.regionStatus).toBeNull();
  });

  it.each([
    ["C:\\Users\\Ann\\saves\\My World\\level.dat", "C:\\Users\\Ann\\saves\\My World"],
    ["/a/b/level.dat", "/a/b"],
    ["level.dat", ""],
  ])("the world folder of %s is %s", (path, dir) => {
    expect(parentPath(path)).toBe(dir);
  });

  it("keeps the five most recent worlds, newest first, each once", () => {
    const { store, storage } = setup();
    for (const n of [1, 2, 3, 4, 5, 6]) store.dispatch({ type: "SET_SEED", path: `/w${n}/level.dat`, data: world() });
    const expected = [6, 5, 4, 3, 2].map((n) => `/w${n}/level.dat`);
    expect(JSON.parse(storage.data.get(KEYS.recentWorlds)!)).toEqual(expected);
    store.dispatch({ type: "SET_SEED", path: "/w3/level.dat", data: world() });
    expect(store.getState().world.recentWorlds).toEqual(["/w3/level.dat", "/w6/level.dat", "/w5/level.dat", "/w4/level.dat", "/w2/level.dat"]);
  });

  it("SET_MANUAL_SEED builds a world summary without a world and uses the seed's pins", () => {
    const pin = { id: "pin-9", x: 0, z: 0, label: "0, 0", dimension: "overworld", crossDimensional: false };
    const { store } = setup({ [KEYS.pins]: JSON.stringify({ "seed:-5": [pin] }) });
    store.dispatch({ type: "SET_SEED", path: "/w/level.dat", data: world() });
    store.dispatch({ type: "SET_MANUAL_SEED", seed: "-5", version: "MC_1_20", worldType: "large_biomes" });
    const w = store.getState().world;
    expect(w).toMatchObject({ levelDatPath: null, worldDir: null, isWatching: false, selectedVersion: "MC_1_20", worldType: "large_biomes", pins: [pin] });
    expect(w.seedData).toMatchObject({ seed: "-5", dataVersion: 0, edition: "java", borderSize: 60000000, difficulty: 2 });
  });

  it("REGION_CHANGED counts only for the current dimension or every dimension", () => {
    const { store, tick } = setup();
    store.dispatch({ type: "SET_SEED", path: "/w/level.dat", data: world() });
    const before = store.getState().world;
    tick(5);
    store.dispatch({ type: "REGION_CHANGED", dimension: "nether", regions: [[0, 0]] });
    expect(store.getState().world).toBe(before);
    store.dispatch({ type: "REGION_CHANGED", dimension: "overworld", regions: [[1, -1]] });
    expect(store.getState().world).toMatchObject({ changedRegions: [[1, -1]], lastUpdate: 1005 });
    store.dispatch({ type: "REGION_CHANGED", dimension: "*", regions: [] });
    expect(store.getState().world.changedRegions).toEqual([]);
  });

  it("SEED_UPDATED re-derives version and world type; SYNC_DAY_TIME takes only the time", () => {
    const { store } = setup();
    store.dispatch({ type: "SET_SEED", path: "/w/level.dat", data: world({ dayTime: 100 }) });
    store.dispatch({ type: "SEED_UPDATED", data: world({ dataVersion: 4998, worldType: "amplified", dayTime: 5 }) });
    expect(store.getState().world).toMatchObject({ selectedVersion: "MC_26_3", worldType: "amplified" });
    store.dispatch({ type: "SYNC_DAY_TIME", dayTime: 18000 });
    expect(store.getState().world.seedData).toMatchObject({ dayTime: 18000, dataVersion: 4998 });
  });

  it("keeps the structure choice per dimension", () => {
    const { store } = setup();
    store.dispatch({ type: "TOGGLE_STRUCTURE", structType: "monument" });
    store.dispatch({ type: "SET_DIMENSION", dimension: "nether" });
    expect(store.getState().world.enabledStructures).toEqual([]);
    store.dispatch({ type: "TOGGLE_STRUCTURE", structType: "fortress" });
    store.dispatch({ type: "SET_DIMENSION", dimension: "overworld" });
    expect(store.getState().world.enabledStructures).toEqual(["village", "monument"]);
    expect(store.getState().world.structuresByDimension.nether).toEqual(["fortress"]);
  });

  it("writes pins of the world to storage on every change", () => {
    const { store, storage } = setup();
    const pin = { id: "pin-1", x: 5, z: 6, label: "5, 6", dimension: "overworld", crossDimensional: false };
    store.dispatch({ type: "ADD_PIN", pin }); // no world yet: nothing stored
    expect(storage.data.has(KEYS.pins)).toBe(false);
    store.dispatch({ type: "SET_SEED", path: "/w/level.dat", data: world() });
    store.dispatch({ type: "ADD_PIN", pin });
    store.dispatch({ type: "UPDATE_PIN", id: "pin-1", changes: { label: "Home" } });
    expect(JSON.parse(storage.data.get(KEYS.pins)!)).toEqual({ "/w/level.dat": [{ ...pin, label: "Home" }] });
    store.dispatch({ type: "REMOVE_PIN", id: "pin-1" });
    expect(JSON.parse(storage.data.get(KEYS.pins)!)).toEqual({ "/w/level.dat": [] });
  });
});

describe("view actions", () => {
  const toggles: [Action["type"], keyof PageState["view"]][] = [
    ["TOGGLE_BIOMES", "showBiomes"],
    ["TOGGLE_CHUNK_DATA", "showChunkData"],
    ["TOGGLE_SLIME_CHUNKS", "showSlimeChunks"],
    ["TOGGLE_HIDE_WATER", "hideWater"],
    ["TOGGLE_CHUNK_GRID", "showChunkGrid"],
    ["TOGGLE_REGION_GRID", "showRegionGrid"],
    ["TOGGLE_LOCAL_DIFFICULTY", "showLocalDifficulty"],
    ["TOGGLE_DEBUG_OVERLAY", "debugOverlayOpen"],
  ];
  it.each(toggles)("%s flips %s and back", (type, field) => {
    const { store } = setup();
    const before = store.getState().view[field];
    store.dispatch({ type } as Action);
    expect(store.getState().view[field]).toBe(!before);
    store.dispatch({ type } as Action);
    expect(store.getState().view[field]).toBe(before);
  });

  it("biome switch resets the mode; chunk data off leaves cave mode", () => {
    const { store } = setup();
    store.dispatch({ type: "SET_BIOME_MODE", mode: "underground" });
    store.dispatch({ type: "TOGGLE_BIOMES" });
    expect(store.getState().view.biomeMode).toBe("surface");
    store.dispatch({ type: "TOGGLE_CAVE_MODE" });
    store.dispatch({ type: "TOGGLE_CHUNK_DATA" });
    expect(store.getState().view).toMatchObject({ showChunkData: false, caveMode: false });
  });

  it("entering the Nether turns cave mode on only with a player Y; leaving turns it off", () => {
    const { store } = setup();
    store.dispatch({ type: "SET_SEED", path: "/w/level.dat", data: world() });
    store.dispatch({ type: "SET_DIMENSION", dimension: "nether" });
    expect(store.getState().view.caveMode).toBe(false);
    store.dispatch({ type: "SET_DIMENSION", dimension: "overworld" });
    store.dispatch({ type: "SEED_UPDATED", data: world({ playerY: 70.5 }) });
    store.dispatch({ type: "SET_CAVE_LOCK", locked: false, anchorY: 12 });
    store.dispatch({ type: "SET_DIMENSION", dimension: "nether" });
    expect(store.getState().view).toMatchObject({ caveMode: true, yFilterLockedToPlayer: true, yFilterAnchorY: null });
    expect(yCentre(store.getState())).toBe(70);
    store.dispatch({ type: "SET_DIMENSION", dimension: "end" });
    expect(store.getState().view.caveMode).toBe(false);
  });

  it("cave mode without a player starts frozen at Y 0 on the dimension's start preset, then keeps the user's window", () => {
    const { store } = setup();
    const windowOf = () => caveWindow(store.getState());
    store.dispatch({ type: "SET_SEED", path: "/server/level.dat", data: world() });
    store.dispatch({ type: "TOGGLE_CAVE_MODE" });
    expect(windowOf()).toEqual({ caveY: 0, low: 48, high: 320 });
    store.dispatch({ type: "SET_CAVE_SCAN_RANGE", low: -30, high: 10 });
    store.dispatch({ type: "TOGGLE_HIDE_WATER" });
    expect(windowOf()).toEqual({ caveY: 0, low: -30, high: 10 });
    // The Nether's scale differs: its middle, below the roof, where its explored land lies.
    store.dispatch({ type: "SET_DIMENSION", dimension: "nether" });
    expect(windowOf()).toEqual({ caveY: 0, low: 32, high: 95 });
    const v = store.getState().view;
    const preset = presetOfWindow("nether", { locked: v.yFilterLockedToPlayer, anchorY: v.yFilterAnchorY, low: v.yFilterLow, high: v.yFilterHigh });
    expect(windowText(preset, 0)).toBe("Mid Nether window");
    // Asked to follow the player anyway, it stays on a window.
    store.dispatch({ type: "SET_CAVE_LOCK", locked: true, anchorY: null });
    expect(windowOf()).toEqual({ caveY: 0, low: 32, high: 95 });
    // A window frozen for the marker filter is the one cave mode starts on.
    store.dispatch({ type: "SET_DIMENSION", dimension: "overworld" });
    store.dispatch({ type: "SET_MARKER_Y_FILTER", enabled: true });
    store.dispatch({ type: "SET_CAVE_LOCK", locked: false, anchorY: 20 });
    store.dispatch({ type: "TOGGLE_CAVE_MODE" });
    expect(windowOf()).toEqual({ caveY: 20, low: 32, high: 95 });
    expect(windowText(presetOfWindow("overworld", { locked: false, anchorY: 20, low: 32, high: 95 }), 20)).toBe("Frozen at Y 20");
    // A window dragged off a preset in a dimension without a player is anchored at Y 0: it is
    // the user's own window, not one frozen at Y 0.
    expect(windowText(presetOfWindow("nether", { locked: false, anchorY: 0, low: 100, high: 118 }), 0)).toBe("Custom window");
  });

  it("a server world's first listed player stands in for the missing host", () => {
    const { store } = setup();
    const guest = { uuid: "u", name: "Ann", x: 80, y: 40.5, z: -16, dimension: "minecraft:the_nether", isHost: false };
    store.dispatch({ type: "SET_SEED", path: "/server/level.dat", data: world({ players: [{ ...guest, x: null }, guest] }) });
    expect(localPlayer(store.getState().world.seedData)).toEqual({ x: 80, y: 40.5, z: -16, dimension: "minecraft:the_nether" });
    // In the overworld the Nether player is projected; the cave window follows their Y.
    expect(playerPositionIn(store.getState())).toEqual({ x: 640, z: -128, projected: "×8" });
    store.dispatch({ type: "SET_DIMENSION", dimension: "nether" });
    expect(caveWindow(store.getState()).caveY).toBe(40);
    // The host's own position wins over the list.
    store.dispatch({ type: "SEED_UPDATED", data: world({ playerX: 1, playerY: 2, playerZ: 3, playerDimension: "minecraft:overworld", players: [guest] }) });
    expect(localPlayer(store.getState().world.seedData)).toEqual({ x: 1, y: 2, z: 3, dimension: "minecraft:overworld" });
    store.dispatch({ type: "SEED_UPDATED", data: world() });
    expect(localPlayer(store.getState().world.seedData)).toBeNull();
  });

  it("a frozen Y window keeps its anchor as the centre", () => {
    const { store } = setup();
    store.dispatch({ type: "SET_SEED", path: "/w/level.dat", data: world({ playerY: -3.2 }) });
    expect(yCentre(store.getState())).toBe(-4);
    store.dispatch({ type: "SET_CAVE_LOCK", locked: false, anchorY: 0 });
    expect(yCentre(store.getState())).toBe(0);
  });

  it("RESET_OVERLAYS restores defaults but keeps counters, debug overlay, zoom and scale", () => {
    const { store } = setup();
    for (const type of ["CLEAR_TILE_CACHE", "TOGGLE_DEBUG_OVERLAY", "TOGGLE_SLIME_CHUNKS", "TOGGLE_BIOMES"] as const) store.dispatch({ type });
    store.dispatch({ type: "SET_ZOOM", zoom: 6 });
    store.dispatch({ type: "RESET_OVERLAYS" });
    expect(store.getState().view).toEqual({ ...defaultViewSettings(), tileCacheVersion: 1, debugOverlayOpen: true, zoom: 6 });
  });

  it("counts actions, stores the counter every 20 and marks the extreme-zoom hint", () => {
    const { store, storage } = setup({ [KEYS.nudgeActionCount]: "15" });
    for (let i = 0; i < 4; i++) store.dispatch({ type: "SET_ZOOM", zoom: 3 });
    expect(storage.data.get(KEYS.nudgeActionCount)).toBe("15");
    store.dispatch({ type: "SET_ZOOM", zoom: -3 });
    expect(storage.data.get(KEYS.nudgeActionCount)).toBe("20");
    expect(JSON.parse(storage.data.get(KEYS.nudgesSeen)!)).toEqual(["extreme-zoom-dialog"]);
    store.dispatch({ type: "SET_ZOOM", zoom: 2 });
    store.flush();
    expect(storage.data.get(KEYS.nudgeActionCount)).toBe("21");
  });
});

describe("stored view", () => {
  it("writes persisted fields only, and restores them", () => {
    const { store, storage } = setup();
    store.dispatch({ type: "TOGGLE_SLIME_CHUNKS" });
    store.dispatch({ type: "TOGGLE_CAVE_MODE" }); // never restored
    store.dispatch({ type: "SET_DIMENSION", dimension: "nether" });
    const rec = session(storage);
    expect(rec).toMatchObject({ showSlimeChunks: true, dimension: "nether", markerGroupsVersion: 2 });
    expect("caveMode" in rec || "tileCacheVersion" in rec || "showOreVeins" in rec).toBe(false);
    const restored = initialState(storage);
    expect(restored.view.showSlimeChunks).toBe(true);
    expect(restored.world.dimension).toBe("nether");
  });

  it("ignores unreadable values and values of the wrong kind", () => {
    const bad = memoryStore({ [KEYS.session]: "{not json" });
    expect(initialState(bad).view).toEqual(defaultViewSettings());
    const wrong = memoryStore({ [KEYS.session]: JSON.stringify({ zoom: "3", showBiomes: 1, selectedVersion: "MC_9", dimension: "moon" }) });
    const s = initialState(wrong);
    expect(s.view.zoom).toBe(2);
    expect(s.view.showBiomes).toBe(true);
    expect(s.world.selectedVersion).toBe("MC_1_21_4");
    expect(s.world.dimension).toBe("overworld");
  });

  it("uses the default marker groups when the stored record is of version 1", () => {
    const old = { markerGroupsVersion: 1, enabledMarkerGroups: ["storage"], markerGroupDefs: [] };
    expect(loadSession(memoryStore({ [KEYS.session]: JSON.stringify(old) })).view).toEqual({});
    const current = { ...old, markerGroupsVersion: 2 };
    expect(loadSession(memoryStore({ [KEYS.session]: JSON.stringify(current) })).view).toMatchObject({ enabledMarkerGroups: ["storage"] });
  });

  it.each([
    [{ yFilterLow: -10, yFilterHigh: 5, markerYLow: -1 }, -10, 5],
    [{ markerYLow: -12, markerYHigh: 7 }, -12, 7],
    [{ markerYFilterRadius: 25 }, -25, 25],
    [{}, undefined, undefined],
  ])("takes the Y window from %j", (rec, low, high) => {
    const view = loadSession(memoryStore({ [KEYS.session]: JSON.stringify(rec) })).view;
    expect([view.yFilterLow, view.yFilterHigh]).toEqual([low, high]);
  });

  it("falls back to an old structure list for the stored dimension", () => {
    const rec = { dimension: "nether", enabledStructures: ["fortress"] };
    const world = loadSession(memoryStore({ [KEYS.session]: JSON.stringify(rec) })).world;
    expect(world.structuresByDimension).toMatchObject({ nether: ["fortress"], overworld: ["village"] });
    expect(world.enabledStructures).toEqual(["fortress"]);
  });
});

describe("stored pins", () => {
  const pin = (x: number, z: number, dimension = "overworld") => ({ id: `pin-${x}`, x, z, label: `${x}, ${z}`, dimension, crossDimensional: false });

  it("merges keys of the older form seed:SEED:VERSION into seed:SEED, dropping duplicates", () => {
    const raw = {
      "seed:-5": [pin(1, 1)],
      "seed:-5:MC_1_18": [pin(1, 1), pin(2, 2)],
      "seed:-5:MC_1_20": [pin(2, 2), pin(2, 2, "nether")],
      "/w/level.dat": [pin(9, 9)],
    };
    const { pins, changed } = migratePins(raw);
    expect(changed).toBe(true);
    expect(Object.keys(pins).sort()).toEqual(["/w/level.dat", "seed:-5"]);
    expect(pins["seed:-5"].map((p) => [p.x, p.dimension])).toEqual([
      [1, "overworld"],
      [2, "overworld"],
      [2, "nether"],
    ]);
  });

  it("writes the migrated object back at once; a stored list counts as empty", () => {
    const { store, storage } = setup({ [KEYS.pins]: JSON.stringify({ "seed:7:MC_1_16": [pin(3, 4)] }) });
    store.dispatch({ type: "SET_MANUAL_SEED", seed: "7", version: "MC_1_16", worldType: "default" });
    expect(store.getState().world.pins).toEqual([pin(3, 4)]);
    expect(JSON.parse(storage.data.get(KEYS.pins)!)).toEqual({ "seed:7": [pin(3, 4)] });
    expect(migratePins([pin(1, 1)])).toEqual({ pins: {}, changed: false });
  });

  it("names the dismissed-structure key by the seed in hexadecimal", () => {
    expect(dismissedKey(-255n)).toBe("wrenfold:dismissed:-ff");
    expect(dismissedKey(4096n)).toBe("wrenfold:dismissed:1000");
  });
});

describe("one action through all reducers", () => {
  it("leaves state untouched for an unknown action except the hint counter", () => {
    const env: ReducerEnv = { storage: memoryStore(), now: () => 0 };
    const s = initialState(env.storage);
    const next = rootReducer(env, s, { type: "NOT_AN_ACTION" } as unknown as Action);
    expect(next.world).toBe(s.world);
    expect(next.view).toBe(s.view);
    expect(next.hints.actionCount).toBe(s.hints.actionCount + 1);
  });
});
