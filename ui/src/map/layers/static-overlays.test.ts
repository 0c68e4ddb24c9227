import { describe, expect, it, vi } from "vitest";

// Layers are built without a DOM: the mocked grid layer keeps its options.
vi.mock("leaflet", () => ({
  default: {
    GridLayer: class {
      constructor(readonly options: unknown) {}
      on() {}
    },
  },
}));

import { ALL_CAPABILITIES, RequestIds, type DataSource, type SlotSet } from "../../data/source";
import { createStaticSiteDataSource, type FetchLike } from "../../data/static-source";
import { manualLevelInfo } from "../../state/reducers";
import type { Store } from "../../state/store";
import { defaultViewSettings, defaultWorldState, type PageState, type ViewSettings, type WorldState } from "../../state/types";
import type { GridTileLayer } from "../grid-layer";
import { OverlayWorkerPool } from "../overlay-pool";
import { TileWork } from "../tile-work";
import { CarverLayer } from "./carvers";
import type { LayerContext, TileLayerKind } from "./layer-kind";
import { LocalDifficultyLayer } from "./local-difficulty";
import { OreFeatureLayer } from "./ore-features";
import { OreVeinLayer } from "./ore-veins";
import { staticOverlayLayers, type StaticOverlayLayer } from "./static-overlays";

const GENERATED = "2024-02-29T23:05:09Z";
const STAMP = Date.UTC(2024, 1, 29, 23, 5, 9);
const SLOT: SlotSet = { slot: 0, seed: 42n, dimensionId: 0, worldFlags: 0, mcVersion: 22 };

const overlay = (name: string, tileSize?: number) => ({ path: `S/tiles/overworld/${name}`, minZoom: 4, maxZoom: 4, ...(tileSize ? { tileSize } : {}) });

/** An exported site whose overworld holds the three overlays (ore veins with 512-pixel tiles) and whose Nether holds none. */
async function staticSource(): Promise<DataSource> {
  const manifest = {
    generatedAt: GENERATED,
    generator: { appVersion: "2.5.0" },
    world: { seed: "42", levelName: "Isle", dataVersion: 2865, edition: "java" },
    dimensions: [
      {
        dimension: "overworld",
        // The tiles the tests ask for lie in these regions.
        regions: [
          [0, 0],
          [-1, 2],
        ],
        caveRangePresets: [],
        tiles: { chunk: overlay("chunk"), oreVeins: overlay("ore-veins", 512), carvers: overlay("carvers"), localDifficulty: overlay("local-difficulty") },
        data: {},
      },
      { dimension: "nether", regions: [], caveRangePresets: [], tiles: { chunk: overlay("chunk") }, data: {} },
    ],
  };
  const fetchFn: FetchLike = async (path) => ({ ok: path === "manifest.json", status: path === "manifest.json" ? 200 : 404, json: async () => manifest });
  const source = createStaticSiteDataSource(fetchFn);
  await source.manifest();
  return source;
}

const desktopSource = { capabilities: () => ALL_CAPABILITIES } as unknown as DataSource;

function context(source: DataSource): LayerContext {
  return {
    source,
    store: {} as Store,
    work: new TileWork(),
    requestIds: new RequestIds(),
    pool: new OverlayWorkerPool(() => ({}) as Worker),
    slotSet: () => SLOT,
    layer: () => null,
  };
}

function state(v: Partial<ViewSettings> = {}, w: Partial<WorldState> = {}): PageState {
  return {
    world: {
      ...defaultWorldState(),
      levelDatPath: "Isle/level.dat",
      worldDir: "Isle",
      seedData: manualLevelInfo("42", "default"),
      selectedVersion: "MC_1_18",
      ...w,
    },
    view: { ...defaultViewSettings(), ...v },
    hints: { actionCount: 0, seen: [] },
  };
}

function twin(ctx: LayerContext, name: string): StaticOverlayLayer {
  return staticOverlayLayers(ctx).find((l) => l.name === name)!;
}

describe("static twins of the overlays", () => {
  // Each row: the twin, the view, the dimension, and whether its layer is on.
  const cases: [string, string, Partial<ViewSettings>, string, boolean][] = [
    ["ore veins with both kinds shown", "oreVeinsStatic", { showOreVeins: true }, "overworld", true],
    ["ore veins with iron alone shown", "oreVeinsStatic", { showOreVeins: true, showCopperVeins: false }, "overworld", true],
    ["ore veins off with neither kind shown", "oreVeinsStatic", { showOreVeins: true, showCopperVeins: false, showIronVeins: false }, "overworld", false],
    ["ore veins off while switched off", "oreVeinsStatic", { showOreVeins: false }, "overworld", false],
    ["ore veins off in a dimension the export has none for", "oreVeinsStatic", { showOreVeins: true }, "nether", false],
    ["caves and ravines", "carversStatic", { showCarvers: true }, "overworld", true],
    ["caves and ravines off in a dimension the export has none for", "carversStatic", { showCarvers: true }, "nether", false],
    ["local difficulty", "localDifficultyStatic", { showLocalDifficulty: true }, "overworld", true],
    ["local difficulty off while switched off", "localDifficultyStatic", {}, "overworld", false],
  ];

  it.each(cases)("%s", async (_name, name, v, dimension, on) => {
    const layer = twin(context(await staticSource()), name);
    expect(layer.key(state(v, { dimension })) !== null).toBe(on);
  });

  it("stay off in the desktop build", () => {
    const s = state({ showOreVeins: true, showCarvers: true, showLocalDifficulty: true });
    for (const layer of staticOverlayLayers(context(desktopSource))) expect(layer.key(s)).toBeNull();
  });

  it("read the exported tiles at the layer's edge, native at zoom 4, under static keys", async () => {
    const ctx = context(await staticSource());
    const s = state({ showOreVeins: true, showLocalDifficulty: true });
    const veins = twin(ctx, "oreVeinsStatic").build(s) as GridTileLayer;
    expect(veins.spec.edge).toBe(512);
    expect(veins.spec.nativeZoom).toBe(4);
    expect(veins.spec.queue).toBe(ctx.work.oreVeinStatic);
    expect(veins.spec.key!({ x: -1, y: 2, z: 4 })).toBe("static:overworld:-1:2:4");
    expect(await veins.spec.fetch!({ x: -1, y: 2, z: 4 }, {} as never)).toEqual({ url: `S/tiles/overworld/ore-veins/4/-1_2.png?v=${STAMP}`, mtime: STAMP });
    // Below the export's zooms nothing is asked for.
    expect(veins.spec.skip!({ x: 0, y: 0, z: 3 })).toBe(true);
    expect(veins.spec.skip!({ x: 0, y: 0, z: 6 })).toBe(false);

    const difficulty = twin(ctx, "localDifficultyStatic").build(s) as GridTileLayer;
    expect(difficulty.spec.edge).toBe(256);
    expect(difficulty.spec.queue).toBe(ctx.work.localDifficultyStatic);
  });

  it("empty their cache on the overlay counter only", async () => {
    const layer = twin(context(await staticSource()), "carversStatic");
    const tile = { pixels: new Uint8ClampedArray(4), mtime: 0 };
    layer.sync!(state());
    layer.cache.set("static:overworld:0:0:4", tile);
    layer.sync!(state({ showCarvers: true }, { dimension: "nether" }));
    expect(layer.cache.size).toBe(1);
    layer.sync!(state({ overlayCacheVersion: 1 }));
    expect(layer.cache.size).toBe(0);
  });
});

describe("the live overlays in an exported site", () => {
  type Kind = new (ctx: LayerContext) => TileLayerKind;
  const cases: [string, Kind, Partial<ViewSettings>][] = [
    ["ore veins", OreVeinLayer, { showOreVeins: true }],
    ["ore deposits", OreFeatureLayer, { showOreFeatures: true }],
    ["caves and ravines", CarverLayer, { showCarvers: true }],
    ["local difficulty", LocalDifficultyLayer, { showLocalDifficulty: true }],
  ];

  it.each(cases)("%s never build a layer there, though they would on the desktop", async (_name, Kind, v) => {
    const s = state(v);
    expect(new Kind(context(desktopSource)).key(s)).not.toBeNull();
    expect(new Kind(context(await staticSource())).key(s)).toBeNull();
  });
});
