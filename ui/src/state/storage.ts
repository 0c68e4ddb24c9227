// What the page keeps in browser storage. Every read tolerates a missing or
// unparsable value by using the default.

import { folderKey, folderName } from "../lib/paths";
import { seedHexKey } from "../lib/seed";
import { isVersionKey } from "../lib/versions";
import { isPin, isSavedRoute, pregenSettings, viewValueFits } from "./storage-shape";
import {
  DEFAULT_ENABLED_MARKER_GROUPS,
  PERSISTED_VIEW_FIELDS,
  PERSISTED_WORLD_FIELDS,
  defaultViewSettings,
  defaultWorldState,
  type Pin,
  type SavedRoute,
  type ViewSettings,
  type WorldState,
} from "./types";

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export const KEYS = {
  session: "wrenfold:session",
  worldSettings: "wrenfold:world-settings",
  pins: "wrenfold:pins",
  routes: "wrenfold:routes",
  recentWorlds: "wrenfold:recentWorlds",
  nudgesSeen: "wrenfold:nudgesSeen",
  nudgeActionCount: "wrenfold:nudgeActionCount",
  siteOutputDir: "quillmere.siteOutputDir",
  siteOutputDirs: "quillmere.siteOutputDirs",
  siteOwners: "quillmere.siteOwners",
  railPanelWidth: "rail-panel-width",
} as const;

export const MARKER_GROUPS_VERSION = 2;
export const RECENT_WORLDS_MAX = 5;

export function dismissedKey(seed: bigint): string {
  return "wrenfold:dismissed:" + seedHexKey(seed);
}

/**
 * Kept in the tab's session storage (a reload keeps it, a new window or
 * program start does not): the level.dat of the world open in the page.
 */
export const TAB_KEYS = {
  openWorld: "wrenfold:openWorld",
} as const;

/** The tab's session storage; an in-memory store when the browser refuses it. */
export function tabStore(): KeyValueStore {
  try {
    const probe = "wrenfold:probe";
    sessionStorage.setItem(probe, "1");
    sessionStorage.removeItem(probe);
    return sessionStorage;
  } catch {
    return memoryStore();
  }
}

/** The level.dat to open again after a reload, or null. */
export function worldToReopen(tab: KeyValueStore): string | null {
  const path = readJson(tab, TAB_KEYS.openWorld);
  return typeof path === "string" && path !== "" ? path : null;
}

/** Remembers the open world for a reload (null: none, a seed alone). */
export function rememberOpenWorld(tab: KeyValueStore, levelDatPath: string | null): void {
  if (levelDatPath === null) {
    try {
      tab.removeItem(TAB_KEYS.openWorld);
    } catch {
      // Nothing to forget where storage is refused.
    }
  } else writeJson(tab, TAB_KEYS.openWorld, levelDatPath);
}

/** An in-memory store, for tests and for a page whose browser storage is unavailable. */
export function memoryStore(initial: Record<string, string> = {}): KeyValueStore & { data: Map<string, string> } {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => void data.set(k, String(v)),
    removeItem: (k) => void data.delete(k),
  };
}

export function readJson(store: KeyValueStore, key: string): unknown {
  try {
    const text = store.getItem(key);
    return text === null ? undefined : JSON.parse(text);
  } catch {
    return undefined;
  }
}

export function writeJson(store: KeyValueStore, key: string, value: unknown): void {
  try {
    store.setItem(key, JSON.stringify(value));
  } catch (err) {
    console.warn(`Could not store ${key}:`, err);
  }
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** The arrays of a stored object of lists by key; any other member is dropped. */
function listsByKey<T>(raw: unknown): Record<string, T[]> {
  const out: Record<string, T[]> = {};
  if (isObject(raw)) for (const [k, v] of Object.entries(raw)) if (Array.isArray(v)) out[k] = v as T[];
  return out;
}

export interface StoredSession {
  world: Partial<WorldState>;
  view: Partial<ViewSettings>;
}

/** The persisted view of "wrenfold:session", with the fallbacks for older records. */
export function loadSession(store: KeyValueStore): StoredSession {
  const raw = readJson(store, KEYS.session);
  const rec = isObject(raw) ? raw : {};
  const world: Partial<WorldState> = {};
  const view: Partial<ViewSettings> = {};
  const defView = defaultViewSettings();
  const defWorld = defaultWorldState();

  if (isVersionKey(rec.selectedVersion)) world.selectedVersion = rec.selectedVersion;
  if (rec.dimension === "overworld" || rec.dimension === "nether" || rec.dimension === "end") world.dimension = rec.dimension;
  const dimension = world.dimension ?? defWorld.dimension;
  if (isObject(rec.structuresByDimension)) {
    const byDim: Record<string, string[]> = { ...defWorld.structuresByDimension };
    for (const [d, list] of Object.entries(rec.structuresByDimension)) {
      if (Array.isArray(list)) byDim[d] = list.filter((s): s is string => typeof s === "string");
    }
    world.structuresByDimension = byDim;
  } else if (Array.isArray(rec.enabledStructures)) {
    world.structuresByDimension = {
      ...defWorld.structuresByDimension,
      [dimension]: rec.enabledStructures.filter((s): s is string => typeof s === "string"),
    };
  }
  if (world.structuresByDimension) world.enabledStructures = world.structuresByDimension[dimension] ?? [];
  if (Array.isArray(rec.disabledStructureVariants))
    world.disabledStructureVariants = rec.disabledStructureVariants.filter((s): s is string => typeof s === "string");
  if (typeof rec.notableLootOnly === "boolean") world.notableLootOnly = rec.notableLootOnly;

  const groupsCurrent = rec.markerGroupsVersion === MARKER_GROUPS_VERSION;
  for (const field of PERSISTED_VIEW_FIELDS) {
    if (!Object.prototype.hasOwnProperty.call(rec, field)) continue;
    if ((field === "markerGroupDefs" || field === "enabledMarkerGroups") && !groupsCurrent) continue;
    const value = rec[field];
    if (viewValueFits(field, value, defView[field])) (view as Record<string, unknown>)[field] = value;
  }
  // A Y window upside down is no window: both ends fall back.
  if (view.yFilterLow !== undefined && view.yFilterHigh !== undefined && view.yFilterLow >= view.yFilterHigh) {
    delete view.yFilterLow;
    delete view.yFilterHigh;
  }

  // The Y window of older records.
  const num = (v: unknown) => (Number.isInteger(v) && Math.abs(v as number) <= 1024 ? (v as number) : undefined);
  const radius = num(rec.markerYFilterRadius);
  if (view.yFilterLow === undefined) {
    const low = num(rec.markerYLow) ?? (radius !== undefined ? -radius : undefined);
    if (low !== undefined) view.yFilterLow = low;
  }
  if (view.yFilterHigh === undefined) {
    const high = num(rec.markerYHigh) ?? (radius !== undefined ? radius : undefined);
    if (high !== undefined) view.yFilterHigh = high;
  }
  return { world, view };
}

/** The record written to "wrenfold:session". */
export function sessionRecord(world: WorldState, view: ViewSettings): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const f of PERSISTED_WORLD_FIELDS) out[f] = world[f];
  for (const f of PERSISTED_VIEW_FIELDS) out[f] = view[f];
  out.markerGroupsVersion = MARKER_GROUPS_VERSION;
  return out;
}

/** The key of a world's pins and routes: its level.dat path, or "seed:" + seed for a manual seed. */
export function worldKey(world: Pick<WorldState, "levelDatPath" | "seedData">): string | null {
  if (world.levelDatPath) return world.levelDatPath;
  if (world.seedData) return "seed:" + world.seedData.seed;
  return null;
}

const OLD_PIN_KEY = /^(seed:-?\d+):[A-Z0-9_]+$/;

/**
 * The stored pins object with keys of the older form "seed:SEED:VERSION"
 * merged into "seed:SEED" (a pin whose x, z and dimension already exist there
 * is dropped). Returns the object and whether it changed.
 */
export function migratePins(raw: unknown): { pins: Record<string, Pin[]>; changed: boolean } {
  const pins = listsByKey<Pin>(raw);
  let changed = false;
  for (const key of Object.keys(pins)) {
    const m = OLD_PIN_KEY.exec(key);
    if (!m) continue;
    const target = (pins[m[1]] ??= []);
    for (const pin of pins[key]) {
      if (!target.some((p) => p.x === pin.x && p.z === pin.z && p.dimension === pin.dimension)) target.push(pin);
    }
    delete pins[key];
    changed = true;
  }
  return { pins, changed };
}

export function loadAllPins(store: KeyValueStore): Record<string, Pin[]> {
  const { pins, changed } = migratePins(readJson(store, KEYS.pins));
  if (changed) writeJson(store, KEYS.pins, pins);
  return pins;
}

/** The pins of a world; a stored pin of another shape is left out. */
export function loadPins(store: KeyValueStore, key: string): Pin[] {
  return (loadAllPins(store)[key] ?? []).filter(isPin);
}

export function savePins(store: KeyValueStore, key: string, list: Pin[]): void {
  const all = loadAllPins(store);
  all[key] = list;
  writeJson(store, KEYS.pins, all);
}

function loadAllRoutes(store: KeyValueStore): Record<string, SavedRoute[]> {
  return listsByKey<SavedRoute>(readJson(store, KEYS.routes));
}

/** The saved routes of a world; a stored route of another shape is left out. */
export function loadRoutes(store: KeyValueStore, key: string): SavedRoute[] {
  return (loadAllRoutes(store)[key] ?? []).filter(isSavedRoute);
}

export function saveRoutes(store: KeyValueStore, key: string, list: SavedRoute[]): void {
  const all = loadAllRoutes(store);
  all[key] = list;
  writeJson(store, KEYS.routes, all);
}

export function loadRecentWorlds(store: KeyValueStore): string[] {
  const raw = readJson(store, KEYS.recentWorlds);
  return Array.isArray(raw) ? raw.filter((p): p is string => typeof p === "string").slice(0, RECENT_WORLDS_MAX) : [];
}

/** Moves a level.dat path to the front of the recent worlds (each once, at most five) and stores the list. */
export function pushRecentWorld(store: KeyValueStore, path: string): string[] {
  const list = [path, ...loadRecentWorlds(store).filter((p) => p !== path)].slice(0, RECENT_WORLDS_MAX);
  writeJson(store, KEYS.recentWorlds, list);
  return list;
}

export interface WorldSettings {
  unlimitedCache: boolean;
  pregen: { radiusBlocks: number; includeChunks: boolean; includeBiomes: boolean };
  pregenCompletedAt: number | null;
}

export function defaultWorldSettings(): WorldSettings {
  return { unlimitedCache: false, pregen: { radiusBlocks: 10000, includeChunks: true, includeBiomes: true }, pregenCompletedAt: null };
}

export function loadWorldSettings(store: KeyValueStore, worldDir: string): WorldSettings {
  const all = readJson(store, KEYS.worldSettings);
  const rec = isObject(all) && isObject(all[worldDir]) ? (all[worldDir] as Record<string, unknown>) : {};
  const def = defaultWorldSettings();
  return {
    unlimitedCache: typeof rec.unlimitedCache === "boolean" ? rec.unlimitedCache : def.unlimitedCache,
    pregen: pregenSettings(rec.pregen, def.pregen),
    pregenCompletedAt: typeof rec.pregenCompletedAt === "number" && Number.isFinite(rec.pregenCompletedAt) ? rec.pregenCompletedAt : null,
  };
}

export function saveWorldSettings(store: KeyValueStore, worldDir: string, settings: WorldSettings): void {
  const all = readJson(store, KEYS.worldSettings);
  const next = isObject(all) ? { ...all } : {};
  next[worldDir] = settings;
  try {
    store.setItem(KEYS.worldSettings, JSON.stringify(next));
  } catch {
    // A failure to store world settings is ignored.
  }
}

export function loadStringList(store: KeyValueStore, key: string): string[] {
  const raw = readJson(store, key);
  return Array.isArray(raw) ? raw.filter((s): s is string => typeof s === "string") : [];
}

export function loadActionCount(store: KeyValueStore): number {
  try {
    const n = Number.parseInt(store.getItem(KEYS.nudgeActionCount) ?? "", 10);
    return Number.isFinite(n) && n >= 0 ? n : 0;
  } catch {
    return 0;
  }
}

export function saveActionCount(store: KeyValueStore, count: number): void {
  try {
    store.setItem(KEYS.nudgeActionCount, String(count));
  } catch {
    // ignored
  }
}

export { DEFAULT_ENABLED_MARKER_GROUPS };

/** Width of the rail's panel: default, and the range it is kept in. */
export const RAIL_WIDTH_DEFAULT = 264;
export const RAIL_WIDTH_MIN = 200;
export const RAIL_WIDTH_MAX = 600;

export function clampRailWidth(width: number): number {
  return Math.min(RAIL_WIDTH_MAX, Math.max(RAIL_WIDTH_MIN, Math.round(width)));
}

/** The stored panel width (plain decimal pixels), clamped; anything but a plain number gives the default. */
export function loadRailWidth(store: KeyValueStore): number {
  let text: string | null = null;
  try {
    text = store.getItem(KEYS.railPanelWidth);
  } catch {
    return RAIL_WIDTH_DEFAULT;
  }
  if (text === null || !/^\s*\d+(\.\d+)?\s*$/.test(text)) return RAIL_WIDTH_DEFAULT;
  return clampRailWidth(Number(text));
}

export function saveRailWidth(store: KeyValueStore, width: number): void {
  try {
    store.setItem(KEYS.railPanelWidth, String(clampRailWidth(width)));
  } catch {
    // The width is only a comfort; a failure to store it is ignored.
  }
}

// ---- the site export's folders ----
// "quillmere.siteOutputDir" keeps the folder chosen last (the folder dialog starts there);
// "quillmere.siteOutputDirs" the output folder chosen for each world folder; "quillmere.siteOwners"
// the world whose site each output folder holds, as far as this page exported it.

/** The world a site was exported from: its folder and the name it is shown by. */
export interface SiteOwner {
  worldDir: string;
  name: string;
}

function stringMap(store: KeyValueStore, key: string): Record<string, unknown> {
  const all = readJson(store, key);
  return isObject(all) ? { ...all } : {};
}

function writeQuietly(store: KeyValueStore, key: string, value: unknown): void {
  try {
    store.setItem(key, JSON.stringify(value));
  } catch {
    // Not remembered; the choice still holds for this page.
  }
}

/** The output folder chosen for a world, or null when none was. */
export function loadSiteFolder(store: KeyValueStore, worldDir: string): string | null {
  const v = stringMap(store, KEYS.siteOutputDirs)[worldDir];
  return typeof v === "string" && v.trim() !== "" ? v : null;
}

export function saveSiteFolder(store: KeyValueStore, worldDir: string, folder: string): void {
  const all = stringMap(store, KEYS.siteOutputDirs);
  all[worldDir] = folder;
  writeQuietly(store, KEYS.siteOutputDirs, all);
  try {
    store.setItem(KEYS.siteOutputDir, folder);
  } catch {
    // ignored as above
  }
}

/** The folder chosen last, for any world: where the folder dialog starts. */
export function lastSiteFolder(store: KeyValueStore): string | null {
  try {
    const v = store.getItem(KEYS.siteOutputDir);
    return v !== null && v.trim() !== "" ? v : null;
  } catch {
    return null;
  }
}

/** The world whose site a folder holds, when this page exported one there. */
export function siteOwnerOf(store: KeyValueStore, folder: string): SiteOwner | null {
  const v = stringMap(store, KEYS.siteOwners)[folderKey(folder)];
  if (!isObject(v) || typeof v.worldDir !== "string") return null;
  return { worldDir: v.worldDir, name: typeof v.name === "string" ? v.name : folderName(v.worldDir) };
}

export function saveSiteOwner(store: KeyValueStore, folder: string, owner: SiteOwner): void {
  const all = stringMap(store, KEYS.siteOwners);
  all[folderKey(folder)] = owner;
  writeQuietly(store, KEYS.siteOwners, all);
}
