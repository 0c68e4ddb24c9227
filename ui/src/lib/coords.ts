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
