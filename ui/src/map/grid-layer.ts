// The generic canvas tile layer: every tile the map asks for is drawn into a
// pixelated canvas, from the layer's cache, enlarged from an ancestor at the
// layer's native zoom, fetched through the layer's priority queue, or painted.
//
// A tile drawn again (its sources changed, or the layer was rebuilt and took
// over the pictures of the layer it replaces) keeps its picture until the new
// one is decoded, and then changes in one step: it is emptied only when the
// answer says it is empty (the fetch answered nothing, or the skip rule holds),
// never because a fetch failed, was cancelled or its image could not be loaded.

import L from "leaflet";
import type { Job, JobQueue } from "../lib/job-queue";
import { TileRequests } from "../lib/tile-requests";
import type { TileCache } from "../lib/tile-cache";
import { enlargeSlice, parentSlice, tilePriority, type TileCoords } from "../lib/tiles";
import { recordDecode, recordInvoke, type LayerStats, type TileStats } from "./tile-work";

export interface CachedTile {
  pixels: Uint8ClampedArray;
  /** Source time of the tile (surface tiles), 0 when unknown. */
  mtime: number;
}

/**
 * What a fetch answers: nothing (the tile is empty), an image URL, or pixels.
 * A fetch that fails throws (or rejects): the tile then keeps what it shows.
 */
export type TileResult = null | { url: string; mtime?: number } | { pixels: Uint8ClampedArray; mtime?: number };

export interface GridTileSpec {
  /** The layer's name in the statistics. */
  name: string;
  edge: number;
  /** The page's tile statistics, which this layer adds its timings to. */
  stats: TileStats;
  queue?: JobQueue;
  cache?: TileCache<CachedTile> | null;
  /** Tiles above this zoom are cut from their ancestor at this zoom and enlarged. */
  nativeZoom?: number;
  skip?(c: TileCoords): boolean;
  /**
   * The layer cannot tell yet what the tile shows (it waits for an answer that
   * decides it and then refreshes its tiles): the tile keeps what it shows.
   */
  hold?(c: TileCoords): boolean;
  key?(c: TileCoords): string;
  fetch?(c: TileCoords, job: Job): Promise<TileResult>;
  /** Painted layers draw straight into the tile's canvas. */
  paint?(c: TileCoords, ctx: CanvasRenderingContext2D, edge: number): void | Promise<void>;
  /** Called when a tile is served from the cache (freshness checks). */
  servedFromCache?(c: TileCoords, entry: CachedTile): void;
  /** Decode failures and empty answers are counted by the caller's statistics. */
  onError?(c: TileCoords, err: unknown): void;
}

const tileKey = (c: TileCoords) => `${c.x}:${c.y}:${c.z}`;

/** The answer a tile waits for: its pixels, or null when it is empty. A wait that got no answer settles null. */
interface Answer {
  tile: CachedTile | null;
}

/** Loads an image URL and returns its pixels at edge × edge; null when it cannot be loaded. */
export function decodeImage(url: string, edge: number): Promise<Uint8ClampedArray | null> {
  return new Promise((resolve) => {
    const img = new Image();
    img.crossOrigin = "anonymous";
    img.decoding = "async";
    img.onload = () => {
      try {
        const c = document.createElement("canvas");
        c.width = edge;
        c.height = edge;
        const ctx = c.getContext("2d", { willReadFrequently: true })!;
        ctx.imageSmoothingEnabled = false;
        ctx.drawImage(img, 0, 0, edge, edge);
        resolve(ctx.getImageData(0, 0, edge, edge).data);
      } catch {
        resolve(null);
      }
    };
    img.onerror = () => resolve(null);
    img.src = url;
  });
}

async function resultPixels(r: TileResult, edge: number, all: TileStats, stats: LayerStats): Promise<CachedTile | null> {
  if (!r) return null;
  if ("pixels" in r) return { pixels: r.pixels, mtime: r.mtime ?? 0 };
  all.decodesInFlight++;
  const start = performance.now();
  try {
    const pixels = await decodeImage(r.url, edge);
    return pixels ? { pixels, mtime: r.mtime ?? 0 } : null;
  } finally {
    all.decodesInFlight--;
    recordDecode(stats, performance.now() - start);
  }
}

export class GridTileLayer extends L.GridLayer {
  readonly spec: GridTileSpec;
  private readonly canvases = new Map<string, { canvas: HTMLCanvasElement; coords: TileCoords }>();
  /** What each tile waits for; every wait settles, so every tile is handed back to the map. */
  private readonly requests: TileRequests<Answer> | null;
  /** Raised by every rebuild of a tile; answers for an older generation are dropped. */
  private readonly generation = new Map<string, number>();
  /** The pictures of the layer this one replaces, each shown until its tile here is drawn. */
  private readonly inherited: Map<string, HTMLCanvasElement>;
  /** The canvases the map showed when this layer was removed, for the layer that replaces it. */
  private removed = new Map<string, HTMLCanvasElement>();

  /** `inherited`: what `takePictures` of the layer this one replaces answered. */
  constructor(spec: GridTileSpec, options: L.GridLayerOptions, inherited?: Map<string, HTMLCanvasElement>) {
    super({ tileSize: spec.edge, updateWhenZooming: false, keepBuffer: 1, ...options });
    this.spec = spec;
    this.inherited = inherited ?? new Map();
    this.requests = spec.queue ? new TileRequests<Answer>(spec.queue, (err) => console.warn(`Tile layer ${spec.name}: fetch failed:`, err)) : null;
    this.on("tileunload", (ev: L.TileEvent) => {
      const c = (ev as unknown as { coords: L.Coords }).coords;
      this.dropTile(tileKey(c));
    });
  }

  override onRemove(map: L.Map): this {
    this.requests?.cancelAll();
    this.spec.queue?.cancelAll();
    this.removed = new Map([...this.canvases].map(([k, t]) => [k, t.canvas]));
    this.canvases.clear();
    this.inherited.clear();
    return super.onRemove(map);
  }

  /**
   * The pictures this layer showed when it was removed, keyed by tile, handed
   * over once to the layer built in its place (same tile edge); it keeps none.
   */
  takePictures(): Map<string, HTMLCanvasElement> {
    const pictures = this.removed;
    this.removed = new Map();
    return pictures;
  }

  protected override createTile(coords: L.Coords, done: L.DoneCallback): HTMLElement {
    const canvas = document.createElement("canvas");
    canvas.width = this.spec.edge;
    canvas.height = this.spec.edge;
    canvas.className = "qm-tile";
    const c: TileCoords = { x: coords.x, y: coords.y, z: coords.z };
    const k = tileKey(c);
    this.canvases.set(k, { canvas, coords: c });
    // The replaced layer's picture stays until this layer's own is drawn.
    const before = this.inherited.get(k);
    this.inherited.delete(k);
    if (before) canvas.getContext("2d")!.drawImage(before, 0, 0);
    void this.fill(c, canvas, before !== undefined).then(
      () => done(undefined, canvas),
      (err) => {
        this.spec.onError?.(c, err);
        done(undefined, canvas);
      },
    );
    return canvas;
  }

  /** The coordinates of every tile on the map now. */
  visibleTiles(): TileCoords[] {
    return [...this.canvases.values()].map((t) => t.coords);
  }

  /**
   * Draws the matching visible tiles again (cache entries are the caller's to
   * drop first). Their fetches start anew: a fetch already under way, also an
   * ancestor's shared by tiles cut from it, may have read what was there before.
   */
  refresh(match: (c: TileCoords) => boolean = () => true): void {
    const since = this.requests?.stamp() ?? -1;
    for (const { canvas, coords } of [...this.canvases.values()]) {
      if (!match(coords)) continue;
      const k = tileKey(coords);
      this.cancelJob(k);
      void this.fill(coords, canvas, true, since).catch((err) => this.spec.onError?.(coords, err));
    }
  }

  private currentCanvas(k: string): HTMLCanvasElement | null {
    return this.canvases.get(k)?.canvas ?? null;
  }

  private draw(k: string, pixels: Uint8ClampedArray): void {
    const canvas = this.currentCanvas(k);
    if (!canvas) return;
    const ctx = canvas.getContext("2d")!;
    ctx.putImageData(new ImageData(new Uint8ClampedArray(pixels), this.spec.edge, this.spec.edge), 0, 0);
  }

  private priority(c: TileCoords): number {
    const map = this._map;
    if (!map) return 0;
    const centre = map.project(map.getCenter(), c.z);
    return tilePriority(c, this.spec.edge, centre.x, centre.y);
  }

  private cacheKey(c: TileCoords): string | null {
    return this.spec.key ? this.spec.key(c) : null;
  }

  private async fill(c: TileCoords, canvas: HTMLCanvasElement, redraw = false, since = -1): Promise<void> {
    const spec = this.spec;
    const k = tileKey(c);
    const gen = (this.generation.get(k) ?? 0) + 1;
    this.generation.set(k, gen);
    const stale = () => this.generation.get(k) !== gen || this.currentCanvas(k) !== canvas;

    const clear = () => canvas.getContext("2d")!.clearRect(0, 0, spec.edge, spec.edge);

    if (spec.skip?.(c)) {
      if (redraw) clear();
      return;
    }
    if (spec.hold?.(c)) return;
    if (spec.paint) {
      const off = document.createElement("canvas");
      off.width = spec.edge;
      off.height = spec.edge;
      const octx = off.getContext("2d")!;
      await spec.paint(c, octx, spec.edge);
      if (stale()) return;
      const ctx = canvas.getContext("2d")!;
      ctx.clearRect(0, 0, spec.edge, spec.edge);
      ctx.drawImage(off, 0, 0);
      return;
    }
    const cacheKey = this.cacheKey(c);
    const cached = cacheKey !== null ? spec.cache?.get(cacheKey) : undefined;
    if (cached) {
      spec.stats.of(spec.name).cached++;
      this.draw(k, cached.pixels);
      spec.servedFromCache?.(c, cached);
      return;
    }

    let answer: Answer | null;
    if (spec.nativeZoom !== undefined && c.z > spec.nativeZoom) {
      const slice = parentSlice(c, spec.nativeZoom, spec.edge);
      const parent = await this.parentTile(k, slice.parent, since);
      if (stale()) return;
      answer = parent && { tile: parent.tile && { pixels: enlargeSlice(parent.tile.pixels, spec.edge, slice), mtime: parent.tile.mtime } };
    } else {
      answer = await this.fetchThroughQueue(k, c, since);
      if (stale()) return;
    }
    // No answer (failed, cancelled, an image that did not load): the tile shows what it showed.
    if (!answer) return;
    const tile = answer.tile;
    if (!tile) {
      if (redraw) clear();
      return;
    }
    if (cacheKey !== null) spec.cache?.set(cacheKey, tile);
    this.draw(k, tile.pixels);
  }

  /** A tile's own fetch through the queue; null when it got no answer (cancelled or failed). */
  private fetchThroughQueue(k: string, c: TileCoords, since: number): Promise<Answer | null> {
    return this.request(k, k, c, since);
  }

  /**
   * The ancestor tile at the native zoom, from the cache or fetched once for
   * all its children; the fetch is cancelled when its last child leaves.
   * Only fetches started after `since` are shared.
   */
  private parentTile(childKey: string, p: TileCoords, since: number): Promise<Answer | null> {
    const cacheKey = this.cacheKey(p);
    const cached = cacheKey !== null ? this.spec.cache?.get(cacheKey) : undefined;
    if (cached) return Promise.resolve({ tile: cached });
    return this.request(childKey, "parent:" + tileKey(p), p, since, (tile) => {
      if (cacheKey !== null) this.spec.cache?.set(cacheKey, tile);
    });
  }

  private request(k: string, fetchKey: string, c: TileCoords, since: number, stored?: (tile: CachedTile) => void): Promise<Answer | null> {
    const spec = this.spec;
    if (!spec.fetch || !this.requests) return Promise.resolve(null);
    const stats = spec.stats.of(spec.name);
    return this.requests.request(k, fetchKey, this.priority(c), async (j) => {
      const start = performance.now();
      let r: TileResult;
      try {
        r = await spec.fetch!(c, j);
      } catch (err) {
        spec.onError?.(c, err);
        return null;
      }
      recordInvoke(stats, performance.now() - start);
      if (j.cancelled) return null;
      if (!r) return { tile: null };
      stats.rendered++;
      const tile = await resultPixels(r, spec.edge, spec.stats, stats);
      if (!tile || j.cancelled) return null;
      stored?.(tile);
      return { tile };
    }, since);
  }

  private cancelJob(k: string): void {
    this.requests?.cancel(k);
  }

  private dropTile(k: string): void {
    this.cancelJob(k);
    this.canvases.delete(k);
    this.generation.set(k, (this.generation.get(k) ?? 0) + 1);
  }
}
