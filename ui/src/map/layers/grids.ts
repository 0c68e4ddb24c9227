// Chunk and region grids, painted on every zoom.

import type { PageState } from "../../state/types";
import { GridTileLayer } from "../grid-layer";
import { paintGrids } from "../paint";
import { GRID_PANE, type LayerContext, type TileLayerKind } from "./layer-kind";

export class GridLinesLayer implements TileLayerKind {
  readonly name = "grids";

  constructor(private readonly ctx: LayerContext) {}

  key(s: PageState): string | null {
    const v = s.view;
    return v.showChunkGrid || v.showRegionGrid ? `${v.showChunkGrid}|${v.showRegionGrid}` : null;
  }

  build(s: PageState): GridTileLayer {
    const { showChunkGrid, showRegionGrid } = s.view;
    return new GridTileLayer(
      { name: this.name, edge: 256, stats: this.ctx.work.stats, paint: (c, ctx, edge) => paintGrids(ctx, c, edge, showChunkGrid, showRegionGrid) },
      { pane: GRID_PANE },
    );
  }
}
