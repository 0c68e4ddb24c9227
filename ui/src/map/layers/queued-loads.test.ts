import { describe, expect, it, vi } from "vitest";

// Marker loads and structure scans go through the page's unlimited job
// queues; the layers are driven here with a stand-in map and no DOM.
vi.mock("leaflet", () => {
  const group = () => ({ addTo: () => {}, clearLayers: () => {}, removeLayer: () => {}, addLayer: () => {} });
  return { default: { layerGroup: group } };
});

import type { RegionMarkers } from "../../data/markers";
import type { DataSource, SlotSet } from "../../data/source";
import type { StructureHit } from "../../data/structures";
import { manualLevelInfo } from "../../state/reducers";
import type { Store } from "../../state/store";
import { defaultViewSettings, defaultWorldState, type PageState } from "../../state/types";
import { TileWork } from "../tile-work";
import { MarkerLayer, REGION_RELOAD_MS } from "./markers";
import { StructureLayer } from "./structures";

function fakeMap() {
  return {
    createPane: () => ({ style: {} }),
    on: () => {},
    removeLayer: () => {},
    getZoom: () => 4,
    getBounds: () => ({ getWest: () => 0, getEast: () => 10, getNorth: () => 0, getSouth: () => -10 }),
  };
}

function state(over: Partial<PageState["view"]> = {}): PageState {
  return {
    world: {
      ...defaultWorldState(),
      seedData: manualLevelInfo("42", "default"),
      selectedVersion: "MC_1_21_4",
      levelDatPath: "/saves/W/level.dat",
      worldDir: "/saves/W",
      enabledStructures: ["village"],
    },
    view: { ...defaultViewSettings(), showMarkers: true, ...over },
    hints: { actionCount: 0, seen: [] },
  };
}

const storeOf = (s: PageState) => ({ getState: () => s, dispatch: () => {}, subscribe: () => () => {} }) as unknown as Store;

/** A call whose answers the test hands out. */
function deferred<T>() {
  const calls: ((v: T) => void)[] = [];
  const fn = vi.fn(() => new Promise<T>((resolve) => calls.push(resolve)));
  return { calls, fn };
}

const flush = () => new Promise((r) => setTimeout(r, 0));
const EMPTY: RegionMarkers = { blockEntities: [], entities: [], poi: [] };

describe("the page's unlimited job queues", () => {
  it("lists structure, blockentity and entity without a limit, and pauses them with the tile queues", () => {
    const work = new TileWork();
    const names = work.all().map((q) => q.snapshot());
    for (const name of ["structure", "blockentity", "entity"]) {
      expect(names.find((n) => n.name === name)).toMatchObject({ limit: Infinity, paused: false });
    }
    work.setPaused(true);
    expect([work.structure, work.blockEntity, work.entity].every((q) => q.snapshot().paused)).toBe(true);
  });

  it("loads markers through the blockentity and entity queues: held while the page is hidden, one shared call, a newer load replaces the older", async () => {
    const work = new TileWork();
    const markers = deferred<RegionMarkers>();
    const source = { getRegionMarkers: markers.fn, getPoi: async () => [] } as unknown as DataSource;
    const layer = new MarkerLayer(fakeMap() as never, { source, store: storeOf(state()), queues: { blockEntity: work.blockEntity, entity: work.entity } });

    work.setPaused(true);
    layer.sync(state(), null);
    expect(markers.fn).not.toHaveBeenCalled();
    expect([work.blockEntity.pendingCount, work.entity.pendingCount]).toEqual([1, 1]);

    work.setPaused(false);
    expect(markers.fn).toHaveBeenCalledTimes(1);
    expect([work.blockEntity.activeCount, work.entity.activeCount]).toEqual([1, 1]);
    markers.calls[0](EMPTY);
    await flush();
    expect(work.blockEntity.snapshot()).toMatchObject({ active: 0, started: 1, completed: 1 });
    expect(layer.stats()?.blocks.loads).toBe(1);

    // A load still running when markers go off is cancelled, not counted.
    layer.sync(state({ markerMinZoom: 2 }), null);
    layer.sync(state({ showMarkers: false }), null);
    expect(work.entity.snapshot()).toMatchObject({ active: 0, pending: 0, cancelled: 1 });
  });

  it("loads markers again shortly after a change of the shown dimension's regions, or of a Bedrock world (no regions named)", async () => {
    const cases: [string, { dimension: string; regions: [number, number][] }, number][] = [
      ["a region of this dimension", { dimension: "overworld", regions: [[0, 0]] }, 2],
      ["a Bedrock world", { dimension: "*", regions: [] }, 2],
      ["another dimension", { dimension: "nether", regions: [[0, 0]] }, 1],
    ];
    for (const [name, change, calls] of cases) {
      vi.useFakeTimers();
      // The layer's timers are the window's.
      vi.stubGlobal("window", globalThis);
      try {
        const work = new TileWork();
        const fn = vi.fn(async () => EMPTY);
        const source = { getRegionMarkers: fn, getPoi: async () => [] } as unknown as DataSource;
        const layer = new MarkerLayer(fakeMap() as never, { source, store: storeOf(state()), queues: { blockEntity: work.blockEntity, entity: work.entity } });
        layer.sync(state(), null);
        layer.sync(state(), change);
        await vi.advanceTimersByTimeAsync(REGION_RELOAD_MS + 1);
        expect(fn, name).toHaveBeenCalledTimes(calls);
      } finally {
        vi.useRealTimers();
        vi.unstubAllGlobals();
      }
    }
  });

  it("scans structures through the structure queue and holds a scan while the page is hidden", async () => {
    const work = new TileWork();
    const scans = deferred<StructureHit[]>();
    const source = { findAllStructures: scans.fn } as unknown as DataSource;
    const slot: SlotSet = { slot: 0, seed: 42n, dimensionId: 0, worldFlags: 0, mcVersion: 28 };
    const s = state();
    const layer = new StructureLayer(fakeMap() as never, { source, store: storeOf(s), storage: { get: () => null, set: () => {} } as never, slotSet: () => slot, queue: work.structure });

    work.setPaused(true);
    layer.sync(s);
    expect(scans.fn).not.toHaveBeenCalled();
    expect(work.structure.pendingCount).toBe(1);
    work.setPaused(false);
    expect(scans.fn).toHaveBeenCalledTimes(1);
    expect(work.structure.activeCount).toBe(1);
    scans.calls[0]([]);
    await flush();
    expect(work.structure.snapshot()).toMatchObject({ active: 0, pending: 0, completed: 1 });
  });
});
