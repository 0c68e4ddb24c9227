// Surface tiles: the world's block colours, rendered by the program at zooms
// 3 and 4 and enlarged from zoom 4 above it. This kind also keeps the rules
// that empty the program's tile cache (another world, a reload, hidden water,
// the Y window, region changes) and orders that work before the next render.
// A dimension without regions (an End or Nether never visited) has nothing to
// render: its tiles are not asked for until its region list names one.
// While the world changes, its tiles are replaced in place: a tile drawn again
// keeps its picture until the new one is there, and so does a tile of a layer
// rebuilt for the same world and dimension (another Y window, say).

import { layerTileEdge } from "../../data/source";
import type { RegionChange } from "../../data/types";
import { TileCache } from "../../lib/tile-cache";
import { parentSlice, tileMeetsRegion, type TileCoords } from "../../lib/tiles";
import { caveWindow, worldOf } from "../../state/selectors";
import type { PageState } from "../../state/types";
import { GridTileLayer, type CachedTile, type GridTileSpec } from "../grid-layer";
import { MAX_ZOOM } from "../zoom";
import { TILE_CACHE_LIMIT, type LayerContext, type TileLayerKind } from "./layer-kind";

/** Surface tiles are rendered at this zoom and enlarged above it. */
const RENDER_ZOOM_MAX = 4;
/** The program's tile edge; an exported site's layer may name a larger one. */
const EDGE = 128;

/** The tile coordinates at the end of a surface cache key. */
function keyCoords(key: string): TileCoords | null {
  const parts = key.split(":");
  if (parts.length < 3) return null;
  const [x, y, z] = parts.slice(-3).map(Number);
  return Number.isInteger(x) && Number.isInteger(y) && Number.isInteger(z) ? { x, y, z } : null;
}

export class SurfaceLayer implements TileLayerKind {
  readonly name = "surface";
  readonly cache = new TileCache<CachedTile>(TILE_CACHE_LIMIT);
  /** The tile edge of the layer built last. */
  private edge = EDGE;
  /** Program-side cache work that renders wait for. */
  private ready: Promise<void> = Promise.resolve();
  /** The world and dimension the region knowledge belongs to, and what its list was read for. */
  private regionsOf = "";
  private regionsAsked = "";
  /** Whether the dimension has regions: null until its list first answers. */
  private hasRegions: boolean | null = null;
  /** The layer built last and the world, dimension and tile edge it shows. */
  private built: { layer: GridTileLayer; shows: string } | null = null;

  constructor(private readonly ctx: LayerContext) {}

  sync(s: PageState): void {
    this.cache.limit = s.world.unlimitedCache ? null : TILE_CACHE_LIMIT;
    this.syncRegions(s);
    // Pictures pass only to a layer that takes the place of the one shown now.
    if (this.key(s) === null) this.built = null;
  }

  /** Reads the dimension's region list again whenever the world, dimension or its regions change. */
  private syncRegions(s: PageState): void {
    const world = worldOf(s);
    const of = world ? [world.worldDir, world.edition, world.dimension, s.world.worldLoadCount].join("|") : "";
    const asked = world ? [of, JSON.stringify(s.world.changedRegions), s.world.lastUpdate].join("|") : "";
    if (of !== this.regionsOf) {
      this.regionsOf = of;
      this.hasRegions = null;
    }
    if (asked === this.regionsAsked) return;
    this.regionsAsked = asked;
    if (!world) return;
    const answered = (has: boolean) => {
      if (asked !== this.regionsAsked) return;
      const before = this.hasRegions;
      this.hasRegions = has;
      // Tiles held back while the answer was pending are asked for now, or emptied.
      if (has !== before) this.ctx.layer(this.name)?.refresh();
    };
    this.ctx.source.listRegions(world).then(
      (list) => answered(list.length > 0),
      // Without a list the tiles are asked for as ever.
      () => answered(true),
    );
  }

  key(s: PageState): string | null {
    const world = worldOf(s);
    const v = s.view;
    const d = s.world.dimension;
    const on = world !== null && v.showChunkData && (d === "overworld" || d === "end" || (d === "nether" && v.caveMode));
    if (!on) return null;
    const cave = caveWindow(s);
    return [world.worldDir, world.edition, world.dimension, v.hideWater, cave.caveY, cave.low, cave.high, v.chunkDataMinZoom, v.tileCacheVersion, s.world.worldLoadCount].join("|");
  }

  opacity(s: PageState): number {
    return s.view.chunkOpacity;
  }

  /** Queues program-side cache work; renders started later wait for it. */
  private programWork(work: () => Promise<void>): void {
    this.ready = this.ready.then(work).catch(() => {});
  }

  /** Empties the program's tile cache on the events that call for it. */
  cacheRules(s: PageState, prev: PageState | null): void {
    const source = this.ctx.source;
    const world = worldOf(s);
    if (!prev) {
      if (world && !s.world.unlimitedCache) this.programWork(() => source.deleteTileCache(world.worldDir));
      return;
    }
    const prevDir = prev.world.worldDir;
    if (s.world.worldLoadCount !== prev.world.worldLoadCount) {
      this.cache.clear();
      if (prevDir && prevDir !== s.world.worldDir) this.programWork(() => source.invalidateTileCache(prevDir));
      if (world && !s.world.unlimitedCache) this.programWork(() => source.deleteTileCache(world.worldDir));
      return;
    }
    if (!world) return;
    const v = s.view;
    const pv = prev.view;
    if (v.hideWater !== pv.hideWater || v.tileCacheVersion !== pv.tileCacheVersion) {
      this.cache.clear();
      this.programWork(() => source.deleteTileCache(world.worldDir));
    } else if (v.yFilterLow !== pv.yFilterLow || v.yFilterHigh !== pv.yFilterHigh) {
      this.programWork(() => source.deleteTileCache(world.worldDir));
    }
  }

  /** Drops what a region change made stale and renders the visible tiles it meets again. */
  regionChanged(s: PageState, change: RegionChange): void {
    const world = worldOf(s);
    if (!world || (change.dimension !== "*" && change.dimension !== s.world.dimension)) return;
    const layer = this.ctx.layer(this.name);
    if (change.regions.length === 0) {
      this.cache.clear();
      this.programWork(() => this.ctx.source.invalidateTileCache(world.worldDir));
      layer?.refresh();
      return;
    }
    const meets = (t: TileCoords) =>
      change.regions.some(
        ([rx, rz]) =>
          tileMeetsRegion(t, this.edge, rx, rz) ||
          (t.z > RENDER_ZOOM_MAX && tileMeetsRegion(parentSlice(t, RENDER_ZOOM_MAX, this.edge).parent, this.edge, rx, rz)),
      );
    this.cache.deleteWhere((key) => {
      const t = keyCoords(key);
      return t !== null && meets(t);
    });
    this.programWork(() => this.ctx.source.invalidateMcaTiles(world.worldDir, change.regions));
    layer?.refresh(meets);
  }

  build(s: PageState): GridTileLayer {
    this.cache.clear();
    const { source, store } = this.ctx;
    const world = worldOf(s)!;
    const cave = caveWindow(s);
    const cavePart = cave.caveY !== null ? `${cave.caveY}_${cave.low}_${cave.high}` : "s";
    const hideWater = s.view.hideWater;
    const edge = layerTileEdge(
      source,
      world.dimension,
      cave.caveY !== null ? "cave" : hideWater ? "chunkHideWater" : "chunk",
      EDGE,
      cave.caveY !== null ? { low: cave.low, high: cave.high } : undefined,
    );
    this.edge = edge;
    /** Whether this layer has warned of a render failure. */
    let warned = false;
    const spec: GridTileSpec = {
      name: "chunk",
      edge,
      stats: this.ctx.work.stats,
      queue: this.ctx.work.chunk,
      cache: this.cache,
      nativeZoom: RENDER_ZOOM_MAX,
      skip: () => this.hasRegions === false,
      // Until the region list answers, a tile keeps the picture it has (from the layer replaced).
      hold: () => this.hasRegions === null,
      key: (c) => `C:${world.worldDir}:${world.dimension}:${cavePart}:${c.x}:${c.y}:${c.z}`,
      fetch: async (c) => {
        await this.ready;
        try {
          const tile = await source.renderTile({
            ...world,
            tileX: c.x,
            tileY: c.y,
            zoom: c.z,
            hideWater,
            caveY: cave.caveY,
            caveScanLow: cave.low,
            caveScanHigh: cave.high,
          });
          return tile ? { url: source.tileUrl(tile), mtime: tile.mtime } : null;
        } catch (err) {
          // One warning for the layer: a vanished world fails every tile, in words that may name
          // the tile; the banner below shows each new reason.
          if (err !== null && !warned) {
            warned = true;
            console.warn("Chunk tile render error:", err);
          }
          // The program's reason (a damaged world database, say) goes to the error banner.
          if (typeof err === "string" && store.getState().world.error !== err) store.dispatch({ type: "SET_ERROR", error: err });
          // A failed render leaves a tile that shows a picture as it is.
          throw err;
        }
      },
      // While the world is watched, a tile served from the cache is checked against its sources.
      servedFromCache: (c, entry) => {
        if (!store.getState().world.isWatching) return;
        source.tileSourceMtime({ ...world, tileX: c.x, tileY: c.y, zoom: c.z }).then(
          (mtime) => {
            if (mtime > 0 && mtime > entry.mtime) {
              this.cache.delete(spec.key!(c));
              if (c.z > RENDER_ZOOM_MAX) this.cache.delete(spec.key!(parentSlice(c, RENDER_ZOOM_MAX, edge).parent));
              this.ctx.layer(this.name)?.refresh((t) => t.x === c.x && t.y === c.y && t.z === c.z);
            }
          },
          () => {},
        );
      },
    };
    // A layer rebuilt for the same world and dimension shows the pictures of the one it replaces until its own are drawn.
    const shows = [world.worldDir, world.edition, world.dimension, edge].join("|");
    const before = this.built?.shows === shows ? this.built.layer.takePictures() : undefined;
    const layer = new GridTileLayer(
      spec,
      {
        zIndex: 2,
        minZoom: s.view.chunkDataMinZoom,
        maxZoom: MAX_ZOOM,
        minNativeZoom: 3,
        maxNativeZoom: MAX_ZOOM,
      },
      before,
    );
    this.built = { layer, shows };
    return layer;
  }
}
