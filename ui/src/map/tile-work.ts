// The tile and marker work of one page: its job queues and the timing statistics of its
// tile layers. One instance per page, owned by the app and shared by the map,
// the rendering indicator and the debug overlay; the page's single script
// thread is its only user.

import { JobQueue } from "../lib/job-queue";

/**
 * Timing statistics of one tile layer, for the debug overlay. Each timing
 * keeps its own count: requests that answered nothing or were abandoned are
 * timed but are not rendered tiles, and only image answers are decoded.
 */
export interface LayerStats {
  rendered: number;
  cached: number;
  invokes: number;
  invokeMs: number;
  invokePeakMs: number;
  decodes: number;
  decodeMs: number;
  decodePeakMs: number;
}

/** Adds one request's time. */
export function recordInvoke(s: LayerStats, ms: number): void {
  s.invokes++;
  s.invokeMs += ms;
  s.invokePeakMs = Math.max(s.invokePeakMs, ms);
}

/** Adds one image decode's time. */
export function recordDecode(s: LayerStats, ms: number): void {
  s.decodes++;
  s.decodeMs += ms;
  s.decodePeakMs = Math.max(s.decodePeakMs, ms);
}

export class TileStats {
  private readonly byLayer = new Map<string, LayerStats>();
  /** Tile images being decoded now. */
  decodesInFlight = 0;

  of(name: string): LayerStats {
    let s = this.byLayer.get(name);
    if (!s) {
      s = { rendered: 0, cached: 0, invokes: 0, invokeMs: 0, invokePeakMs: 0, decodes: 0, decodeMs: 0, decodePeakMs: 0 };
      this.byLayer.set(name, s);
    }
    return s;
  }

  reset(): void {
    this.byLayer.clear();
  }
}

export class TileWork {
  readonly biomeSurface = new JobQueue("biome/surface", 16);
  readonly biomeUnderground = new JobQueue("biome/underground", 8);
  readonly chunk = new JobQueue("chunk", 4);
  readonly localDifficulty = new JobQueue("localdifficulty", 4);
  readonly oreVein = new JobQueue("orevein", 4);
  readonly oreFeature = new JobQueue("orefeature", 4);
  readonly carver = new JobQueue("carver", 4);
  /** The static twins: an exported site's tiles of the overlays. */
  readonly oreVeinStatic = new JobQueue("orevein/static", 4);
  readonly carverStatic = new JobQueue("carver/static", 4);
  readonly localDifficultyStatic = new JobQueue("localdifficulty/static", 4);
  /** Unlimited queues of the structure scans and the two marker loaders. */
  readonly structure = new JobQueue("structure");
  readonly blockEntity = new JobQueue("blockentity");
  readonly entity = new JobQueue("entity");
  readonly stats = new TileStats();

  /** Every queue, in the order the debug overlay lists them. */
  all(): JobQueue[] {
    return [
      this.biomeSurface,
      this.biomeUnderground,
      this.chunk,
      this.localDifficulty,
      this.oreVein,
      this.oreFeature,
      this.carver,
      this.oreVeinStatic,
      this.carverStatic,
      this.localDifficultyStatic,
      this.structure,
      this.blockEntity,
      this.entity,
    ];
  }

  /** Stops starting jobs (the page is hidden) or starts them again. */
  setPaused(paused: boolean): void {
    for (const q of this.all()) (paused ? q.pause() : q.resume());
  }
}
