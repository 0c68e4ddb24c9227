// Ore veins of the seed (copper and iron), from zoom 5.

import { isAtLeast118 } from "../../lib/versions";
import type { PageState } from "../../state/types";
import type { GridTileLayer } from "../grid-layer";
import { CachedSeedOverlayKind, seedOverlayLayer } from "./seed-overlay";

export class OreVeinLayer extends CachedSeedOverlayKind {
  readonly name = "oreVeins";

  protected inputs(s: PageState): string {
    const v = s.view;
    return [this.ctx.slotSet()?.slot, s.world.seedData?.seed ?? "", s.world.selectedVersion, v.showCopperVeins, v.showIronVeins, v.overlayCacheVersion].join("|");
  }

  protected shown(s: PageState): boolean {
    const w = s.world;
    return s.view.showOreVeins && w.dimension === "overworld" && w.seedData?.edition !== "bedrock" && this.ctx.slotSet() !== null && isAtLeast118(w.selectedVersion);
  }

  opacity(s: PageState): number {
    return s.view.oreOpacity;
  }

  build(s: PageState): GridTileLayer {
    const slot = this.ctx.slotSet()!;
    const seed = s.world.seedData?.seed ?? "";
    const { showCopperVeins: copper, showIronVeins: iron } = s.view;
    return seedOverlayLayer(this.ctx, {
      name: "ore veins",
      queue: this.ctx.work.oreVein,
      cache: this.cache,
      zIndex: 5,
      skip: (c) => c.z < 5,
      key: (c) => `${seed}:${c.x}:${c.y}:${c.z}`,
      request: async (c, range, reqId) => {
        const values = await this.ctx.source.getOreVeinColumns(slot, range, reqId);
        if (values.length <= 2) return null;
        return { type: "ore-vein-columns", tile: c, range, values: Int32Array.from(values), copper, iron };
      },
    });
  }
}
