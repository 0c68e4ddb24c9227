// Caves and ravines of the seed, from the zoom where a tile stays within the
// carver command's chunk limit (a pixel covers at most 16 blocks).

import type { PageState } from "../../state/types";
import type { GridTileLayer } from "../grid-layer";
import { OVERLAY_EDGE } from "../overlay-paint";
import { exceedsChunkLimit } from "./chunk-limit";
import type { LayerContext, TileLayerKind } from "./layer-kind";
import { OverlayCache, seedOverlayLayer } from "./seed-overlay";

export class CarverLayer implements TileLayerKind {
  readonly name = "carvers";
  readonly cache = new OverlayCache();

  constructor(private readonly ctx: LayerContext) {}

  private inputs(s: PageState): string {
    const w = s.world;
    return [w.seedData?.seed ?? "", w.selectedVersion, w.worldType, s.view.overlayCacheVersion].join("|");
  }

  sync(s: PageState): void {
    this.cache.belongTo(this.inputs(s));
  }

  key(s: PageState): string | null {
    // An exported site has no generator: its overlays are the static twins' exported tiles.
    if (!this.ctx.source.capabilities().generates) return null;
    const w = s.world;
    const slot = this.ctx.slotSet();
    const on = s.view.showCarvers && w.dimension !== "end" && w.seedData?.edition !== "bedrock" && slot !== null;
    return on ? [this.inputs(s), w.dimension, slot!.slot].join("|") : null;
  }

  opacity(s: PageState): number {
    return s.view.carverOpacity;
  }

  build(s: PageState): GridTileLayer {
    const w = s.world;
    const slot = this.ctx.slotSet()!;
    const prefix = [w.seedData?.seed ?? "", w.selectedVersion, w.worldType, w.dimension].join(":");
    return seedOverlayLayer(this.ctx, {
      name: "caves and ravines",
      queue: this.ctx.work.carver,
      cache: this.cache,
      zIndex: 4,
      skip: (c) => exceedsChunkLimit(c, OVERLAY_EDGE),
      key: (c) => `${prefix}:${c.x}:${c.y}:${c.z}`,
      request: async (c, range, reqId) => {
        const values = await this.ctx.source.getCarvedColumns(slot, range, reqId);
        if (values.length <= 2) return null;
        return { type: "carver", tile: c, range, values: Int32Array.from(values) };
      },
    });
  }
}
