// Block coordinates typed by the user: whole numbers inside the game's world
// limit, with a message that says what is wrong with anything else.

/** The game's world limit: block coordinates lie within ±30,000,000. */
export const WORLD_LIMIT = 30_000_000;

export type CoordReading = { value: number } | { error: string };

const fmt = (n: number) => n.toLocaleString("en-US");

/** Reads one typed coordinate named `name` ("X", "Z"): an optional sign and digits, inside the world limit. */
export function readBlockCoord(text: string, name: string): CoordReading {
  const t = text.trim();
  if (t === "") return { error: `Enter ${name}: a whole number of blocks.` };
  if (!/^[+-]?\d+$/.test(t)) return { error: `${name} must be a whole number, like 1000 or -250 (no separators).` };
  const value = Number(t);
  if (!(Math.abs(value) <= WORLD_LIMIT)) return { error: `${name} must lie between ${fmt(-WORLD_LIMIT)} and ${fmt(WORLD_LIMIT)}.` };
  // Number("-0") is -0; a block coordinate is plain 0.
  return { value: value === 0 ? 0 : value };
}

/** The block (x, z) of the other dimension: the Nether is the overworld divided by 8 (rounded down). */
export function crossDimensionBlock(x: number, z: number, toNether: boolean): { x: number; z: number } {
  return toNether ? { x: Math.floor(x / 8), z: Math.floor(z / 8) } : { x: x * 8, z: z * 8 };
}

/** Where the game puts a block of one dimension in another: ÷ 8 (rounded down) into the Nether, × 8 out of it, else unchanged. */
export function gameBlockIn(x: number, z: number, from: string, to: string): { x: number; z: number } {
  if (from === to) return { x, z };
  if (to === "nether") return crossDimensionBlock(x, z, true);
  if (from === "nether") return crossDimensionBlock(x, z, false);
  return { x, z };
}

/** A block rectangle: west and north edges, east and south edges (all in blocks). */
export interface BlockBounds {
  west: number;
  north: number;
  east: number;
  south: number;
}

const REGION = 512;

/**
 * Where a view moves to show explored land: null when it already holds part
 * of an explored region (or nothing is explored); else the block of the
 * explored regions nearest `target` (the first such region on a tie).
 */
export function exploredBlockNear(view: BlockBounds, regions: readonly (readonly [number, number])[], target: { x: number; z: number }): { x: number; z: number } | null {
  if (regions.length === 0) return null;
  const meets = ([rx, rz]: readonly [number, number]) =>
    rx * REGION < view.east && (rx + 1) * REGION > view.west && rz * REGION < view.south && (rz + 1) * REGION > view.north;
  if (regions.some(meets)) return null;
  let best: { x: number; z: number } | null = null;
  let bestDistance = Infinity;
  for (const [rx, rz] of regions) {
    const x = Math.min(Math.max(target.x, rx * REGION), rx * REGION + REGION - 1);
    const z = Math.min(Math.max(target.z, rz * REGION), rz * REGION + REGION - 1);
    const d = Math.hypot(x - target.x, z - target.z);
    if (d < bestDistance) {
      best = { x, z };
      bestDistance = d;
    }
  }
  return best;
}
