import { describe, expect, it, vi } from "vitest";

// The layer kinds build Leaflet layers; their rules are tested without a DOM.
vi.mock("leaflet", () => ({ default: { GridLayer: class {} } }));

import { ALL_CAPABILITIES, RequestIds, type DataSource, type SlotSet } from "../../data/source";
import type { LevelInfo } from "../../data/types";
import { manualLevelInfo } from "../../state/reducers";
import { defaultViewSettings, defaultWorldState, type PageState, type ViewSettings, type WorldState } from "../../state/types";
import type { Store } from "../../state/store";
import { OverlayWorkerPool } from "../overlay-pool";
import { TileWork } from "../tile-work";
import { BiomeLayer } from "./biomes";
import { CarverLayer } from "./carvers";
import { GridLinesLayer } from "./grids";
import type { LayerContext, TileLayerKind } from "./layer-kind";
import { LocalDifficultyLayer } from "./local-difficulty";
import { OreFeatureLayer } from "./ore-features";
import { OreVeinLayer } from "./ore-veins";
import { RegionOutlineLayer } from "./regions";
import { SlimeLayer } from "./slime";
import { SurfaceLayer } from "./surface";

const SLOT: SlotSet = { slot: 0, seed: 42n, dimensionId: 0, worldFlags: 0, mcVersion: 28 };

function context(slot: SlotSet | null): LayerContext {
  return {
    source: { capabilities: () => ALL_CAPABILITIES, listRegions: async () => [], regionList: async () => ({ regions: [], unreadable: null }) } as unknown as DataSource,
    store: { dispatch: () => {} } as unknown as Store,
    work: new TileWork(),
    requestIds: new RequestIds(),
    pool: new OverlayWorkerPool(() => ({}) as Worker),
    slotSet: () => slot,
    layer: () => null,
  };
}

interface Setup {
  /** A world folder is open (not a seed alone). */
  world?: boolean;
  data?: Partial<LevelInfo>;
  w?: Partial<WorldState>;
  v?: Partial<ViewSettings>;
}

function state({ world = false, data = {}, w = {}, v = {} }: Setup = {}): PageState {
  const seedData = { ...manualLevelInfo("42", "default"), ...data };
  const opened: Partial<WorldState> = world ? { levelDatPath: "/saves/W/level.dat", worldDir: "/saves/W" } : {};
  return {
    world: { ...defaultWorldState(), seedData, selectedVersion: "MC_1_21_4", ...opened, ...w },
    view: { ...defaultViewSettings(), ...v },
    hints: { actionCount: 0, seen: [] },
  };
}

type Kind = new (ctx: LayerContext) => TileLayerKind;

describe("tile layer kinds", () => {
  // Each row: the kind, the state, whether a generator slot exists, and whether its layer is on.
  const cases: [string, Kind, Setup, boolean, boolean][] = [
    ["biomes on for a Java seed with a generator", BiomeLayer, {}, true, true],
    ["biomes off without a generator slot", BiomeLayer, {}, false, false],
    ["biomes off for Bedrock", BiomeLayer, { world: true, data: { edition: "bedrock" } }, true, false],
    ["biomes off when switched off", BiomeLayer, { v: { showBiomes: false } }, true, false],
    ["surface on for a world in the overworld", SurfaceLayer, { world: true }, true, true],
    ["surface on in the End", SurfaceLayer, { world: true, w: { dimension: "end" } }, true, true],
    ["surface off for a seed alone", SurfaceLayer, {}, true, false],
    ["surface off in the Nether without cave mode", SurfaceLayer, { world: true, w: { dimension: "nether" } }, true, false],
    ["surface on in the Nether in cave mode", SurfaceLayer, { world: true, w: { dimension: "nether" }, v: { caveMode: true } }, true, true],
    ["surface off without chunk data", SurfaceLayer, { world: true, v: { showChunkData: false } }, true, false],
    ["region outlines on below the chunk-data zoom", RegionOutlineLayer, { world: true }, true, true],
    ["region outlines off when the chunk-data zoom leaves no room below it", RegionOutlineLayer, { world: true, v: { chunkDataMinZoom: -2 } }, true, false],
    ["region outlines off for a seed alone", RegionOutlineLayer, {}, true, false],
    ["grids off with both grids off", GridLinesLayer, {}, true, false],
    ["grids on with the chunk grid", GridLinesLayer, { v: { showChunkGrid: true } }, true, true],
    ["slime chunks on in the overworld", SlimeLayer, { v: { showSlimeChunks: true } }, false, true],
    ["slime chunks off in the Nether", SlimeLayer, { w: { dimension: "nether" }, v: { showSlimeChunks: true } }, true, false],
    ["slime chunks off for Bedrock", SlimeLayer, { world: true, data: { edition: "bedrock" }, v: { showSlimeChunks: true } }, true, false],
    ["ore veins on from 1.18 with a generator", OreVeinLayer, { w: { selectedVersion: "MC_1_18" }, v: { showOreVeins: true } }, true, true],
    ["ore veins off before 1.18", OreVeinLayer, { w: { selectedVersion: "MC_1_16" }, v: { showOreVeins: true } }, true, false],
    ["ore veins off in the Nether", OreVeinLayer, { w: { dimension: "nether" }, v: { showOreVeins: true } }, true, false],
    ["ore veins off without a generator slot", OreVeinLayer, { v: { showOreVeins: true } }, false, false],
    ["ore deposits on in the Nether with ancient debris", OreFeatureLayer, { w: { dimension: "nether" }, v: { showOreFeatures: true } }, true, true],
    [
      "ore deposits off in the Nether when only overworld ores are chosen",
      OreFeatureLayer,
      { w: { dimension: "nether" }, v: { showOreFeatures: true, oreFeatureTypes: ["diamond", "gold"] } },
      true,
      false,
    ],
    ["ore deposits off in the End", OreFeatureLayer, { w: { dimension: "end" }, v: { showOreFeatures: true } }, true, false],
    ["caves and ravines on in the Nether", CarverLayer, { w: { dimension: "nether" }, v: { showCarvers: true } }, true, true],
    ["caves and ravines off in the End", CarverLayer, { w: { dimension: "end" }, v: { showCarvers: true } }, true, false],
    ["local difficulty on for a world", LocalDifficultyLayer, { world: true, v: { showLocalDifficulty: true } }, false, true],
    ["local difficulty off for a seed alone", LocalDifficultyLayer, { v: { showLocalDifficulty: true } }, true, false],
  ];

  it.each(cases)("%s", (_name, Kind, setup, hasSlot, on) => {
    const kind = new Kind(context(hasSlot ? SLOT : null));
    const s = state(setup);
    kind.sync?.(s);
    expect(kind.key(s) !== null).toBe(on);
  });

  // Each row: the kind, a change of state, and whether the layer is rebuilt (its key changes).
  const rebuilds: [string, Kind, Setup, Setup, boolean][] = [
    ["surface tiles follow hidden water", SurfaceLayer, { world: true }, { world: true, v: { hideWater: true } }, true],
    ["surface tiles follow a world reload", SurfaceLayer, { world: true }, { world: true, w: { worldLoadCount: 1 } }, true],
    ["surface tiles keep their layer when only the opacity changes", SurfaceLayer, { world: true }, { world: true, v: { chunkOpacity: 0.5 } }, false],
    ["biomes follow the biome mode from 1.18", BiomeLayer, { w: { selectedVersion: "MC_1_18" } }, { w: { selectedVersion: "MC_1_18" }, v: { biomeMode: "underground" } }, true],
    ["biomes ignore the biome mode before 1.18", BiomeLayer, { w: { selectedVersion: "MC_1_16" } }, { w: { selectedVersion: "MC_1_16" }, v: { biomeMode: "underground" } }, false],
    [
      "ore deposits follow the cave window",
      OreFeatureLayer,
      { data: { playerY: 70 }, v: { showOreFeatures: true, caveMode: true } },
      { data: { playerY: 70 }, v: { showOreFeatures: true, caveMode: true, yFilterLow: -20 } },
      true,
    ],
  ];

  it.each(rebuilds)("%s", (_name, Kind, before, after, rebuilt) => {
    const kind = new Kind(context(SLOT));
    const a = state(before);
    const b = state(after);
    expect(kind.key(a)).not.toBeNull();
    expect(kind.key(a) !== kind.key(b)).toBe(rebuilt);
  });
});

describe("caches of the layer kinds", () => {
  const tile = { pixels: new Uint8ClampedArray(4), mtime: 0 };

  // Each row: the kind with its cache, a change of state, and whether the cache is emptied.
  const cases: [string, (ctx: LayerContext) => TileLayerKind & { cache: { set(k: string, v: typeof tile): void; size: number } }, Setup, boolean][] = [
    ["ore veins empty on the copper switch", (c) => new OreVeinLayer(c), { v: { showCopperVeins: false } }, true],
    ["ore veins empty on the overlay counter", (c) => new OreVeinLayer(c), { v: { overlayCacheVersion: 1 } }, true],
    ["ore veins keep their tiles across a world type change", (c) => new OreVeinLayer(c), { w: { worldType: "amplified" } }, false],
    ["carvers empty on a world type change", (c) => new CarverLayer(c), { w: { worldType: "amplified" } }, true],
    ["carvers keep their tiles on the copper switch", (c) => new CarverLayer(c), { v: { showCopperVeins: false } }, false],
    ["ore deposits empty when the chosen ores change", (c) => new OreFeatureLayer(c), { v: { oreFeatureTypes: ["diamond"] } }, true],
    ["ore deposits keep their tiles when cave mode narrows them to the Y window", (c) => new OreFeatureLayer(c), { data: { playerY: 70 }, v: { caveMode: true } }, false],
    ["biome tiles empty on the tile-cache counter", (c) => new BiomeLayer(c), { v: { tileCacheVersion: 1 } }, true],
    ["biome tiles empty on a version change", (c) => new BiomeLayer(c), { w: { selectedVersion: "MC_1_19" } }, true],
    ["biome tiles keep across a dimension change", (c) => new BiomeLayer(c), { w: { dimension: "nether" } }, false],
  ];

  it.each(cases)("%s", (_name, make, change, emptied) => {
    const kind = make(context(SLOT));
    kind.sync!(state());
    kind.cache.set("k", tile);
    kind.sync!(state(change));
    expect(kind.cache.size).toBe(emptied ? 0 : 1);
  });

  it("biome tiles lose their limit with the unlimited cache, underground tiles keep it", () => {
    const kind = new BiomeLayer(context(SLOT));
    kind.sync(state({ w: { unlimitedCache: true } }));
    expect(kind.cache.limit).toBeNull();
    expect(kind.undergroundCache.limit).toBe(1600);
  });
});
