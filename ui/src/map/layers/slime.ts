// Slime chunks of the seed, painted from the program's answers.

import { toSeed } from "../../lib/seed";
import { blocksPerPixel, tileChunkRange } from "../../lib/tiles";
import type { PageState } from "../../state/types";
import { GridTileLayer } from "../grid-layer";
import { paintSlime } from "../paint";
import type { LayerContext, TileLayerKind } from "./layer-kind";

export class SlimeLayer implements TileLayerKind {
  readonly name = "slime";

  constructor(private readonly ctx: LayerContext) {}

  key(s: PageState): string | null {
    const w = s.world;
    const on = s.view.showSlimeChunks && w.dimension === "overworld" && w.seedData?.edition !== "bedrock" && toSeed(w.seedData?.seed) !== null;
    return on ? `${w.seedData!.seed}` : null;
  }

  opacity(s: PageState): number {
    return s.view.slimeOpacity;
  }

  build(s: PageState): GridTileLayer {
    const seed = toSeed(s.world.seedData?.seed)!;
    const source = this.ctx.source;
    return new GridTileLayer(
      {
        name: this.name,
        edge: 256,
        stats: this.ctx.work.stats,
        skip: (c) => blocksPerPixel(c.z) > 64,
        paint: async (c, ctx, edge) => {
          const range = tileChunkRange(c, edge);
          try {
            paintSlime(ctx, c, edge, range, await source.getSlimeChunks(seed, range));
          } catch {
            // A failed request leaves the tile empty.
          }
        },
      },
      { zIndex: 4 },
    );
  }
}
