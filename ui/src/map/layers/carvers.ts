// Caves and ravines of the seed, from the zoom where a tile stays within the
// carver command's chunk limit (a pixel covers at most 16 blocks).

import type { PageState } from "../../state/types";
import type { GridTileLayer } from "../grid-layer";
import { OVERLAY_EDGE } from "../overlay-paint";
import { exceedsChunkLimit } from "./chunk-limit";
import { CachedSeedOverlayKind, seedOverlayLayer } from "./seed-overlay";

export class CarverLayer extends CachedSeedOverlayKind {
  readonly name = "carvers";

  protected inputs(s: PageState): string {
    const w = s.world;
    return [w.seedData?.seed ?? "", w.selectedVersion, w.worldType, s.view.overlayCacheVersion].join("|");
  }

  protected shown(s: PageState): boolean {
    const w = s.world;
    return s.view.showCarvers && w.dimension !== "end" && w.seedData?.edition !== "bedrock" && this.ctx.slotSet() !== null;
  }

  protected place(s: PageState): (string | number)[] {
    return [s.world.dimension, this.ctx.slotSet()!.slot];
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
