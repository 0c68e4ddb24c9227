// Ore deposits of the seed for the chosen ore kinds of the dimension, from
// zoom 3; in cave mode only those inside the Y window.

import { isAtLeast118 } from "../../lib/versions";
import type { PageState } from "../../state/types";
import { caveWindow } from "../../state/selectors";
import type { GridTileLayer } from "../grid-layer";
import { ORE_KIND_TABLE } from "../overlay-paint";
import { CachedSeedOverlayKind, seedOverlayLayer } from "./seed-overlay";

export class OreFeatureLayer extends CachedSeedOverlayKind {
  readonly name = "oreFeatures";

  private kinds(s: PageState) {
    return ORE_KIND_TABLE.filter((k) => k.dimension === s.world.dimension && s.view.oreFeatureTypes.includes(k.id));
  }

  protected inputs(s: PageState): string {
    const w = s.world;
    return [w.seedData?.seed ?? "", w.selectedVersion, w.worldType, this.kinds(s).map((k) => k.id).join(","), s.view.overlayCacheVersion].join("|");
  }

  private yWindow(s: PageState): { yMin: number; yMax: number } | null {
    const cave = caveWindow(s);
    return cave.caveY !== null ? { yMin: cave.caveY + cave.low, yMax: cave.caveY + cave.high } : null;
  }

  private yPart(s: PageState): string {
    const y = this.yWindow(s);
    return y ? `y${y.yMin}_${y.yMax}` : "y_";
  }

  protected shown(s: PageState): boolean {
    const w = s.world;
    return (
      s.view.showOreFeatures &&
      w.dimension !== "end" &&
      w.seedData?.edition !== "bedrock" &&
      isAtLeast118(w.selectedVersion) &&
      this.ctx.slotSet() !== null &&
      this.kinds(s).length > 0
    );
  }

  protected place(s: PageState): (string | number)[] {
    return [s.world.dimension, this.ctx.slotSet()!.slot, this.yPart(s)];
  }

  opacity(s: PageState): number {
    return s.view.oreOpacity;
  }

  build(s: PageState): GridTileLayer {
    const w = s.world;
    const slot = this.ctx.slotSet()!;
    const oreTypes = this.kinds(s).flatMap((k) => k.oreTypes);
    const yWindow = this.yWindow(s);
    const prefix = [w.seedData?.seed ?? "", w.selectedVersion, w.worldType, w.dimension, this.yPart(s)].join(":");
    return seedOverlayLayer(this.ctx, {
      name: "ore deposits",
      queue: this.ctx.work.oreFeature,
      cache: this.cache,
      zIndex: 6,
      skip: (c) => c.z < 3,
      key: (c) => `${prefix}:${c.x}:${c.y}:${c.z}`,
      request: async (c, range, reqId) => {
        const values = await this.ctx.source.generateOreFeatures(slot, oreTypes, range, reqId);
        if (values.length < 4) return null;
        return { type: "ore-feature", tile: c, values: Int32Array.from(values), ...(yWindow ?? {}) };
      },
    });
  }
}
