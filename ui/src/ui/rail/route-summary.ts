// The one-line summary of a saved route: its legs, length and travel time at
// the speeds of the legs' travel modes.

/** Blocks per second of each travel mode; the Nether highway covers distances divided by 8. */
export const MODE_SPEEDS: Record<string, number> = {
  walk: 4.317,
  boat: 8,
  mounted: 9,
  elytra: 35,
  spectator: 21.6,
  nether_highway: 4.317,
  swim: 2.2,
  ice: 3,
  snow: 3.5,
};

/** Distances: from 10,000 one decimal and "k", else rounded with thousands separators. */
export function formatDistance(blocks: number): string {
  if (blocks >= 10000) return (blocks / 1000).toFixed(1) + "k";
  return Math.round(blocks).toLocaleString("en-US");
}

/** Times: under a minute n + "s", else m + "m " + s + "s". */
export function formatDuration(seconds: number): string {
  const total = Math.round(seconds);
  if (total < 60) return `${total}s`;
  return `${Math.floor(total / 60)}m ${total % 60}s`;
}

export function legSeconds(distance: number, mode: string): number {
  const speed = MODE_SPEEDS[mode] ?? MODE_SPEEDS.walk;
  return (mode === "nether_highway" ? distance / 8 : distance) / speed;
}

export function routeSummary(waypoints: { x: number; z: number }[], legModes: string[]): string {
  let length = 0;
  let time = 0;
  const legs = Math.max(0, waypoints.length - 1);
  for (let i = 0; i < legs; i++) {
    const d = Math.hypot(waypoints[i + 1].x - waypoints[i].x, waypoints[i + 1].z - waypoints[i].z);
    length += d;
    time += legSeconds(d, legModes[i] ?? "walk");
  }
  return `${legs} ${legs === 1 ? "leg" : "legs"} · ${formatDistance(length)} blocks · ${formatDuration(time)}`;
}
