// The ways of travelling a route leg: label, speed in blocks per second and
// line colour, which of them the user can pick, the biome classes that split
// walk and boat legs, and the dash pattern each mode is drawn with. Pure data
// and look-ups; no state.

export type TravelModeId = "walk" | "boat" | "mounted" | "elytra" | "spectator" | "nether_highway" | "swim" | "ice" | "snow";

export interface TravelMode {
  id: TravelModeId;
  label: string;
  /** Blocks per second; a nether highway covers the overworld distance ÷ 8 at this speed. */
  speed: number;
  color: string;
  /** Whether the user can choose it for a leg (the others only come from splitting legs by biome). */
  selectable: boolean;
}

export const WALK_SPEED = 4.317;

export const TRAVEL_MODES: readonly TravelMode[] = [
  { id: "walk", label: "On Foot", speed: WALK_SPEED, color: "#7a4520", selectable: true },
  { id: "boat", label: "By Boat", speed: 8, color: "#1f6feb", selectable: true },
  { id: "mounted", label: "Mounted", speed: 9, color: "#d29922", selectable: true },
  { id: "elytra", label: "Elytra", speed: 35, color: "#a371f7", selectable: true },
  { id: "spectator", label: "Spectator", speed: 21.6, color: "#8b949e", selectable: true },
  { id: "nether_highway", label: "Nether Highway", speed: WALK_SPEED, color: "#f85149", selectable: true },
  { id: "swim", label: "Swim", speed: 2.2, color: "#3a6b7d", selectable: false },
  { id: "ice", label: "Frozen Ocean", speed: 3, color: "#c8faff", selectable: false },
  { id: "snow", label: "Snowy Terrain", speed: 3.5, color: "#1e3a5f", selectable: false },
];

export const SELECTABLE_MODES: readonly TravelMode[] = TRAVEL_MODES.filter((m) => m.selectable);

/** The mode of an id; an unknown id (from an old stored route) travels on foot. */
export function travelMode(id: string): TravelMode {
  return TRAVEL_MODES.find((m) => m.id === id) ?? TRAVEL_MODES[0];
}

/** The speed a line's dashes reflect: a nether highway moves eight overworld blocks per block walked. */
export function effectiveSpeed(id: string): number {
  return id === "nether_highway" ? 8 * WALK_SPEED : travelMode(id).speed;
}

/** Dash and gap lengths in pixels: faster modes draw shorter dashes. */
export function dashPattern(id: string): { dash: number; gap: number } {
  const dash = Math.min(48, Math.max(4, Math.round(100 / effectiveSpeed(id))));
  return { dash, gap: Math.max(4, Math.round(dash / 2)) };
}

export type BiomeClass = "land" | "ocean" | "frozen" | "snow";

const FROZEN = new Set([10, 50]);
const OCEAN = new Set([0, 24, 44, 45, 46, 47, 48, 49]);
const SNOW = new Set([12, 13, 26, 30, 31, 158, 140, 178, 179, 180, 181]);

/** The class of a generator biome id; anything unknown (including −1) is land. */
export function biomeClass(id: number): BiomeClass {
  if (FROZEN.has(id)) return "frozen";
  if (OCEAN.has(id)) return "ocean";
  if (SNOW.has(id)) return "snow";
  return "land";
}

/** The mode a stretch of a walk or boat leg takes over a biome class. */
export function modeOverClass(legMode: string, cls: BiomeClass): TravelModeId {
  switch (cls) {
    case "ocean":
      return legMode === "boat" ? "boat" : "swim";
    case "frozen":
      return "ice";
    case "snow":
      return "snow";
    default:
      return "walk";
  }
}

/** Whether legs of this mode are split by the biomes they cross. */
export function splitsByBiome(id: string): boolean {
  return id === "walk" || id === "boat";
}
