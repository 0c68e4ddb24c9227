// Tile pre-generation, the part without a page: which tiles a run renders
// (biome tiles around the spawn, chunk tiles of every region the world has),
// how many that is, and a small runner that works a list of jobs a few at a
// time until it is done or cancelled. Pure; the runner's jobs run on the
// page's script thread as promises.

export const RADIUS_MIN = 1000;
export const RADIUS_MAX = 100000;
export const RADIUS_DEFAULT = 10000;
/** Jobs of one phase in flight at once. */
export const PREGEN_PARALLEL = 4;

const BIOME_ZOOMS = [0, 1, 2];
const CHUNK_ZOOMS = [3, 4];

/** The block edge of a 128-pixel tile at a zoom. */
export function tileEdge(zoom: number): number {
  return (128 * 16) / 2 ** zoom;
}

/** The radius of a typed entry: kept within 1000 to 100000; anything that is not a number counts as 10000. */
export function pregenRadius(entry: string | number): number {
  const text = typeof entry === "number" ? String(entry) : entry.trim();
  const n = text === "" ? Number.NaN : Number(text);
  if (!Number.isFinite(n)) return RADIUS_DEFAULT;
  return Math.min(RADIUS_MAX, Math.max(RADIUS_MIN, Math.round(n)));
}

export interface TileJob {
  kind: "biome" | "chunk";
  zoom: number;
  tileX: number;
  tileY: number;
}

/** Biome tiles of zooms 0 to 2 that cover the spawn ± radius. */
export function biomeJobs(spawnX: number, spawnZ: number, radius: number): TileJob[] {
  const jobs: TileJob[] = [];
  for (const zoom of BIOME_ZOOMS) {
    const edge = tileEdge(zoom);
    const x0 = Math.floor((spawnX - radius) / edge);
    const x1 = Math.floor((spawnX + radius) / edge);
    const y0 = Math.floor((spawnZ - radius) / edge);
    const y1 = Math.floor((spawnZ + radius) / edge);
    for (let tileY = y0; tileY <= y1; tileY++) for (let tileX = x0; tileX <= x1; tileX++) jobs.push({ kind: "biome", zoom, tileX, tileY });
  }
  return jobs;
}

/** Chunk tiles of zooms 3 and 4 that cover each region. */
export function chunkJobs(regions: readonly [number, number][]): TileJob[] {
  const jobs: TileJob[] = [];
  for (const zoom of CHUNK_ZOOMS) {
    const edge = tileEdge(zoom);
    for (const [rx, rz] of regions) {
      const x0 = Math.floor((512 * rx) / edge);
      const x1 = Math.floor((512 * rx + 511) / edge);
      const y0 = Math.floor((512 * rz) / edge);
      const y1 = Math.floor((512 * rz + 511) / edge);
      for (let tileY = y0; tileY <= y1; tileY++) for (let tileX = x0; tileX <= x1; tileX++) jobs.push({ kind: "chunk", zoom, tileX, tileY });
    }
  }
  return jobs;
}

/** The estimate shown before a run: biome tiles of the radius plus 4 + 16 tiles per region. */
export function pregenEstimate(radius: number, regionCount: number, includeBiomes: boolean, includeChunks: boolean): number {
  let n = 0;
  if (includeBiomes) {
    for (const zoom of BIOME_ZOOMS) {
      const side = Math.floor(radius / tileEdge(zoom)) * 2 + 2;
      n += side * side;
    }
  }
  if (includeChunks) n += regionCount * 20;
  return n;
}

export type PregenPhase = "Biomes" | "Chunks";

/** The progress label: "Biomes — 12 / 400 (3%)", "Done — 400 tiles rendered", "Cancelled — 12 / 400 tiles". */
export function pregenLabel(
  state: { status: "running"; phase: PregenPhase; done: number; total: number } | { status: "done"; done: number } | { status: "cancelled"; done: number; total: number },
): string {
  switch (state.status) {
    case "running": {
      const pct = state.total > 0 ? Math.floor((state.done * 100) / state.total) : 0;
      return `${state.phase} — ${state.done} / ${state.total} (${pct}%)`;
    }
    case "done":
      return `Done — ${state.done} tiles rendered`;
    case "cancelled":
      return `Cancelled — ${state.done} / ${state.total} tiles`;
  }
}

/**
 * Runs jobs at most `parallel` at a time. Every finished job, whether it
 * succeeded or failed, calls `onFinished`; once `cancelled()` answers true no
 * new job starts. Resolves when the started jobs are through, with whether the
 * whole list ran.
 */
export async function runLimited<T>(
  items: readonly T[],
  parallel: number,
  work: (item: T) => Promise<unknown>,
  onFinished: () => void,
  cancelled: () => boolean,
): Promise<boolean> {
  let next = 0;
  const lane = async () => {
    while (next < items.length && !cancelled()) {
      const item = items[next++];
      try {
        await work(item);
      } catch {
        // A failed job counts as done; the run goes on.
      }
      onFinished();
    }
  };
  await Promise.all(Array.from({ length: Math.max(1, parallel) }, lane));
  return next >= items.length && !cancelled();
}
