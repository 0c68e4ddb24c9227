// The two exports' arithmetic and texts without a page: the map image's size
// estimate and proposed file name, the texts of its progress, and the site
// export's parameter record and progress label. Pure functions.

import { STRUCTURE_CATALOGUE } from "../../data/structure-catalogue";
import { worldCavePresets, type CavePreset, type WorldVersion } from "../../lib/y-window";
import type { LevelInfo } from "../../data/types";
import { folderKey } from "../../lib/paths";
import type { SiteOwner } from "../../state/storage";

// ---- the map image ----

export const RESOLUTIONS = [1, 2, 4] as const;
export type BlocksPerPixel = (typeof RESOLUTIONS)[number];

export function resolutionLabel(bpp: number): string {
  return bpp === 1 ? "1px / block (full detail)" : `1px / ${bpp} blocks`;
}

export function regionsFoundText(count: number | null): string {
  if (count === null) return "…";
  return `${count} ${count === 1 ? "region" : "regions"}`;
}

export interface ImageEstimate {
  width: number;
  height: number;
  megabytes: number;
}

/** The image's size: the regions' box with a region of margin all round, at the chosen resolution; null without regions. */
export function imageEstimate(regions: readonly [number, number][], bpp: number): ImageEstimate | null {
  if (regions.length === 0) return null;
  let minX = Infinity, maxX = -Infinity, minZ = Infinity, maxZ = -Infinity;
  for (const [x, z] of regions) {
    minX = Math.min(minX, x);
    maxX = Math.max(maxX, x);
    minZ = Math.min(minZ, z);
    maxZ = Math.max(maxZ, z);
  }
  const perRegion = Math.round(512 / bpp);
  const width = (maxX - minX + 3) * perRegion;
  const height = (maxZ - minZ + 3) * perRegion;
  return { width, height, megabytes: Math.round((width * height * 4) / (1024 * 1024)) };
}

/** "~1280×1280px · ~6MB TIFF". */
export function imageEstimateText(e: ImageEstimate): string {
  return `~${e.width}×${e.height}px · ~${e.megabytes}MB TIFF`;
}

const two = (n: number) => String(n).padStart(2, "0");

/** The proposed file name: the world folder's last part, "_", the UTC time as YYYY-MM-DD_HH-MM-SS, ".tiff". */
export function proposedImageName(worldDir: string, now: Date): string {
  const parts = worldDir.replace(/\\/g, "/").split("/");
  const last = parts[parts.length - 1] ?? "";
  const stamp =
    `${now.getUTCFullYear()}-${two(now.getUTCMonth() + 1)}-${two(now.getUTCDate())}` +
    `_${two(now.getUTCHours())}-${two(now.getUTCMinutes())}-${two(now.getUTCSeconds())}`;
  return `${last}_${stamp}.tiff`;
}

/**
 * The full path proposed where the path is typed by hand: the file beside the
 * world folder (in the folder that holds it, never inside the world), with the
 * world path's own separator.
 */
export function proposedImagePath(worldDir: string, name: string): string {
  const trimmed = worldDir.replace(/[\\/]+$/, "");
  const cut = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"));
  if (cut < 0) return name;
  const sep = trimmed[cut];
  return `${trimmed.slice(0, cut) || sep}${cut === 0 ? "" : sep}${name}`;
}

export interface MapExportProgress {
  done_biome: number;
  done_chunk: number;
  total: number;
}

/** The progress payload as sent, with every member a number; null when it is none. */
/**
 * What an export's answer, progress or done event says could not be read of
 * the world (a damaged Bedrock database), or null when it says nothing.
 */
export function readUnreadable(raw: unknown): string | null {
  if (typeof raw !== "object" || raw === null) return null;
  const text = (raw as Record<string, unknown>).unreadable;
  return typeof text === "string" && text !== "" ? text : null;
}

export function readMapExportProgress(raw: unknown): MapExportProgress | null {
  if (typeof raw !== "object" || raw === null) return null;
  const r = raw as Record<string, unknown>;
  const n = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : null);
  const b = n(r.done_biome), c = n(r.done_chunk), t = n(r.total);
  return b === null || c === null || t === null ? null : { done_biome: b, done_chunk: c, total: t };
}

/**
 * "37 % done", or "Starting…" before the first report: one figure, the share
 * of the image's regions filled (with biome colours or with chunks) of all of
 * them, rounded down so that 100 % means the image is whole. The program's
 * total counts every region of the image's rectangle, the empty margin too,
 * so a count of regions beside it would say two different things.
 */
export function mapExportProgressText(p: MapExportProgress | null): string {
  if (!p) return "Starting…";
  const share = p.total > 0 ? Math.min(100, Math.floor((100 * (p.done_biome + p.done_chunk)) / p.total)) : 0;
  return `${share} % done`;
}

// ---- the site ----

export const SITE_DIMENSIONS = ["overworld", "nether", "end"] as const;

export interface SiteLayers {
  includeBiomeTiles: boolean;
  includeUndergroundTiles: boolean;
  includeChunkTiles: boolean;
  includeChunkHideWaterTiles: boolean;
  includeCaveTiles: boolean;
  includeOreVeins: boolean;
  includeCarvers: boolean;
  includeLocalDifficulty: boolean;
  /** Roll the chest loot of every structure kind that has chests, so that the site's pop-ups list it as the map does. */
  includeStructureLoot: boolean;
}

export const DEFAULT_SITE_LAYERS: SiteLayers = {
  includeBiomeTiles: true,
  includeUndergroundTiles: false,
  includeChunkTiles: true,
  includeChunkHideWaterTiles: false,
  includeCaveTiles: false,
  includeOreVeins: false,
  includeCarvers: false,
  includeLocalDifficulty: false,
  includeStructureLoot: true,
};

/** The structure kinds whose chest loot a site can hold: those with chests, in catalogue order. */
export const LOOT_STRUCTURES: readonly string[] = STRUCTURE_CATALOGUE.filter((s) => s.structNumber !== null).map((s) => s.type);

/**
 * The cave presets the site bakes: the checked dimensions except the End, each
 * with its presets that reach into the world's heights; none without cave tiles.
 */
export function siteCavePresets(dimensions: readonly string[], caveTiles: boolean, world?: WorldVersion | null): Record<string, CavePreset[]> {
  const out: Record<string, CavePreset[]> = {};
  if (!caveTiles) return out;
  for (const d of dimensions) if (d !== "end") out[d] = worldCavePresets(d, world).map((p) => ({ ...p }));
  return out;
}

/**
 * The cave layer's label: how many presets each checked dimension bakes (the
 * End bakes none), as the world's heights give them: "Cave-mode tiles
 * (presets: 2 overworld, 3 nether)".
 */
export function caveTilesLabel(dimensions: readonly string[], world?: WorldVersion | null): string {
  const counts = Object.entries(siteCavePresets(dimensions, true, world)).map(([d, list]) => `${list.length} ${d}`);
  if (counts.length > 0) return `Cave-mode tiles (presets: ${counts.join(", ")})`;
  return dimensions.includes("end") ? "Cave-mode tiles (none for the End)" : "Cave-mode tiles";
}

/**
 * What every site holds whatever layers are picked. A Bedrock world's site has
 * no structures nor End gateway links (both are predicted from the seed by
 * Java world generation); its spawn marker is the one its level.dat names.
 */
export function alwaysIncludedText(edition: string | null | undefined): string {
  return edition === "bedrock"
    ? "Always included, regardless of the layers picked above: block entities, entities, POI, custom marker groups and the spawn marker. Bedrock worlds get no structures or End gateway links: those are predicted from the seed by Java world generation."
    : "Always included, regardless of the layers picked above: structures, block entities, entities, POI, custom marker groups, the spawn marker, and (End) gateway links.";
}

/** The game's world border when a world stores none. */
export const DEFAULT_BORDER_SIZE = 60000000;

export interface SiteExportInput {
  worldDir: string;
  outputDir: string;
  info: LevelInfo;
  seedLow: number;
  seedHigh: number;
  mcVersion: number;
  worldFlags: number;
  worldType: string;
  dimensions: readonly string[];
  layers: SiteLayers;
  defaultSettings: unknown;
  markerGroups: unknown;
}

/** The `params` record of the site export. */
export function siteExportParams(i: SiteExportInput): Record<string, unknown> {
  const d = i.info;
  return {
    worldDir: i.worldDir,
    edition: d.edition,
    outputDir: i.outputDir,
    seedLow: i.seedLow,
    seedHigh: i.seedHigh,
    mcVersion: i.mcVersion,
    worldFlags: i.worldFlags,
    levelName: d.levelName,
    dataVersion: d.dataVersion,
    versionName: d.versionName,
    worldType: i.worldType,
    difficulty: d.difficulty,
    worldTime: d.worldTime ?? 0,
    // A world without a stored border has the game's default one.
    borderCenterX: d.borderCenterX ?? 0,
    borderCenterZ: d.borderCenterZ ?? 0,
    borderSize: d.borderSize ?? DEFAULT_BORDER_SIZE,
    gameRules: d.gameRules,
    allowCommands: d.allowCommands ?? null,
    dimensions: [...i.dimensions],
    includeBiomeTiles: i.layers.includeBiomeTiles,
    includeUndergroundTiles: i.layers.includeUndergroundTiles,
    includeChunkTiles: i.layers.includeChunkTiles,
    includeChunkHideWaterTiles: i.layers.includeChunkHideWaterTiles,
    caveRangePresets: siteCavePresets(i.dimensions, i.layers.includeCaveTiles, i.info),
    includeOreVeins: i.layers.includeOreVeins,
    includeCarvers: i.layers.includeCarvers,
    includeLocalDifficulty: i.layers.includeLocalDifficulty,
    rollLootFor: i.layers.includeStructureLoot ? [...LOOT_STRUCTURES] : [],
    defaultSettings: i.defaultSettings,
    markerGroups: i.markerGroups,
  };
}

export interface SiteProgress {
  stage: string;
  done: number;
  total: number;
  dimension?: string;
}

export function readSiteProgress(raw: unknown): SiteProgress | null {
  if (typeof raw !== "object" || raw === null) return null;
  const r = raw as Record<string, unknown>;
  if (typeof r.stage !== "string") return null;
  const n = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  return { stage: r.stage, done: n(r.done), total: n(r.total), ...(typeof r.dimension === "string" ? { dimension: r.dimension } : {}) };
}

/** "tiles — overworld (3 / 40)", "data (7)", "Starting…" before the first report. */
export function siteProgressLabel(p: SiteProgress | null): string {
  if (!p) return "Starting…";
  let text = p.stage;
  if (p.dimension) text += " — " + p.dimension;
  if (p.total > 0) text += ` (${p.done} / ${p.total})`;
  else if (p.done > 0) text += ` (${p.done})`;
  return text;
}

/** The bar's share of done / total, capped at 100 %. */
export function siteProgressFraction(p: SiteProgress | null): number {
  if (!p || p.total <= 0) return 0;
  return Math.min(1, Math.max(0, p.done / p.total));
}

/** The world whose site a folder holds when that is not the open world (compared as folders), or null. */
export function otherWorldsSite(owner: SiteOwner | null, worldDir: string | null): SiteOwner | null {
  return owner !== null && worldDir !== null && folderKey(owner.worldDir) !== folderKey(worldDir) ? owner : null;
}

/** Whether a typed output path is absolute (a POSIX path, a drive path or a network share). */
export function isAbsolutePath(p: string): boolean {
  return p.startsWith("/") || /^[A-Za-z]:[\\/]/.test(p) || p.startsWith("\\\\");
}
