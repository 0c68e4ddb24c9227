import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The layer runs without a DOM: the mocked grid layer only keeps its options,
// and tiles are created by calling createTile as the map would.
vi.mock("leaflet", () => ({
  default: {
    GridLayer: class {
      constructor(readonly options: unknown) {}
      on() {}
      onRemove() {
        return this;
      }
    },
  },
}));

import { JobQueue } from "../lib/job-queue";
import { TileCache } from "../lib/tile-cache";
import type { TileCoords } from "../lib/tiles";
import { GridTileLayer, type CachedTile, type GridTileSpec, type TileResult } from "./grid-layer";
import { TileStats } from "./tile-work";

const EDGE = 4;

/**
 * A canvas whose 2D context keeps its pixels and records what it shows after
 * every change ("blank" when no pixel is opaque): a tile that goes blank on
 * the way to its new picture shows "blank" in between.
 */
class FakeCanvas {
  width = 0;
  height = 0;
  className = "";
  pixels = new Uint8ClampedArray(EDGE * EDGE * 4);
  readonly shown: string[] = [];
  private readonly ctx = {
    imageSmoothingEnabled: true,
    putImageData: (img: { data: Uint8ClampedArray }) => this.set(img.data),
    clearRect: () => this.set(new Uint8ClampedArray(EDGE * EDGE * 4)),
    drawImage: (from: { pixels: Uint8ClampedArray }) => this.set(from.pixels),
    getImageData: () => ({ data: this.pixels }),
  };
  getContext() {
    return this.ctx;
  }
  private set(data: Uint8ClampedArray) {
    this.pixels = new Uint8ClampedArray(data);
    this.shown.push(picture(this.pixels));
  }
}

/** What a canvas shows: "blank", or the colour (red value) of its first pixel. */
function picture(p: Uint8ClampedArray): string {
  return p.some((v, i) => i % 4 === 3 && v !== 0) ? `colour ${p[0]}` : "blank";
}

/** A tile of one colour. */
function solid(red: number): Uint8ClampedArray {
  const p = new Uint8ClampedArray(EDGE * EDGE * 4);
  for (let i = 0; i < p.length; i += 4) {
    p[i] = red;
    p[i + 3] = 255;
  }
  return p;
}

/** Images whose load fails or succeeds by their address ("bad" in it fails). */
class FakeImage {
  /** Every image that loads is of colour 3. */
  readonly pixels = solid(3);
  crossOrigin = "";
  decoding = "";
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  set src(url: string) {
    setTimeout(() => (url.includes("bad") ? this.onerror?.() : this.onload?.()), 0);
  }
}

beforeEach(() => {
  vi.stubGlobal("document", { createElement: () => new FakeCanvas() });
  vi.stubGlobal("Image", FakeImage);
  vi.stubGlobal(
    "ImageData",
    class {
      constructor(readonly data: Uint8ClampedArray) {}
    },
  );
});
afterEach(() => vi.unstubAllGlobals());

const flush = async () => {
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
};

/** A layer with a native zoom of 4 whose fetches the test answers by hand. */
function layer(extra: Partial<GridTileSpec> = {}, inherited?: Map<string, HTMLCanvasElement>) {
  const calls: { c: TileCoords; answer: (r: TileResult) => void; fail: (e: unknown) => void }[] = [];
  const spec: GridTileSpec = {
    name: "test",
    edge: EDGE,
    stats: new TileStats(),
    queue: new JobQueue("test/grid", 4),
    cache: new TileCache<CachedTile>(100),
    nativeZoom: 4,
    key: (c) => `${c.x}:${c.y}:${c.z}`,
    fetch: (c) => new Promise<TileResult>((answer, fail) => calls.push({ c, answer, fail })),
    ...extra,
  };
  const l = new GridTileLayer(spec, {}, inherited);
  const tile = (c: TileCoords) => (l as unknown as { createTile(c: TileCoords, done: () => void): FakeCanvas }).createTile(c, () => {});
  return { l, spec, calls, tile };
}

// A native tile and a tile enlarged from its zoom-4 ancestor.
const TILES: [string, TileCoords][] = [
  ["a tile at the native zoom", { x: 1, y: 2, z: 4 }],
  ["an enlarged tile", { x: 4, y: 9, z: 6 }],
];

describe("a tile drawn again keeps its picture until the new one is there", () => {
  // What the refresh's fetch does, and what the tile shows after it.
  const cases: [string, (f: { answer: (r: TileResult) => void; fail: (e: unknown) => void }, l: GridTileLayer) => void, string][] = [
    ["new pixels", (f) => f.answer({ pixels: solid(2) }), "colour 2"],
    ["an image that loads", (f) => f.answer({ url: "tile.png?v=2" }), "colour 3"],
    ["nothing: the program says the tile has no chunk", (f) => f.answer(null), "blank"],
    ["a render error", (f) => f.fail("changed while it was read"), "colour 1"],
    ["an image that does not load", (f) => f.answer({ url: "bad.png" }), "colour 1"],
    ["a fetch cancelled with the layer's queue", (_f, l) => l.spec.queue!.cancelAll(), "colour 1"],
  ];
  for (const [tileName, c] of TILES) {
    for (const [name, act, after] of cases) {
      it(`${tileName}, answered with ${name}`, async () => {
        const { l, calls, tile } = layer();
        const canvas = tile(c);
        await flush();
        calls[0].answer({ pixels: solid(1) });
        await flush();
        expect(canvas.shown).toEqual(["colour 1"]);
        l.spec.cache!.clear();
        l.refresh();
        await flush();
        expect(calls).toHaveLength(2);
        act(calls[1], l);
        await flush();
        // One step from the old picture to the new one, or none at all.
        expect(canvas.shown.slice(1)).toEqual(after === "colour 1" ? [] : [after]);
      });
    }
  }
});

describe("the rules that decide a tile without a fetch, on a tile drawn again", () => {
  // skip: the layer knows the tile is empty; hold: it cannot tell yet.
  const cases: [string, "skip" | "hold", string[]][] = [
    ["the skip rule now holds (the dimension has no regions)", "skip", ["blank"]],
    ["the layer cannot tell yet (its region list is asked again)", "hold", []],
  ];
  for (const [name, rule, after] of cases) {
    it(name, async () => {
      let on = false;
      const { l, calls, tile } = layer({ [rule]: () => on });
      const canvas = tile({ x: 0, y: 0, z: 4 });
      await flush();
      calls[0].answer({ pixels: solid(1) });
      await flush();
      on = true;
      l.spec.cache!.clear();
      l.refresh();
      await flush();
      expect(calls).toHaveLength(1);
      expect(canvas.shown.slice(1)).toEqual(after);
    });
  }
});

describe("a layer built in place of another", () => {
  it("shows the other's pictures until its own are drawn, and keeps them when its fetch fails", async () => {
    const old = layer();
    const a = old.tile({ x: 0, y: 0, z: 4 });
    const b = old.tile({ x: 1, y: 0, z: 4 });
    await flush();
    old.calls[0].answer({ pixels: solid(1) });
    old.calls[1].answer({ pixels: solid(1) });
    await flush();
    expect([a.shown, b.shown]).toEqual([["colour 1"], ["colour 1"]]);
    old.l.onRemove({} as never);

    const next = layer({}, old.l.takePictures());
    const na = next.tile({ x: 0, y: 0, z: 4 });
    const nb = next.tile({ x: 1, y: 0, z: 4 });
    const nc = next.tile({ x: 2, y: 0, z: 4 });
    expect([na.shown, nb.shown, nc.shown]).toEqual([["colour 1"], ["colour 1"], []]);
    await flush();
    next.calls[0].answer({ pixels: solid(2) });
    next.calls[1].fail("changed while it was read");
    next.calls[2].answer(null);
    await flush();
    expect([na.shown, nb.shown, nc.shown]).toEqual([["colour 1", "colour 2"], ["colour 1"], []]);
    // The pictures pass once: a third layer gets none.
    expect(old.l.takePictures().size).toBe(0);
  });
});
