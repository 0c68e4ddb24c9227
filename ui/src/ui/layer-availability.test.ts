import { describe, expect, it } from "vitest";
import type { DataSource } from "../data/source";
import { createStaticSiteDataSource, type FetchLike } from "../data/static-source";
import { manualLevelInfo, rootReducer } from "../state/reducers";
import { memoryStore } from "../state/storage";
import { defaultViewSettings, defaultWorldState, type PageState, type ViewSettings } from "../state/types";
import { CAVE_NEEDS_PLAYER, settingsBeyondExport, unavailableReason, type LayerControl } from "./layer-availability";

const layer = (name: string) => ({ path: `S/tiles/${name}`, minZoom: 0, maxZoom: 8 });

/** An export whose overworld holds cave tiles, hidden-water tiles and carvers; its Nether only plain chunk tiles. */
async function site(): Promise<DataSource> {
  const manifest = {
    generatedAt: "2024-01-01T00:00:00Z",
    world: { seed: "1", levelName: "W" },
    dimensions: [
      {
        dimension: "overworld",
        regions: [],
        caveRangePresets: [{ id: "mid", label: "Mid", low: -48, high: -16 }],
        tiles: { chunk: layer("c"), chunkHideWater: layer("h"), cave: { mid: layer("m") }, carvers: layer("k") },
        data: {},
      },
      { dimension: "nether", regions: [], caveRangePresets: [], tiles: { chunk: layer("n") }, data: {} },
    ],
  };
  const fetchFn: FetchLike = async () => ({ ok: true, status: 200, json: async () => manifest });
  const source = createStaticSiteDataSource(fetchFn);
  await source.manifest();
  return source;
}

const desktop = { kind: "desktop" } as unknown as DataSource;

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
    ["hideWater", "nether", false],
    ["carvers", "nether", false],
  ])("%s in the %s usable: %s", async (control, dimension, usable) => {
    expect(unavailableReason(await site(), state(dimension), control)).toBe(usable ? null : "Not available in this export");
  });

  it("on the desktop only cave mode can be unavailable, for want of a player position", () => {
    for (const c of ["underground", "hideWater", "oreVeins", "oreFeatures", "carvers", "localDifficulty"] as LayerControl[]) {
      expect(unavailableReason(desktop, state("overworld"), c)).toBeNull();
    }
    expect(unavailableReason(desktop, state("overworld"), "cave")).toBe(CAVE_NEEDS_PLAYER);
    expect(unavailableReason(desktop, state("overworld", {}, 64), "cave")).toBeNull();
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
