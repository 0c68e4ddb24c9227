// What the seed-based overlays (ore veins, ore deposits, caves and ravines,
// local difficulty) share: a key of their inputs and place that stays null
// unless the source generates from a seed, a cache that empties when its
// inputs change, and tiles fetched by a cancellable generator request and
// painted by the overlay workers.

import type { ChunkRect } from "../../data/source";
import type { JobQueue } from "../../lib/job-queue";
import { TileCache } from "../../lib/tile-cache";
import { tileChunkRange, type TileCoords } from "../../lib/tiles";
import type { PageState } from "../../state/types";
import { GridTileLayer, type CachedTile } from "../grid-layer";
import { OVERLAY_EDGE, type OverlayMessage } from "../overlay-paint";
import { EXTREME_MIN_ZOOM } from "../zoom";
import { OVERLAY_CACHE_LIMIT, type LayerContext, type TileLayerKind } from "./layer-kind";

/** An overlay cache that belongs to a set of inputs and empties when they change. */
export class OverlayCache extends TileCache<CachedTile> {
  private inputs: string | null = null;

  constructor() {
    super(OVERLAY_CACHE_LIMIT);
  }

  belongTo(inputs: string): void {
    if (this.inputs !== inputs) {
      this.inputs = inputs;
      this.clear();
    }
  }
}

/**
 * A seed overlay's layer kind: it draws only where the source generates from
 * a seed (a source that cannot shows the tiles it holds through the overlay's
 * static twin instead), and its key is its inputs followed by its place.
 */
export abstract class SeedOverlayKind implements TileLayerKind {
  abstract readonly name: string;

  constructor(protected readonly ctx: LayerContext) {}

  /** What the overlay's tiles depend on, wherever they lie. */
  protected abstract inputs(s: PageState): string;
  /** Whether the overlay is switched on and can draw in this state. */
  protected abstract shown(s: PageState): boolean;
  /** What the key adds to the inputs: the dimension, the generator slot, a Y window. */
  protected place(_s: PageState): (string | number)[] {
    return [];
  }

  key(s: PageState): string | null {
    if (!this.ctx.source.capabilities().generates || !this.shown(s)) return null;
    return [this.inputs(s), ...this.place(s)].join("|");
  }

  abstract build(s: PageState): GridTileLayer;
}

/** A seed overlay that keeps its painted tiles in a cache belonging to its inputs. */
export abstract class CachedSeedOverlayKind extends SeedOverlayKind {
  readonly cache = new OverlayCache();

  sync(s: PageState): void {
    this.cache.belongTo(this.inputs(s));
  }
}

export interface SeedOverlaySpec {
  /** The layer's name in the statistics. */
  name: string;
  queue: JobQueue;
  cache: OverlayCache;
  zIndex: number;
  skip(c: TileCoords): boolean;
  key(c: TileCoords): string;
  /** The numbers of a tile as a worker message; null leaves the tile empty. */
  request(c: TileCoords, range: ChunkRect, reqId: number): Promise<OverlayMessage | null>;
}

export function seedOverlayLayer(ctx: LayerContext, spec: SeedOverlaySpec): GridTileLayer {
  return new GridTileLayer(
    {
      name: spec.name,
      edge: OVERLAY_EDGE,
      stats: ctx.work.stats,
      queue: spec.queue,
      cache: spec.cache,
      skip: spec.skip,
      key: spec.key,
      fetch: async (c, job) => {
        const reqId = ctx.requestIds.next();
        job.onAbort = () => void ctx.source.cancelRequest(reqId).catch(() => {});
        try {
          const message = await spec.request(c, tileChunkRange(c, OVERLAY_EDGE), reqId);
          if (!message || job.cancelled) return null;
          const pixels = await ctx.pool.paint(message);
          return pixels && !job.cancelled ? { pixels } : null;
        } catch {
          return null;
        }
      },
    },
    { zIndex: spec.zIndex, minZoom: EXTREME_MIN_ZOOM },
  );
}
