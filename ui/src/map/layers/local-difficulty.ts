// Local difficulty of the world's explored chunks, painted by the overlay
// workers; it keeps no cache.

import { chunkCount, tileChunkRange } from "../../lib/tiles";
import { worldOf } from "../../state/selectors";
import type { PageState } from "../../state/types";
import { GridTileLayer } from "../grid-layer";
import { EXTREME_MIN_ZOOM } from "../zoom";
import { exceedsChunkLimit } from "./chunk-limit";
import { SeedOverlayKind } from "./seed-overlay";

export { MAX_REQUEST_CHUNKS } from "./chunk-limit";
const EDGE = 256;

export class LocalDifficultyLayer extends SeedOverlayKind {
  readonly name = "localDifficulty";

  protected inputs(s: PageState): string {
    const world = worldOf(s)!;
    return [world.worldDir, world.dimension, s.world.seedData!.difficulty, s.world.lastUpdate].join("|");
  }

  protected shown(s: PageState): boolean {
    return s.view.showLocalDifficulty && worldOf(s) !== null;
  }

  build(s: PageState): GridTileLayer {
    const world = worldOf(s)!;
    const data = s.world.seedData!;
    const { source, pool } = this.ctx;
    return new GridTileLayer(
      {
        name: "local difficulty",
        edge: EDGE,
        stats: this.ctx.work.stats,
        queue: this.ctx.work.localDifficulty,
        // A request over more chunks than the command answers would never draw anything.
        skip: (c) => exceedsChunkLimit(c, EDGE),
        fetch: async (c) => {
          const range = tileChunkRange(c, EDGE);
          const values = await source.getLocalDifficulties(world.worldDir, world.dimension, range, data.difficulty ?? 2, data.worldTime ?? 0);
          if (values.length !== chunkCount(range)) return null;
          const pixels = await pool.paint({ type: "local-difficulty", tile: c, range, values: Float64Array.from(values) });
          return pixels ? { pixels } : null;
        },
      },
      { zIndex: 5, minZoom: EXTREME_MIN_ZOOM },
    );
  }
}
