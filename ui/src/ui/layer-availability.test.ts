import { describe, expect, it } from "vitest";
import { ALL_CAPABILITIES, type DataSource } from "../data/source";
import { caveWindow } from "../state/selectors";
import { createStaticSiteDataSource, type FetchLike } from "../data/static-source";
import { manualLevelInfo, rootReducer } from "../state/reducers";
import { memoryStore } from "../state/storage";
import { defaultViewSettings, defaultWorldState, type PageState, type ViewSettings } from "../state/types";
import { CAVE_NEEDS_WORLD, NEEDS_1_18, NOT_FOR_BEDROCK_DATA, NOT_FOR_BEDROCK_SEED, caveWindowActions, settingsBeyondExport, unavailableReason, type LayerControl } from "./layer-availability";

const layer = (name: string) => ({ path: `S/tiles/${name}`, minZoom: 0, maxZoom: 8 });

/** An export whose overworld holds two cave presets, hidden-water tiles and carvers; its Nether only plain chunk tiles; its End one cave preset. */
async function site(): Promise<DataSource> {
  const manifest = {
    generatedAt: "2024-01-01T00:00:00Z",
    world: { seed: "1", levelName: "W" },
    dimensions: [
      {
        dimension: "overworld",
        // The tiles the tests ask for lie in this region.
        regions: [[0, 0]],
        caveRangePresets: [
          { id: "mid", label: "Mid", low: -48, high: -16 },
          { id: "deepslate", label: "Deepslate", low: -64, high: -48 },
        ],
        tiles: { chunk: layer("c"), chunkHideWater: layer("h"), cave: { mid: layer("m"), deepslate: layer("d") }, carvers: layer("k") },
        data: {},
      },
      { dimension: "nether", regions: [], caveRangePresets: [], tiles: { chunk: layer("n") }, data: {} },
      {
        dimension: "end",
        regions: [],
        caveRangePresets: [{ id: "low", label: "Low (Y 0 to 40)", low: 0, high: 40 }],
        tiles: { chunk: layer("e"), cave: { low: layer("e-low") } },
        data: {},
      },
    ],
  };
  const fetchFn: FetchLike = async () => ({ ok: true, status: 200, json: async () => manifest });
  const source = createStaticSiteDataSource(fetchFn);
  await source.manifest();
  return source;
}

const desktop = { capabilities: () => ALL_CAPABILITIES } as unknown as DataSource;

function state(dimension: string, v: Partial<ViewSettings> = {}, playerY: number | null = null): PageState {
  return {
    world: { ...defaultWorldState(), levelDatPath: "W/level.dat", worldDir: "W", dimension, seedData: { ...manualLevelInfo("1", "default"), playerY } },
    view: { ...defaultViewSettings(), ...v },
    hints: { actionCount: 0, seen: [] },
  };
}

describe("layer controls of an exported site", () => {
  it.each<[LayerControl, string, boolean]>([
    ["cave", "overworld", true],
    ["hideWater", "overworld", true],
    ["carvers", "overworld", true],
    ["underground", "overworld", false],
    ["oreVeins", "overworld", false],
    ["oreFeatures", "overworld", false],
    ["localDifficulty", "overworld", false],
    ["cave", "nether", false],
    ["cave", "end", true],
    ["hideWater", "nether", false],
    ["carvers", "nether", false],
  ])("%s in the %s usable: %s", async (control, dimension, usable) => {
    expect(unavailableReason(await site(), state(dimension), control)).toBe(usable ? null : "Not available in this export");
  });

  it("of a Bedrock world disables the seed's and Java files' layers as the desktop does, even where an earlier export holds their tiles", async () => {
    const bedrock = state("overworld", { showCarvers: true, showSlimeChunks: true });
    bedrock.world.seedData = { ...bedrock.world.seedData!, edition: "bedrock" };
    const source = await site();
    for (const c of ["biomes", "slime", "structures", "carvers", "oreVeins"] as LayerControl[]) expect(unavailableReason(source, bedrock, c), c).toBe(NOT_FOR_BEDROCK_SEED);
    expect(unavailableReason(source, bedrock, "localDifficulty")).toBe(NOT_FOR_BEDROCK_DATA);
    expect(unavailableReason(source, bedrock, "hideWater")).toBeNull();
    expect(unavailableReason(source, bedrock, "underground")).toBe(NOT_FOR_BEDROCK_SEED);
    // The carvers this export holds are switched off with their control.
    expect(settingsBeyondExport(source, bedrock)).toEqual([{ type: "TOGGLE_CARVERS" }]);
  });

  it("switches off every setting the dimension's export lacks and keeps the others, one action after another", async () => {
    const source = await site();
    const env = { storage: memoryStore(), now: () => 0 };
    let s = state("overworld", { hideWater: true, showCarvers: true, showLocalDifficulty: true, biomeMode: "underground", showSlimeChunks: true });
    const settle = () => {
      for (let guard = 0; guard < 20; guard++) {
        const [first] = settingsBeyondExport(source, s);
        if (!first) return;
        s = rootReducer(env, s, first);
      }
      throw new Error("does not settle");
    };
    settle();
    expect([s.view.hideWater, s.view.showCarvers, s.view.showLocalDifficulty, s.view.biomeMode, s.view.showSlimeChunks]).toEqual([true, true, false, "surface", true]);

    // Into the Nether, whose export has neither hidden-water tiles nor carvers.
    s = rootReducer(env, s, { type: "SET_DIMENSION", dimension: "nether" });
    settle();
    expect([s.view.hideWater, s.view.showCarvers, s.view.showSlimeChunks]).toEqual([false, false, true]);
    expect(settingsBeyondExport(desktop, state("overworld", { showCarvers: true }))).toEqual([]);
  });
});

describe("layer controls of the desktop", () => {
  const ALL: LayerControl[] = ["biomes", "underground", "hideWater", "cave", "slime", "oreVeins", "oreFeatures", "carvers", "localDifficulty", "structures", "forcedChunks"];
  const bedrock = (s: PageState): PageState => ({ ...s, world: { ...s.world, seedData: { ...s.world.seedData!, edition: "bedrock" } } });
  const seedAlone = (s: PageState): PageState => ({ ...s, world: { ...s.world, levelDatPath: null, worldDir: null } });
  const version = (s: PageState, selectedVersion: string): PageState => ({ ...s, world: { ...s.world, selectedVersion } });

  it.each<[string, PageState, Partial<Record<LayerControl, string>>]>([
    ["a Java world with a player", state("overworld", {}, 64), {}],
    ["a Java world without a player (a server world)", state("nether"), {}],
    ["a seed alone", seedAlone(state("overworld")), { cave: CAVE_NEEDS_WORLD }],
    // An old world takes the oldest generator row; the Seed panel may choose a newer one.
    ["a world before 1.18", version(state("overworld", {}, 64), "MC_1_16"), { oreVeins: NEEDS_1_18, oreFeatures: NEEDS_1_18 }],
    ["a 1.17 world", version(state("nether", {}, 64), "MC_1_17"), { oreVeins: NEEDS_1_18, oreFeatures: NEEDS_1_18 }],
    ["the 1.18 generator", version(state("overworld", {}, 64), "MC_1_18"), {}],
    [
      "a Bedrock world",
      bedrock(state("overworld", {}, 64)),
      {
        biomes: NOT_FOR_BEDROCK_SEED,
        underground: NOT_FOR_BEDROCK_SEED,
        slime: NOT_FOR_BEDROCK_SEED,
        oreVeins: NOT_FOR_BEDROCK_SEED,
        oreFeatures: NOT_FOR_BEDROCK_SEED,
        carvers: NOT_FOR_BEDROCK_SEED,
        structures: NOT_FOR_BEDROCK_SEED,
        localDifficulty: NOT_FOR_BEDROCK_DATA,
        forcedChunks: NOT_FOR_BEDROCK_DATA,
      },
    ],
  ])("%s: the unavailable controls and their reasons", (_name, s, reasons) => {
    for (const c of ALL) expect(unavailableReason(desktop, s, c), c).toBe(reasons[c] ?? null);
  });

  it("switches nothing off on the desktop", () => {
    expect(settingsBeyondExport(desktop, bedrock(state("overworld", { showCarvers: true, showBiomes: true })))).toEqual([]);
  });
});

describe("cave mode of an exported site", () => {
  const env = { storage: memoryStore(), now: () => 0 };
  /** Applies an action, then the window fixes it calls for, as the page does. */
  function run(source: DataSource, s: PageState, action: Parameters<typeof rootReducer>[2]): PageState {
    let prev = s;
    let next = rootReducer(env, s, action);
    for (let guard = 0; guard < 10; guard++) {
      const fixes = caveWindowActions(source, next, prev);
      if (fixes.length === 0) return next;
      prev = next;
      next = fixes.reduce((acc, a) => rootReducer(env, acc, a), next);
    }
    throw new Error("does not settle");
  }

  it("needs no player: switching it on unlocks the window at Y 0 on the first preset, whose tiles the page then asks for", async () => {
    const source = await site();
    const s = run(source, state("overworld"), { type: "TOGGLE_CAVE_MODE" });
    expect(caveWindow(s)).toEqual({ caveY: 0, low: -48, high: -16 });
    const tile = await source.renderTile({ worldDir: "W", edition: "java", dimension: "overworld", tileX: 1, tileY: 2, zoom: 4, hideWater: false, caveY: 0, caveScanLow: -48, caveScanHigh: -16 });
    expect(tile?.path).toBe("S/tiles/m/4/1_2.png");
  });

  it("keeps a preset the user chose, and moves to the new dimension's first preset", async () => {
    const source = await site();
    let s = run(source, state("overworld"), { type: "TOGGLE_CAVE_MODE" });
    s = run(source, s, { type: "SET_CAVE_SCAN_RANGE", low: -64, high: -48 });
    expect(caveWindow(s)).toEqual({ caveY: 0, low: -64, high: -48 });
    s = run(source, s, { type: "SET_DIMENSION", dimension: "end" });
    expect(caveWindow(s)).toEqual({ caveY: 0, low: 0, high: 40 });
  });

  it("switched on again, starts from the first preset even when the window matches another", async () => {
    const source = await site();
    const s = state("overworld", { caveMode: false, yFilterLockedToPlayer: false, yFilterAnchorY: 0, yFilterLow: -64, yFilterHigh: -48, markerYFilterEnabled: true });
    expect(caveWindow(run(source, s, { type: "TOGGLE_CAVE_MODE" }))).toEqual({ caveY: 0, low: -48, high: -16 });
  });

  it("leaves the desktop's window alone", () => {
    const s = state("overworld", { caveMode: true }, 70);
    expect(caveWindowActions(desktop, s, state("overworld", {}, 70))).toEqual([]);
  });
});
