// The static twins of the overlays (ore veins, caves and ravines, local
// difficulty): in an exported site they show the overlay tiles the export
// painted, read like any other tile file. Each twin has its own queue and
// cache; its tiles are native at zoom 4 and enlarged from zoom-4 tiles above
// it. In the desktop build they stay off.

import type { DimensionLayers, OverlayLayerKey, TileLayer } from "../../data/source";
import type { JobQueue } from "../../lib/job-queue";
import type { PageState } from "../../state/types";
import { GridTileLayer } from "../grid-layer";
import { EXTREME_MIN_ZOOM } from "../zoom";
import type { LayerContext, TileLayerKind } from "./layer-kind";
import { OverlayCache } from "./seed-overlay";

/** Exported overlay tiles are native at this zoom. */
export const STATIC_OVERLAY_NATIVE_ZOOM = 4;
/** The tile edge of an exported layer that names none. */
export const STATIC_OVERLAY_DEFAULT_EDGE = 256;

export interface StaticOverlaySpec {
  /** The kind's name (its class on the map). */
  name: string;
  /** The layer's name in the statistics and the rendering indicator. */
  label: string;
  /** The exported layer it shows. */
  layerKey: OverlayLayerKey;
  queue(ctx: LayerContext): JobQueue;
  zIndex: number;
  /** Whether the user has the overlay switched on. */
  shown(s: PageState): boolean;
  opacity(s: PageState): number;
}

/** The cache key of an exported overlay tile. */
export function staticOverlayKey(dimension: string, x: number, y: number, z: number): string {
  return `static:${dimension}:${x}:${y}:${z}`;
}

export class StaticOverlayLayer implements TileLayerKind {
  readonly name: string;
  /** At most 256 tiles; emptied by the overlay counter ("Clear overlays"). */
  readonly cache = new OverlayCache();
  constructor(
    private readonly ctx: LayerContext,
    private readonly spec: StaticOverlaySpec,
  ) {
    this.name = spec.name;
  }

  /** The source's ready-made tiles of this overlay here, or null where it renders the overlay itself or holds none. */
  private held(s: PageState): { layers: DimensionLayers; layer: TileLayer } | null {
    const layers = this.ctx.source.capabilities().layers(s.world.dimension);
    if (layers === "all") return null;
    const layer = layers.layer(this.spec.layerKey);
    return layer ? { layers, layer } : null;
  }

  sync(s: PageState): void {
    this.cache.belongTo(String(s.view.overlayCacheVersion));
  }

  key(s: PageState): string | null {
    if (!this.spec.shown(s)) return null;
    const layer = this.held(s)?.layer;
    return layer ? [s.world.dimension, layer.path, layer.tileSize ?? STATIC_OVERLAY_DEFAULT_EDGE].join("|") : null;
  }

  opacity(s: PageState): number {
    return this.spec.opacity(s);
  }

  build(s: PageState): GridTileLayer {
    const { layers, layer } = this.held(s)!;
    const source = this.ctx.source;
    const dim = s.world.dimension;
    const key = this.spec.layerKey;
    return new GridTileLayer(
      {
        name: this.spec.label,
        edge: layer.tileSize ?? STATIC_OVERLAY_DEFAULT_EDGE,
        stats: this.ctx.work.stats,
        queue: this.spec.queue(this.ctx),
        cache: this.cache,
        nativeZoom: STATIC_OVERLAY_NATIVE_ZOOM,
        // Zooms the export holds no tiles for need no request.
        skip: (c) => c.z < layer.minZoom,
        key: (c) => staticOverlayKey(dim, c.x, c.y, c.z),
        fetch: async (c) => {
          const tile = await layers.overlayTile(key, c.x, c.y, c.z);
          return tile ? { url: source.tileUrl(tile), mtime: tile.mtime } : null;
        },
      },
      { zIndex: this.spec.zIndex, minZoom: EXTREME_MIN_ZOOM },
    );
  }
}

/** The three twins, in the order their layers are added. */
export function staticOverlayLayers(ctx: LayerContext): StaticOverlayLayer[] {
  return [
    new StaticOverlayLayer(ctx, {
      name: "oreVeinsStatic",
      label: "ore veins",
      layerKey: "oreVeins",
      queue: (c) => c.work.oreVeinStatic,
      zIndex: 5,
      shown: (s) => s.view.showOreVeins && (s.view.showCopperVeins || s.view.showIronVeins),
      opacity: (s) => s.view.oreOpacity,
    }),
    new StaticOverlayLayer(ctx, {
      name: "carversStatic",
      label: "caves and ravines",
      layerKey: "carvers",
      queue: (c) => c.work.carverStatic,
      zIndex: 4,
      shown: (s) => s.view.showCarvers,
      opacity: (s) => s.view.carverOpacity,
    }),
    new StaticOverlayLayer(ctx, {
      name: "localDifficultyStatic",
      label: "local difficulty",
      layerKey: "localDifficulty",
      queue: (c) => c.work.localDifficultyStatic,
      zIndex: 5,
      shown: (s) => s.view.showLocalDifficulty,
      // Painted opaque by the export, like the live layer.
      opacity: () => 1,
    }),
  ];
}
