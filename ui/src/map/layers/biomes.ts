// Biome tiles: surface or underground biome colours of the seed, rendered by
// the program at zoom 2 and below and enlarged from zoom 2 above it. The two
// caches outlive layer rebuilds and belong to the seed, version, world type
// and the tile-cache counter.

import { layerTileEdge } from "../../data/source";
import { toSeed } from "../../lib/seed";
import { TileCache } from "../../lib/tile-cache";
import { isAtLeast118 } from "../../lib/versions";
import type { PageState } from "../../state/types";
import { GridTileLayer, type CachedTile } from "../grid-layer";
import { EXTREME_MIN_ZOOM, MAX_ZOOM } from "../zoom";
import { TILE_CACHE_LIMIT, type LayerContext, type TileLayerKind } from "./layer-kind";

export class BiomeLayer implements TileLayerKind {
  readonly name = "biomes";
  readonly cache = new TileCache<CachedTile>(TILE_CACHE_LIMIT);
  /** Underground biome tiles keep their limit even with the unlimited cache. */
  readonly undergroundCache = new TileCache<CachedTile>(TILE_CACHE_LIMIT);
  private cacheInputs = "";

  constructor(private readonly ctx: LayerContext) {}

  private inputs(s: PageState): string {
    return [s.world.seedData?.seed, s.world.selectedVersion, s.world.worldType, s.view.tileCacheVersion].join("|");
  }

  private underground(s: PageState): boolean {
    return s.world.dimension === "overworld" && isAtLeast118(s.world.selectedVersion) && s.view.biomeMode === "underground";
  }

  sync(s: PageState): void {
    this.cache.limit = s.world.unlimitedCache ? null : TILE_CACHE_LIMIT;
    const inputs = this.inputs(s);
    if (inputs !== this.cacheInputs) {
      this.cacheInputs = inputs;
      this.cache.clear();
      this.undergroundCache.clear();
    }
  }

  key(s: PageState): string | null {
    const slot = this.ctx.slotSet();
    const bedrock = s.world.seedData?.edition === "bedrock";
    const on = s.view.showBiomes && !bedrock && toSeed(s.world.seedData?.seed) !== null && slot !== null;
    return on ? [this.inputs(s), s.world.dimension, slot!.slot, this.underground(s) ? "UG" : "B"].join("|") : null;
  }

  opacity(s: PageState): number {
    return s.view.biomeOpacity;
  }

  build(s: PageState): GridTileLayer {
    const slot = this.ctx.slotSet()!;
    const underground = this.underground(s);
    const dim = s.world.dimension;
    const seedText = s.world.seedData!.seed;
    const prefix = underground
      ? ["UG", seedText, s.world.selectedVersion, s.world.worldType].join(":")
      : ["B", seedText, s.world.selectedVersion, s.world.worldType, dim].join(":");
    const source = this.ctx.source;
    return new GridTileLayer(
      {
        name: underground ? "underground biomes" : "biomes",
        edge: layerTileEdge(source, dim, underground ? "underground" : "biome", 128),
        stats: this.ctx.work.stats,
        queue: underground ? this.ctx.work.biomeUnderground : this.ctx.work.biomeSurface,
        cache: underground ? this.undergroundCache : this.cache,
        nativeZoom: 2,
        key: (c) => `${prefix}:${c.x}:${c.y}:${c.z}`,
        fetch: async (c, job) => {
          // A tile the view has left is cancelled in the program too, so that its place goes to the new view.
          const reqId = this.ctx.requestIds.next();
          job.onAbort = () => void source.cancelRequest(reqId).catch(() => {});
          const req = { reqId, slot: slot.slot, seed: slot.seed, mcVersion: slot.mcVersion, worldFlags: slot.worldFlags, dimension: dim, tileX: c.x, tileY: c.y, zoom: c.z };
          const tile = underground ? await source.renderUndergroundBiomeTile(req) : await source.renderBiomeTile(req);
          return tile ? { url: source.tileUrl(tile), mtime: tile.mtime } : null;
        },
      },
      { zIndex: 1, minZoom: EXTREME_MIN_ZOOM, maxZoom: MAX_ZOOM },
    );
  }
}
