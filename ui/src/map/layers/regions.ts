// Region outlines: below the chunk-data zoom, the world's region files drawn
// as outlined squares. The region list is read again when the world,
// dimension, load count or changed regions change; what it says of the
// dimension (how many regions, what could not be read) goes into the state.

import { worldOf } from "../../state/selectors";
import type { PageState } from "../../state/types";
import { GridTileLayer } from "../grid-layer";
import { paintRegionOutlines } from "../paint";
import { MIN_ZOOM } from "../zoom";
import { GRID_PANE, type LayerContext, type TileLayerKind } from "./layer-kind";

export class RegionOutlineLayer implements TileLayerKind {
  readonly name = "regions";
  private regions: [number, number][] = [];
  private listInputs = "";

  constructor(private readonly ctx: LayerContext) {}

  /** Reads the region list again when what it depends on changed; visible tiles are repainted in place. */
  sync(s: PageState): void {
    const world = worldOf(s);
    const inputs = world
      ? [world.worldDir, world.edition, world.dimension, s.world.worldLoadCount, JSON.stringify(s.world.changedRegions), s.world.lastUpdate].join("|")
      : "";
    if (inputs === this.listInputs) return;
    this.listInputs = inputs;
    this.regions = [];
    if (!world) return;
    this.ctx.source.regionList(world).then(
      (list) => {
        if (inputs !== this.listInputs) return;
        this.regions = list.regions;
        this.ctx.layer(this.name)?.refresh();
        // What the page says about the dimension: no explored chunks, or a part that could not be read.
        this.ctx.store.dispatch({ type: "SET_REGION_STATUS", worldDir: world.worldDir, dimension: world.dimension, count: list.regions.length, unreadable: list.unreadable });
      },
      (err) => {
        // A failed list counts as no regions; the program's reason goes to the error banner.
        if (inputs === this.listInputs && typeof err === "string") this.ctx.store.dispatch({ type: "SET_ERROR", error: err });
      },
    );
  }

  key(s: PageState): string | null {
    const v = s.view;
    return worldOf(s) && v.showChunkData && v.chunkDataMinZoom - 1 >= MIN_ZOOM ? `${v.chunkDataMinZoom}` : null;
  }

  build(s: PageState): GridTileLayer {
    return new GridTileLayer(
      { name: this.name, edge: 256, stats: this.ctx.work.stats, paint: (c, ctx, edge) => paintRegionOutlines(ctx, c, edge, this.regions) },
      { pane: GRID_PANE, minZoom: MIN_ZOOM, maxZoom: s.view.chunkDataMinZoom - 1 },
    );
  }
}
