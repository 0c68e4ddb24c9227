// World-generation version keys: which generator a world's data version selects.

export interface VersionRow {
  key: string;
  label: string;
  /** The lowest data version that selects this key: the first data version of that game release. */
  minDataVersion: number;
  /** The generator's version index sent to commands. */
  mcVersion: number;
}

// Scanned from the top. Each row sends the generator's version index of the
// releases it covers, and its lower bound is the game's first data version of
// the oldest of them: 1.17 2724, 1.18 2860, 1.19 3105, 1.19.3 3218, 1.20 3463,
// 1.21 3953, 1.21.2 4080, 1.21.4 4189, 26.1 4786, 26.2 4903, 26.3 4998.
// Keys once stored by the page keep their meaning for the releases they name
// ("MC_1_19" is the generator of 1.19.3 and 1.19.4, index 24).
export const VERSION_ROWS: readonly VersionRow[] = [
  { key: "MC_26_3", label: "26.3", minDataVersion: 4998, mcVersion: 35 },
  { key: "MC_26_2", label: "26.2", minDataVersion: 4903, mcVersion: 34 },
  { key: "MC_26_1", label: "26.1", minDataVersion: 4786, mcVersion: 33 },
  { key: "MC_1_21_4", label: "1.21.4 – 1.21.11", minDataVersion: 4189, mcVersion: 28 },
  { key: "MC_1_21_2", label: "1.21.2 – 1.21.3", minDataVersion: 4080, mcVersion: 27 },
  { key: "MC_1_21", label: "1.21 – 1.21.1", minDataVersion: 3953, mcVersion: 26 },
  { key: "MC_1_20", label: "1.20 – 1.20.6", minDataVersion: 3463, mcVersion: 25 },
  { key: "MC_1_19", label: "1.19.3 – 1.19.4", minDataVersion: 3218, mcVersion: 24 },
  { key: "MC_1_19_2", label: "1.19 – 1.19.2", minDataVersion: 3105, mcVersion: 23 },
  { key: "MC_1_18", label: "1.18", minDataVersion: 2860, mcVersion: 22 },
  { key: "MC_1_17", label: "1.17", minDataVersion: 2724, mcVersion: 21 },
  { key: "MC_1_16", label: "1.16", minDataVersion: 2566, mcVersion: 20 },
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
