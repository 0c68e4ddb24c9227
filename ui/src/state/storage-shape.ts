// The shapes stored values must have to be used: each persisted view setting,
// pins, saved routes and per-world settings. A value of another shape (a
// wrong type, a number out of range, a list with a malformed entry) counts
// as absent, so its default applies. Pure functions.

import { ORE_KINDS, type MarkerGroup, type Pin, type SavedRoute, type ViewSettings } from "./types";

type Check = (v: unknown) => boolean;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const bool: Check = (v) => typeof v === "boolean";
const str: Check = (v) => typeof v === "string";
const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const between = (lo: number, hi: number): Check => (v) => finite(v) && v >= lo && v <= hi;
const intBetween = (lo: number, hi: number): Check => (v) => Number.isInteger(v) && (v as number) >= lo && (v as number) <= hi;
const listOf = (item: Check): Check => (v) => Array.isArray(v) && v.every(item);
const DIMENSIONS = ["overworld", "nether", "end"];
const dimension: Check = (v) => typeof v === "string" && DIMENSIONS.includes(v);

/** Travel modes a route leg may have. */
const TRAVEL_MODES = ["walk", "boat", "mounted", "elytra", "spectator", "nether_highway", "swim", "ice", "snow"];
const SELECTABLE_MODES = ["walk", "boat", "mounted", "elytra", "spectator", "nether_highway"];
const waypoint: Check = (v) => isObject(v) && finite(v.x) && finite(v.z);
const colour: Check = (v) => typeof v === "string" && /^#[0-9a-fA-F]{6}$/.test(v);

export const UI_SCALE_VALUES = [0.8, 1, 1.25, 1.5];

export function isMarkerGroup(v: unknown): v is MarkerGroup {
  return isObject(v) && typeof v.id === "string" && v.id !== "" && str(v.name) && colour(v.color) && listOf(str)(v.beTypes) && listOf(str)(v.entityTypes);
}

const opacity = between(0, 1);
const mapZoom = intBetween(-2, 8);
const caveZoom = intBetween(-2, 7);
const yOffset = intBetween(-1024, 1024);

/** The shape each persisted view setting must have. */
export const VIEW_SHAPES: { [K in keyof ViewSettings]?: Check } = {
  biomeOpacity: opacity,
  chunkOpacity: opacity,
  slimeOpacity: opacity,
  oreOpacity: opacity,
  carverOpacity: opacity,
  chunkDataMinZoom: mapZoom,
  markerMinZoom: mapZoom,
  caveZoomMinOverworld: caveZoom,
  caveZoomMinNether: caveZoom,
  zoom: intBetween(-10, 8),
  structureMinZoom: (v) => isObject(v) && mapZoom(v.common) && mapZoom(v.uncommon) && mapZoom(v.rare),
  markerGroupDefs: listOf(isMarkerGroup),
  enabledMarkerGroups: listOf(str),
  oreFeatureTypes: listOf((o) => typeof o === "string" && ORE_KINDS.includes(o)),
  yFilterLow: yOffset,
  yFilterHigh: yOffset,
  biomeMode: (v) => v === "surface" || v === "underground",
  uiScale: (v) => UI_SCALE_VALUES.includes(v as number),
  rulerWaypoints: listOf(waypoint),
  rulerLegModes: listOf((m) => typeof m === "string" && TRAVEL_MODES.includes(m)),
  rulerCurrentMode: (m) => typeof m === "string" && SELECTABLE_MODES.includes(m),
  activeRouteId: (v) => v === null || str(v),
  boatMinSegmentBlocks: between(0, 200),
};

/** Whether a stored view setting may be used: its own shape, or for plain switches the default's type. */
export function viewValueFits(field: keyof ViewSettings, value: unknown, fallback: unknown): boolean {
  const check = VIEW_SHAPES[field];
  if (check) return check(value);
  if (typeof fallback === "boolean") return bool(value);
  return false;
}

export function isPin(v: unknown): v is Pin {
  return isObject(v) && str(v.id) && finite(v.x) && finite(v.z) && str(v.label) && dimension(v.dimension) && bool(v.crossDimensional);
}

export function isSavedRoute(v: unknown): v is SavedRoute {
  return (
    isObject(v) &&
    str(v.id) &&
    str(v.name) &&
    dimension(v.dimension) &&
    listOf(waypoint)(v.waypoints) &&
    listOf((m) => typeof m === "string" && TRAVEL_MODES.includes(m))(v.legModes) &&
    finite(v.createdAt)
  );
}

/** The pre-generation radius users may enter. */
export const PREGEN_RADIUS_RANGE = [1000, 100000] as const;

/** Stored pre-generation settings field by field: a radius clamped to its range, each field of another type its default. */
export function pregenSettings(
  v: unknown,
  def: { radiusBlocks: number; includeChunks: boolean; includeBiomes: boolean },
): { radiusBlocks: number; includeChunks: boolean; includeBiomes: boolean } {
  if (!isObject(v)) return { ...def };
  const [lo, hi] = PREGEN_RADIUS_RANGE;
  return {
    radiusBlocks: finite(v.radiusBlocks) ? Math.min(hi, Math.max(lo, v.radiusBlocks)) : def.radiusBlocks,
    includeChunks: bool(v.includeChunks) ? (v.includeChunks as boolean) : def.includeChunks,
    includeBiomes: bool(v.includeBiomes) ? (v.includeBiomes as boolean) : def.includeBiomes,
  };
}
