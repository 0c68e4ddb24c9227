// The player the page centres on, follows and takes the cave window's Y from:
// the host of a single-player world (level.dat's own player), else, in a
// server world whose players live only in their own files, the first player
// the world lists (hosts first, then by name). A pure function of the summary.

import type { LevelInfo } from "../data/types";

export interface LocalPlayer {
  x: number | null;
  y: number | null;
  z: number | null;
  /** The game id of the player's dimension, when known. */
  dimension: string | null;
}

export function localPlayer(d: LevelInfo | null | undefined): LocalPlayer | null {
  if (!d) return null;
  if (d.playerX !== null || d.playerY !== null || d.playerZ !== null) return { x: d.playerX, y: d.playerY, z: d.playerZ, dimension: d.playerDimension };
  const p = d.players.find((q) => q.x !== null && q.z !== null);
  if (!p || p.x === null || p.z === null) return null;
  return { x: p.x, y: p.y, z: p.z, dimension: p.dimension || null };
}
