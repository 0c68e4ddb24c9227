// The reference shapes' geometry and texts: the spawn chunks around the
// world spawn, a chunk ticket's square and the world border. Pure functions.

import type { ChunkTicket } from "../../data/types";

/** The game's default border size: a border this wide or wider is not drawn. */
export const UNSET_BORDER_SIZE = 60_000_000;
export const DEFAULT_SPAWN_CHUNK_RADIUS = 2;

export interface BlockRect {
  x0: number;
  z0: number;
  x1: number;
  z1: number;
}

export interface SpawnChunks {
  rect: BlockRect;
  side: number;
  radius: number;
}

/** The spawn chunks: (2r + 1)² chunks centred on the spawn's chunk; no radius counts as 2, a negative one as 0. */
export function spawnChunks(spawnX: number, spawnZ: number, radius: number | null | undefined): SpawnChunks {
  const r = Math.max(0, Math.floor(radius ?? DEFAULT_SPAWN_CHUNK_RADIUS));
  const cx = Math.floor(spawnX / 16);
  const cz = Math.floor(spawnZ / 16);
  return { rect: { x0: (cx - r) * 16, z0: (cz - r) * 16, x1: (cx + r + 1) * 16, z1: (cz + r + 1) * 16 }, side: 2 * r + 1, radius: r };
}

export function spawnChunksTooltip(s: SpawnChunks): string {
  return `Spawn chunks · ${s.side}×${s.side} (radius ${s.radius})`;
}

export function ticketTooltip(t: ChunkTicket): string {
  const kind = t.ticketType === "forced" ? "Force-loaded chunk" : `Chunk ticket (${t.ticketType})`;
  return `${kind} · chunk ${t.chunkX}, ${t.chunkZ} · blocks ${16 * t.chunkX}, ${16 * t.chunkZ}`;
}

/** The border's rectangle, or null when the border is unset (as wide as the default or wider) or unknown. */
export function borderRect(centerX: number | null, centerZ: number | null, size: number | null): BlockRect | null {
  if (size === null || !(size > 0) || size >= UNSET_BORDER_SIZE) return null;
  const cx = centerX ?? 0;
  const cz = centerZ ?? 0;
  return { x0: cx - size / 2, z0: cz - size / 2, x1: cx + size / 2, z1: cz + size / 2 };
}

export function borderTooltip(centerX: number | null, centerZ: number | null, size: number): string {
  return `World border · ${size} blocks wide, centered ${centerX ?? 0}, ${centerZ ?? 0}`;
}
