// The map: a zoomable view of one dimension in block coordinates, with the
// tile layers built from the page state and rebuilt when their inputs change.

import L from "leaflet";
import type { DataSource, SlotSet } from "../data/source";
import { dimensionId, dimensionOfGameId, type RegionChange } from "../data/types";
import { JobQueue } from "../lib/job-queue";
import { toSeed } from "../lib/seed";
import { TileCache } from "../lib/tile-cache";
import { blocksPerPixel, chunkCount, latLngOfBlock, parentSlice, tileChunkRange, tileMeetsRegion, type TileCoords } from "../lib/tiles";
import { isAtLeast118, mcVersionOf, worldFlagsOf } from "../lib/versions";
import { yCentre } from "../state/reducers";
import type { Store } from "../state/store";
import type { PageState } from "../state/types";
import { GridTileLayer, type CachedTile, type GridTileSpec } from "./grid-layer";
import { paintGrids, paintRegionOutlines, paintSlime } from "./paint";
import { ORE_KIND_TABLE, OVERLAY_EDGE, type OverlayMessage } from "./overlay-paint";
import { OverlayWorkerPool } from "./overlay-pool";
import { nextRequestId, type ChunkRect } from "../data/source";

export const MIN_ZOOM = -2;
export const MAX_ZOOM = 8;
export const EXTREME_MIN_ZOOM = -10;
/** The local-difficulty command answers nothing for more chunks than this in one request. */
export const MAX_REQUEST_CHUNKS = 65536;

export const queues = {
  biomeSurface: new JobQueue("biome/surface", 16),
  biomeUnderground: new JobQueue("biome/underground", 8),
  chunk: new JobQueue("chunk", 4),
  localDifficulty: new JobQueue("localdifficulty", 4),
  oreVein: new JobQueue("orevein", 4),
  oreFeature: new JobQueue("orefeature", 4),
  carver: new JobQueue("carver", 4),
};

const OVERLAY_CACHE_LIMIT = 256;

const CACHE_LIMIT = 1600;

interface LayerSlot {
  key: string;
  layer: GridTileLayer;
}

/** The world the map shows, when one is open (not a seed alone). */
export function worldOf(s: PageState) {
  const w = s.world;
  if (!w.levelDatPath || w.worldDir === null || !w.seedData) return null;
  return { worldDir: w.worldDir, edition: w.seedData.edition, dimension: w.dimension };
}

export interface CaveWindow {
  caveY: number | null;
  low: number;
  high: number;
}

export function caveWindow(s: PageState): CaveWindow {
  const centre = yCentre(s);
  return { caveY: s.view.caveMode && centre !== null ? centre : null, low: s.view.yFilterLow, high: s.view.yFilterHigh };
}

/** The lowest zoom of cave mode in the current dimension. */
export function caveZoomMin(s: PageState): number {
  return s.world.dimension === "nether" ? s.view.caveZoomMinNether : s.view.caveZoomMinOverworld;
}

export class MapView {
  readonly map: L.Map;
  private readonly layers = new Map<string, LayerSlot>();
  readonly surfaceCache = new TileCache<CachedTile>(CACHE_LIMIT);
  readonly biomeCache = new TileCache<CachedTile>(CACHE_LIMIT);
  readonly undergroundCache = new TileCache<CachedTile>(CACHE_LIMIT);
  private biomeCacheInputs = "";
  readonly oreVeinCache = new TileCache<CachedTile>(OVERLAY_CACHE_LIMIT);
  readonly oreFeatureCache = new TileCache<CachedTile>(OVERLAY_CACHE_LIMIT);
  readonly carverCache = new TileCache<CachedTile>(OVERLAY_CACHE_LIMIT);
  private readonly overlayInputs = new Map<string, string>();
  private readonly pool = new OverlayWorkerPool();
  private regions: [number, number][] = [];
  private regionsInputs = "";
  private slot: number | null = null;
  private slotInputs = "";
  private slotRequest = 0;
  /** Program-side cache work that surface renders wait for. */
  private surfaceReady: Promise<void> = Promise.resolve();
  private fittedSeed: string | null = null;

  constructor(
    container: HTMLElement,
    private readonly source: DataSource,
    private readonly store: Store,
  ) {
    const s = store.getState();
    this.map = L.map(container, {
      crs: L.CRS.Simple,
      minZoom: MIN_ZOOM,
      maxZoom: MAX_ZOOM,
      zoomControl: false,
      attributionControl: true,
      wheelDebounceTime: 200,
      zoomSnap: 1,
      center: [0, 0],
      zoom: Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, Math.round(s.view.zoom))),
      fadeAnimation: false,
    });
    this.map.attributionControl.setPrefix("Leaflet");
    this.map.createPane("qm-grid").style.zIndex = "350";
    this.map.on("zoomend", () => {
      const z = this.map.getZoom();
      if (z >= MIN_ZOOM && this.map.getMinZoom() < MIN_ZOOM) this.map.setMinZoom(MIN_ZOOM);
      this.store.dispatch({ type: "SET_ZOOM", zoom: z });
    });
    store.subscribe((next, prev, action) => this.update(next, prev, action.type === "REGION_CHANGED" ? (action as RegionChange) : null));
    document.addEventListener("visibilitychange", () => {
      for (const q of JobQueue.all()) (document.hidden ? q.pause() : q.resume());
    });
    this.update(s, null, null);
  }

  /** The generator slot set, when a generator is set up for the current seed. */
  slotSet(): SlotSet | null {
    const s = this.store.getState();
    const seed = toSeed(s.world.seedData?.seed);
    if (this.slot === null || seed === null) return null;
    return {
      slot: this.slot,
      seed,
      dimensionId: dimensionId(s.world.dimension),
      worldFlags: worldFlagsOf(s.world.worldType),
      mcVersion: mcVersionOf(s.world.selectedVersion),
    };
  }

  flyToBlock(x: number, z: number, zoom = this.map.getZoom()): void {
    this.map.setView(latLngOfBlock(x + 0.5, z + 0.5), zoom);
  }

  /** Centres the map on the player's block as shown in the current dimension, when there is one. */
  flyToPlayer(): void {
    const p = playerPositionIn(this.store.getState());
    if (p) this.flyToBlock(Math.floor(p.x), Math.floor(p.z));
  }

  /** Lowers the map's minimum for one excursion below the normal range. */
  zoomTo(zoom: number): void {
    const z = Math.max(EXTREME_MIN_ZOOM, Math.min(MAX_ZOOM, Math.round(zoom)));
    if (z < this.map.getMinZoom()) this.map.setMinZoom(z);
    this.map.setZoom(z);
  }

  private update(s: PageState, prev: PageState | null, change: RegionChange | null): void {
    this.programCacheRules(s, prev);
    this.generatorSlot(s);
    this.fitSpawn(s);
    this.caveZoom(s, prev);
    this.followPlayer(s, prev);
    if (change) this.regionChanged(s, change);
    this.refreshRegions(s);
    this.buildLayers(s);
  }

  // ---- program-side tile cache, per the events that invalidate it ----

  private programCacheRules(s: PageState, prev: PageState | null): void {
    const world = worldOf(s);
    if (!prev) {
      if (world && !s.world.unlimitedCache) this.surfaceWork(() => this.source.deleteTileCache(world.worldDir));
      return;
    }
    const prevDir = prev.world.worldDir;
    if (s.world.worldLoadCount !== prev.world.worldLoadCount) {
      this.surfaceCache.clear();
      if (prevDir && prevDir !== s.world.worldDir) this.surfaceWork(() => this.source.invalidateTileCache(prevDir));
      if (world && !s.world.unlimitedCache) this.surfaceWork(() => this.source.deleteTileCache(world.worldDir));
      return;
    }
    if (!world) return;
    const v = s.view;
    const pv = prev.view;
    if (v.hideWater !== pv.hideWater || v.tileCacheVersion !== pv.tileCacheVersion) {
      this.surfaceCache.clear();
      this.surfaceWork(() => this.source.deleteTileCache(world.worldDir));
    } else if (v.yFilterLow !== pv.yFilterLow || v.yFilterHigh !== pv.yFilterHigh) {
      this.surfaceWork(() => this.source.deleteTileCache(world.worldDir));
    }
  }

  private surfaceWork(work: () => Promise<void>): void {
    const before = this.surfaceReady;
    this.surfaceReady = before.then(work).catch(() => {});
  }

  private regionChanged(s: PageState, change: RegionChange): void {
    const world = worldOf(s);
    if (!world || (change.dimension !== "*" && change.dimension !== s.world.dimension)) return;
    const surface = this.layers.get("surface")?.layer;
    if (change.regions.length === 0) {
      this.surfaceCache.clear();
      this.surfaceWork(() => this.source.invalidateTileCache(world.worldDir));
      surface?.refresh();
      return;
    }
    const meets = (t: TileCoords) =>
      change.regions.some(
        ([rx, rz]) => tileMeetsRegion(t, 128, rx, rz) || (t.z > 4 && tileMeetsRegion(parentSlice(t, 4, 128).parent, 128, rx, rz)),
      );
    this.surfaceCache.deleteWhere((key) => {
      const t = surfaceKeyCoords(key);
      return t !== null && meets(t);
    });
    this.surfaceWork(() => this.source.invalidateMcaTiles(world.worldDir, change.regions));
    surface?.refresh(meets);
  }

  // ---- the generator slot of seed-based layers ----

  private generatorSlot(s: PageState): void {
    const seed = s.world.seedData?.seed ?? null;
    const inputs = seed === null ? "" : [seed, s.world.selectedVersion, s.world.dimension, s.world.worldType].join("|");
    if (inputs === this.slotInputs) return;
    this.slotInputs = inputs;
    this.slot = null;
    const request = ++this.slotRequest;
    const big = toSeed(seed);
    if (big === null) return;
    this.source
      .setupGenerator(big, mcVersionOf(s.world.selectedVersion), dimensionId(s.world.dimension), worldFlagsOf(s.world.worldType))
      .then(
        (slot) => {
          if (request !== this.slotRequest) return;
          this.slot = slot >= 0 ? slot : null;
          this.buildLayers(this.store.getState());
        },
        (err) => {
          if (request === this.slotRequest) console.warn("zadidiva_setup_generator failed:", err);
        },
      );
  }

  private fitSpawn(s: PageState): void {
    const data = s.world.seedData;
    if (!data) return;
    const id = `${s.world.levelDatPath ?? "seed"}|${data.seed}|${s.world.worldLoadCount}`;
    if (id === this.fittedSeed) return;
    this.fittedSeed = id;
    const b = L.latLngBounds(latLngOfBlock(data.spawnX - 256, data.spawnZ - 256), latLngOfBlock(data.spawnX + 256, data.spawnZ + 256));
    this.map.fitBounds(b, { animate: false });
  }

  /** Entering cave mode (or changing its dimension or zoom range) outside its zooms jumps into them. */
  private caveZoom(s: PageState, prev: PageState | null): void {
    const v = s.view;
    if (!v.caveMode) return;
    const min = caveZoomMin(s);
    const changed =
      !prev ||
      !prev.view.caveMode ||
      prev.world.dimension !== s.world.dimension ||
      prev.view.caveZoomMinNether !== v.caveZoomMinNether ||
      prev.view.caveZoomMinOverworld !== v.caveZoomMinOverworld;
    const z = this.map.getZoom();
    if (changed && (z < min || z > MAX_ZOOM)) this.map.setZoom(Math.max(min, 7), { animate: false });
  }

  private followPlayer(s: PageState, prev: PageState | null): void {
    if (!s.world.followPlayer || !s.world.seedData) return;
    const d = s.world.seedData;
    const p = prev?.world.seedData;
    if (prev?.world.followPlayer && p && p.playerX === d.playerX && p.playerZ === d.playerZ) return;
    const pos = playerPositionIn(s);
    if (pos) this.flyToBlock(pos.x, pos.z);
  }

  private refreshRegions(s: PageState): void {
    const world = worldOf(s);
    const inputs = world
      ? [world.worldDir, world.edition, world.dimension, s.world.worldLoadCount, JSON.stringify(s.world.changedRegions), s.world.lastUpdate].join("|")
      : "";
    if (inputs === this.regionsInputs) return;
    this.regionsInputs = inputs;
    this.regions = [];
    if (!world) return;
    this.source.listRegions(world).then(
      (list) => {
        if (inputs !== this.regionsInputs) return;
        this.regions = list;
        this.layers.get("regions")?.layer.refresh();
      },
      () => {
        // No regions.
      },
    );
  }

  // ---- layers ----

  private setLayer(name: string, key: string | null, build: () => GridTileLayer, opacity = 1): void {
    const current = this.layers.get(name);
    if (current && current.key === key) {
      current.layer.setOpacity(opacity);
      return;
    }
    if (current) {
      this.map.removeLayer(current.layer);
      this.layers.delete(name);
    }
    if (key === null) return;
    const layer = build();
    (layer.options as L.GridLayerOptions).className = `qm-layer-${name}`;
    layer.setOpacity(opacity);
    layer.addTo(this.map);
    this.layers.set(name, { key, layer });
  }

  /** The layer of a name, while it is on the map. */
  layer(name: string): GridTileLayer | null {
    return this.layers.get(name)?.layer ?? null;
  }

  private buildLayers(s: PageState): void {
    const v = s.view;
    const w = s.world;
    const world = worldOf(s);
    const seed = toSeed(w.seedData?.seed);
    const bedrock = w.seedData?.edition === "bedrock";
    const limit = w.unlimitedCache ? null : CACHE_LIMIT;
    this.surfaceCache.limit = limit;
    this.biomeCache.limit = limit;

    // Biome caches belong to the seed, version, world type and the tile-cache counter.
    const biomeInputs = [w.seedData?.seed, w.selectedVersion, w.worldType, v.tileCacheVersion].join("|");
    if (biomeInputs !== this.biomeCacheInputs) {
      this.biomeCacheInputs = biomeInputs;
      this.biomeCache.clear();
      this.undergroundCache.clear();
    }

    const slot = this.slotSet();
    const underground = w.dimension === "overworld" && isAtLeast118(w.selectedVersion) && v.biomeMode === "underground";
    const biomesOn = v.showBiomes && !bedrock && seed !== null && slot !== null;
    this.setLayer(
      "biomes",
      biomesOn ? [biomeInputs, w.dimension, slot!.slot, underground ? "UG" : "B"].join("|") : null,
      () => this.biomeLayer(slot!, underground),
      v.biomeOpacity,
    );

    const surfaceOn =
      world !== null && v.showChunkData && (w.dimension === "overworld" || w.dimension === "end" || (w.dimension === "nether" && v.caveMode));
    const cave = caveWindow(s);
    this.setLayer(
      "surface",
      surfaceOn
        ? [world!.worldDir, world!.edition, world!.dimension, v.hideWater, cave.caveY, cave.low, cave.high, v.chunkDataMinZoom, v.tileCacheVersion, w.worldLoadCount].join("|")
        : null,
      () => {
        this.surfaceCache.clear();
        return this.surfaceLayer(s);
      },
      v.chunkOpacity,
    );

    this.setLayer(
      "regions",
      world && v.showChunkData && v.chunkDataMinZoom - 1 >= MIN_ZOOM ? `${v.chunkDataMinZoom}` : null,
      () =>
        new GridTileLayer(
          { name: "regions", edge: 256, paint: (c, ctx, edge) => paintRegionOutlines(ctx, c, edge, this.regions) },
          { pane: "qm-grid", minZoom: MIN_ZOOM, maxZoom: v.chunkDataMinZoom - 1 },
        ),
    );

    this.setLayer(
      "grids",
      v.showChunkGrid || v.showRegionGrid ? `${v.showChunkGrid}|${v.showRegionGrid}` : null,
      () =>
        new GridTileLayer(
          { name: "grids", edge: 256, paint: (c, ctx, edge) => paintGrids(ctx, c, edge, v.showChunkGrid, v.showRegionGrid) },
          { pane: "qm-grid" },
        ),
    );

    const slimeOn = v.showSlimeChunks && w.dimension === "overworld" && !bedrock && seed !== null;
    this.setLayer(
      "slime",
      slimeOn ? `${w.seedData!.seed}` : null,
      () =>
        new GridTileLayer(
          {
            name: "slime",
            edge: 256,
            skip: (c) => blocksPerPixel(c.z) > 64,
            paint: async (c, ctx, edge) => {
              const range = tileChunkRange(c, edge);
              try {
                paintSlime(ctx, c, edge, range, await this.source.getSlimeChunks(seed!, range));
              } catch {
                // A failed request leaves the tile empty.
              }
            },
          },
          { zIndex: 4 },
        ),
      v.slimeOpacity,
    );

    this.overlayLayers(s, slot, bedrock);

    const ldOn = v.showLocalDifficulty && world !== null;
    this.setLayer(
      "localDifficulty",
      ldOn ? [world!.worldDir, world!.dimension, w.seedData!.difficulty, w.lastUpdate].join("|") : null,
      () => this.localDifficultyLayer(s),
    );
  }

  /** Empties an overlay cache whenever the inputs it belongs to change. */
  private overlayCache(name: string, cache: TileCache<CachedTile>, inputs: string): void {
    if (this.overlayInputs.get(name) !== inputs) {
      this.overlayInputs.set(name, inputs);
      cache.clear();
    }
  }

  private overlayLayers(s: PageState, slot: SlotSet | null, bedrock: boolean): void {
    const v = s.view;
    const w = s.world;
    const seed = w.seedData?.seed ?? "";
    const dim = w.dimension;
    const overlay = v.overlayCacheVersion;

    const veinInputs = [slot?.slot, seed, w.selectedVersion, v.showCopperVeins, v.showIronVeins, overlay].join("|");
    this.overlayCache("oreVeins", this.oreVeinCache, veinInputs);
    const veinsOn = v.showOreVeins && dim === "overworld" && !bedrock && slot !== null && isAtLeast118(w.selectedVersion);
    this.setLayer(
      "oreVeins",
      veinsOn ? veinInputs : null,
      () =>
        this.overlayLayer("ore veins", queues.oreVein, this.oreVeinCache, 5, (c) => c.z < 5, (c) => `${seed}:${c.x}:${c.y}:${c.z}`, async (c, range, reqId) => {
          const values = await this.source.getOreVeinColumns(slot!, range, reqId);
          if (values.length <= 2) return null;
          return { type: "ore-vein-columns", tile: c, range, values: Int32Array.from(values), copper: v.showCopperVeins, iron: v.showIronVeins };
        }),
      v.oreOpacity,
    );

    const kinds = ORE_KIND_TABLE.filter((k) => k.dimension === dim && v.oreFeatureTypes.includes(k.id));
    const cave = caveWindow(s);
    const yWindow = cave.caveY !== null ? { yMin: cave.caveY + cave.low, yMax: cave.caveY + cave.high } : null;
    const featureInputs = [seed, w.selectedVersion, w.worldType, kinds.map((k) => k.id).join(","), overlay].join("|");
    this.overlayCache("oreFeatures", this.oreFeatureCache, featureInputs);
    const featuresOn = v.showOreFeatures && dim !== "end" && !bedrock && slot !== null && kinds.length > 0;
    const yPart = yWindow ? `y${yWindow.yMin}_${yWindow.yMax}` : "y_";
    this.setLayer(
      "oreFeatures",
      featuresOn ? [featureInputs, dim, slot!.slot, yPart].join("|") : null,
      () =>
        this.overlayLayer(
          "ore deposits",
          queues.oreFeature,
          this.oreFeatureCache,
          6,
          (c) => c.z < 3,
          (c) => `${seed}:${w.selectedVersion}:${w.worldType}:${dim}:${yPart}:${c.x}:${c.y}:${c.z}`,
          async (c, range, reqId) => {
            const values = await this.source.generateOreFeatures(slot!, kinds.flatMap((k) => k.oreTypes), range, reqId);
            if (values.length < 4) return null;
            return { type: "ore-feature", tile: c, values: Int32Array.from(values), ...(yWindow ?? {}) };
          },
        ),
      v.oreOpacity,
    );

    const carverInputs = [seed, w.selectedVersion, w.worldType, overlay].join("|");
    this.overlayCache("carvers", this.carverCache, carverInputs);
    const carversOn = v.showCarvers && dim !== "end" && !bedrock && slot !== null;
    this.setLayer(
      "carvers",
      carversOn ? [carverInputs, dim, slot!.slot].join("|") : null,
      () =>
        this.overlayLayer(
          "caves and ravines",
          queues.carver,
          this.carverCache,
          4,
          (c) => blocksPerPixel(c.z) > 16,
          (c) => `${seed}:${w.selectedVersion}:${w.worldType}:${dim}:${c.x}:${c.y}:${c.z}`,
          async (c, range, reqId) => {
            const values = await this.source.getCarvedColumns(slot!, range, reqId);
            if (values.length <= 2) return null;
            return { type: "carver", tile: c, range, values: Int32Array.from(values) };
          },
        ),
      v.carverOpacity,
    );
  }

  /** A seed-based overlay: numbers from a cancellable generator request, painted by the workers. */
  private overlayLayer(
    name: string,
    queue: JobQueue,
    cache: TileCache<CachedTile>,
    zIndex: number,
    skip: (c: TileCoords) => boolean,
    key: (c: TileCoords) => string,
    request: (c: TileCoords, range: ChunkRect, reqId: number) => Promise<OverlayMessage | null>,
  ): GridTileLayer {
    return new GridTileLayer(
      {
        name,
        edge: OVERLAY_EDGE,
        queue,
        cache,
        skip,
        key,
        fetch: async (c, job) => {
          const reqId = nextRequestId();
          job.onAbort = () => void this.source.cancelRequest(reqId).catch(() => {});
          try {
            const message = await request(c, tileChunkRange(c, OVERLAY_EDGE), reqId);
            if (!message || job.cancelled) return null;
            const pixels = await this.pool.paint(message);
            return pixels && !job.cancelled ? { pixels } : null;
          } catch {
            return null;
          }
        },
      },
      { zIndex, minZoom: EXTREME_MIN_ZOOM },
    );
  }

  private biomeLayer(slot: SlotSet, underground: boolean): GridTileLayer {
    const s = this.store.getState();
    const dim = s.world.dimension;
    const seedText = s.world.seedData!.seed;
    const prefix = underground
      ? ["UG", seedText, s.world.selectedVersion, s.world.worldType].join(":")
      : ["B", seedText, s.world.selectedVersion, s.world.worldType, dim].join(":");
    const spec: GridTileSpec = {
      name: underground ? "underground biomes" : "biomes",
      edge: 128,
      queue: underground ? queues.biomeUnderground : queues.biomeSurface,
      cache: underground ? this.undergroundCache : this.biomeCache,
      nativeZoom: 2,
      key: (c) => `${prefix}:${c.x}:${c.y}:${c.z}`,
      fetch: async (c) => {
        const req = { slot: slot.slot, seed: slot.seed, mcVersion: slot.mcVersion, worldFlags: slot.worldFlags, dimension: dim, tileX: c.x, tileY: c.y, zoom: c.z };
        const tile = underground ? await this.source.renderUndergroundBiomeTile(req) : await this.source.renderBiomeTile(req);
        return tile ? { url: this.source.tileUrl(tile), mtime: tile.mtime } : null;
      },
    };
    return new GridTileLayer(spec, { zIndex: 1, minZoom: EXTREME_MIN_ZOOM, maxZoom: MAX_ZOOM });
  }

  private surfaceLayer(s: PageState): GridTileLayer {
    const world = worldOf(s)!;
    const cave = caveWindow(s);
    const cavePart = cave.caveY !== null ? `${cave.caveY}_${cave.low}_${cave.high}` : "s";
    const hideWater = s.view.hideWater;
    const spec: GridTileSpec = {
      name: "chunk",
      edge: 128,
      queue: queues.chunk,
      cache: this.surfaceCache,
      nativeZoom: 4,
      key: (c) => `C:${world.worldDir}:${world.dimension}:${cavePart}:${c.x}:${c.y}:${c.z}`,
      fetch: async (c) => {
        await this.surfaceReady;
        try {
          const tile = await this.source.renderTile({
            ...world,
            tileX: c.x,
            tileY: c.y,
            zoom: c.z,
            hideWater,
            caveY: cave.caveY,
            caveScanLow: cave.low,
            caveScanHigh: cave.high,
          });
          return tile ? { url: this.source.tileUrl(tile), mtime: tile.mtime } : null;
        } catch (err) {
          if (err !== null) console.warn("Chunk tile render error:", err);
          return null;
        }
      },
      servedFromCache: (c, entry) => {
        if (!this.store.getState().world.isWatching) return;
        this.source.tileSourceMtime({ ...world, tileX: c.x, tileY: c.y, zoom: c.z }).then(
          (mtime) => {
            if (mtime > 0 && mtime > entry.mtime) {
              const key = spec.key!(c);
              this.surfaceCache.delete(key);
              if (c.z > 4) this.surfaceCache.delete(spec.key!(parentSlice(c, 4, 128).parent));
              this.layers.get("surface")?.layer.refresh((t) => t.x === c.x && t.y === c.y && t.z === c.z);
            }
          },
          () => {},
        );
      },
    };
    return new GridTileLayer(spec, {
      zIndex: 2,
      minZoom: s.view.chunkDataMinZoom,
      maxZoom: MAX_ZOOM,
      minNativeZoom: 3,
      maxNativeZoom: MAX_ZOOM,
    });
  }

  private localDifficultyLayer(s: PageState): GridTileLayer {
    const world = worldOf(s)!;
    const data = s.world.seedData!;
    return new GridTileLayer(
      {
        name: "local difficulty",
        edge: 256,
        queue: queues.localDifficulty,
        // A request over more chunks than the command answers would never draw anything.
        skip: (c) => chunkCount(tileChunkRange(c, 256)) > MAX_REQUEST_CHUNKS,
        fetch: async (c) => {
          const range = tileChunkRange(c, 256);
          const values = await this.source.getLocalDifficulties(world.worldDir, world.dimension, range, data.difficulty ?? 2, data.worldTime ?? 0);
          if (values.length !== chunkCount(range)) return null;
          const pixels = await this.pool.paint({ type: "local-difficulty", tile: c, range, values: Float64Array.from(values) });
          return pixels ? { pixels } : null;
        },
      },
      { zIndex: 5, minZoom: EXTREME_MIN_ZOOM },
    );
  }
}

/** The tile coordinates at the end of a surface cache key. */
function surfaceKeyCoords(key: string): TileCoords | null {
  const parts = key.split(":");
  if (parts.length < 3) return null;
  const [x, y, z] = parts.slice(-3).map(Number);
  return Number.isInteger(x) && Number.isInteger(y) && Number.isInteger(z) ? { x, y, z } : null;
}

/**
 * The player's position as shown in the current dimension: a Nether player in
 * the overworld × 8, an overworld player in the Nether ÷ 8 (floored); Bedrock
 * positions are not converted. Null when the player is elsewhere.
 */
export function playerPositionIn(s: PageState): { x: number; z: number; projected: "" | "×8" | "÷8" } | null {
  const d = s.world.seedData;
  if (!d || d.playerX === null || d.playerZ === null) return null;
  const pd = dimensionOfGameId(d.playerDimension) ?? "overworld";
  const here = s.world.dimension;
  if (pd === here) return { x: d.playerX, z: d.playerZ, projected: "" };
  if (d.edition === "bedrock") return here === "end" || pd === "end" ? null : { x: d.playerX, z: d.playerZ, projected: "" };
  if (pd === "nether" && here === "overworld") return { x: d.playerX * 8, z: d.playerZ * 8, projected: "×8" };
  if (pd === "overworld" && here === "nether") return { x: Math.floor(d.playerX / 8), z: Math.floor(d.playerZ / 8), projected: "÷8" };
  return null;
}
