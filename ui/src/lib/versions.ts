// World-generation version keys: which generator a world's data version selects.

export interface VersionRow {
  key: string;
  label: string;
  /** The lowest data version that selects this key: the first data version of that game release. */
  minDataVersion: number;
  /** The generator's version index sent to commands. */
  mcVersion: number;
}

// Scanned from the top; each lower bound is the game's first data version of
// that release (1.18: 2860, 1.19: 3105, 1.20: 3463), so 1.17 worlds keep the
// layered generator and 1.18 worlds the 1.18 biome tree.
export const VERSION_ROWS: readonly VersionRow[] = [
  { key: "MC_26_3", label: "26.3", minDataVersion: 4998, mcVersion: 35 },
  { key: "MC_26_2", label: "26.2", minDataVersion: 4903, mcVersion: 34 },
  { key: "MC_1_21_4", label: "1.21.4 – 26.1", minDataVersion: 4189, mcVersion: 28 },
  { key: "MC_1_20", label: "1.20 – 1.21.3", minDataVersion: 3463, mcVersion: 25 },
  { key: "MC_1_19", label: "1.19", minDataVersion: 3105, mcVersion: 24 },
  { key: "MC_1_18", label: "1.18", minDataVersion: 2860, mcVersion: 22 },
  { key: "MC_1_16", label: "1.16 – 1.17", minDataVersion: 2566, mcVersion: 20 },
];

export const DEFAULT_VERSION_KEY = "MC_1_21_4";
const FALLBACK_KEY = "MC_1_16";

export function versionKeyForDataVersion(dataVersion: number): string {
  for (const row of VERSION_ROWS) if (dataVersion >= row.minDataVersion) return row.key;
  return FALLBACK_KEY;
}

export function versionRow(key: string): VersionRow | undefined {
  return VERSION_ROWS.find((r) => r.key === key);
}

/** The generator's version index of a key (0, "unknown", for a key that is not in the table). */
export function mcVersionOf(key: string): number {
  return versionRow(key)?.mcVersion ?? 0;
}

/** Whether the key selects 1.18 or later (the climate-noise generator). */
export function isAtLeast118(key: string): boolean {
  return mcVersionOf(key) >= 22;
}

export function isVersionKey(value: unknown): value is string {
  return typeof value === "string" && VERSION_ROWS.some((r) => r.key === value);
}

export const WORLD_TYPES: readonly { id: string; label: string }[] = [
  { id: "default", label: "Default" },
  { id: "large_biomes", label: "Large Biomes" },
  { id: "amplified", label: "Amplified" },
  { id: "flat", label: "Flat" },
  { id: "single_biome", label: "Single Biome" },
  { id: "custom", label: "Custom" },
];

export function worldFlagsOf(worldType: string): number {
  return worldType === "large_biomes" ? 1 : 0;
}
