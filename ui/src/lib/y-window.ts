// The Y window of cave mode and of the marker filter: presets and dragging.

export interface CavePreset {
  id: string;
  label: string;
  low: number;
  high: number;
}

const SURFACE_PRESETS: CavePreset[] = [
  { id: "above-ground", label: "Above Ground (Y 48 to 320)", low: 48, high: 320 },
  { id: "near-surface", label: "Near Surface (Y -16 to 48)", low: -16, high: 48 },
  { id: "mid", label: "Mid (Y -48 to -16)", low: -48, high: -16 },
  { id: "deepslate", label: "Deepslate (Y -64 to -48)", low: -64, high: -48 },
];
const NETHER_PRESETS: CavePreset[] = [
  { id: "upper-nether", label: "Upper Nether (Y 96 to 127)", low: 96, high: 127 },
  { id: "mid-nether", label: "Mid Nether (Y 32 to 95)", low: 32, high: 95 },
  { id: "lava-sea", label: "Lava Sea (Y 0 to 31)", low: 0, high: 31 },
];

export function cavePresets(dimension: string): CavePreset[] {
  return dimension === "nether" ? NETHER_PRESETS : SURFACE_PRESETS;
}

/**
 * The preset a window without a player starts on. In the Nether the top
 * preset shows little more than the roof's underside, while the middle one
 * holds what players explore (bastions, forests, fortresses); elsewhere the
 * first preset, the land above ground.
 */
export function startPreset(dimension: string): CavePreset {
  const presets = cavePresets(dimension);
  return presets.find((p) => p.id === NETHER_START_PRESET) ?? presets[0];
}

export const NETHER_START_PRESET = "mid-nether";

/** The preset a window is set to (frozen at Y 0 with the preset's range), or null. */
export function presetOfWindow(
  dimension: string,
  w: { locked: boolean; anchorY: number | null; low: number; high: number },
): CavePreset | null {
  if (w.locked || w.anchorY !== 0) return null;
  return cavePresets(dimension).find((p) => p.low === w.low && p.high === w.high) ?? null;
}

/**
 * What the gauge says of a window without a player: the preset's name, where it was frozen at a
 * player's height, or, for a window dragged to its own place (anchored at Y 0), that it is the
 * user's own (its ceiling and floor stand beside it).
 */
export function windowText(preset: CavePreset | null, centre: number): string {
  if (preset) return `${shortLabel(preset)} window`;
  return centre !== 0 ? `Frozen at Y ${centre}` : "Custom window";
}

/** A preset's label without its bracketed part: "Above Ground". */
export function shortLabel(p: CavePreset): string {
  return p.label.replace(/\s*\(.*\)\s*$/, "");
}

/** The lowest and highest block Y a world's dimension has. */
export interface HeightRange {
  bottom: number;
  top: number;
}

/** What tells a world's heights: its edition and the game version it was saved with. */
export interface WorldVersion {
  edition: "java" | "bedrock";
  versionName: string;
  dataVersion: number;
}

/** The first Java chunk format whose overworld reaches from Y -64 to 319 (the 1.18 snapshots). */
const JAVA_DEEP_WORLD_DATA_VERSION = 2825;

/** Whether a world's overworld reaches from Y -64 (1.18 and later); a version that cannot be told counts as new. */
function deepOverworld(w: WorldVersion): boolean {
  if (w.edition === "java") return w.dataVersion <= 0 ? false : w.dataVersion >= JAVA_DEEP_WORLD_DATA_VERSION;
  const m = /^(\d+)\.(\d+)/.exec(w.versionName);
  if (!m) return true;
  const major = Number(m[1]);
  const minor = Number(m[2]);
  return major > 1 || (major === 1 && minor >= 18);
}

/**
 * The heights a dimension of a world has blocks at: the Nether 0 to 127, the
 * End 0 to 255, the overworld -64 to 319 from 1.18 on (both editions) and
 * 0 to 255 before. Without a world, the overworld of today.
 */
export function worldHeights(dimension: string, world?: WorldVersion | null): HeightRange {
  if (dimension === "nether") return { bottom: 0, top: 127 };
  if (dimension === "end") return { bottom: 0, top: 255 };
  return !world || deepOverworld(world) ? { bottom: -64, top: 319 } : { bottom: 0, top: 255 };
}

/** The gauge's scale of a dimension: top and bottom Y (the overworld's top a round 320 or 256). */
export function yScale(dimension: string, world?: WorldVersion | null): { top: number; bottom: number } {
  const h = worldHeights(dimension, world);
  return { top: h.top === 127 ? 127 : h.top + 1, bottom: h.bottom };
}

/** The presets of a dimension that reach into the world's heights (a preset wholly outside them would show nothing). */
export function worldCavePresets(dimension: string, world?: WorldVersion | null): CavePreset[] {
  const h = worldHeights(dimension, world);
  return cavePresets(dimension).filter((p) => p.high >= h.bottom && p.low <= h.top);
}

/**
 * What the gauge says of a window wholly outside the world's heights, which
 * shows nothing at all; null for a window that reaches into them.
 */
export function outsideHeightsText(range: { low: number; high: number }, heights: HeightRange): string | null {
  if (range.high >= heights.bottom && range.low <= heights.top) return null;
  const where = range.high < heights.bottom ? "below" : "above";
  return `Nothing to show: this window lies ${where} this world's blocks (Y ${heights.bottom} to ${heights.top}).`;
}

/**
 * The ceiling and floor the gauge names for a window (block Y, not offsets):
 * its ends within the world's heights, as no block lies beyond them (the
 * Above Ground window of a world before 1.18 ends at Y 255, not 320). A window
 * wholly outside the heights keeps its own ends, beside the gauge's word that
 * it shows nothing.
 */
export function windowEnds(range: { low: number; high: number }, heights: HeightRange): { ceiling: number; floor: number } {
  if (outsideHeightsText(range, heights) !== null) return { ceiling: range.high, floor: range.low };
  return { ceiling: Math.min(range.high, heights.top), floor: Math.max(range.low, heights.bottom) };
}

/** What the hover bar says over a column in which the cave window holds no block: "No block in Y -64 to -48". */
export function noBlockText(centre: number, w: { low: number; high: number }, heights: HeightRange): string {
  const ends = windowEnds({ low: centre + w.low, high: centre + w.high }, heights);
  return `No block in Y ${ends.floor} to ${ends.ceiling}`;
}

export type DragPart = "band" | "ceiling" | "floor";

/**
 * The window after dragging one part by `deltaBlocks` (rounded to a multiple
 * of 10): the band stays inside the scale and the ceiling at least 10 above the floor.
 */
export function dragWindow(
  part: DragPart,
  w: { low: number; high: number },
  centre: number,
  deltaBlocks: number,
  scale: { top: number; bottom: number },
): { low: number; high: number } {
  const d = Math.round(deltaBlocks / 10) * 10;
  const minLow = scale.bottom - centre;
  const maxHigh = scale.top - centre;
  if (part === "band") {
    let shift = d;
    if (w.low + shift < minLow) shift = minLow - w.low;
    if (w.high + shift > maxHigh) shift = maxHigh - w.high;
    return { low: w.low + shift, high: w.high + shift };
  }
  if (part === "ceiling") return { low: w.low, high: Math.min(maxHigh, Math.max(w.high + d, w.low + 10)) };
  return { low: Math.max(minLow, Math.min(w.low + d, w.high - 10)), high: w.high };
}
