// Share links of the static site: "?x=…&z=…&zoom=…&dim=…&filters=…". A link
// comes from anyone, so only a fixed list of view settings may come with it,
// each checked for its type and range; nothing else of a link reaches the
// page's state (and from there its stored settings). Pure functions.

import { WORLD_LIMIT } from "../lib/coords";
import { ORE_KINDS, type ViewSettings } from "./types";

const BOOLEAN_KEYS = [
  "showBiomes",
  "showChunkData",
  "hideWater",
  "showSlimeChunks",
  "showOreVeins",
  "showCopperVeins",
  "showIronVeins",
  "showOreFeatures",
  "showCarvers",
  "showChunkGrid",
  "showRegionGrid",
  "showSpawnRadius",
  "showSpawnChunks",
  "showForcedChunks",
  "showWorldBorder",
  "showStructures",
  "showMarkers",
  "showLocalDifficulty",
] as const satisfies readonly (keyof ViewSettings)[];

const OPACITY_KEYS = ["biomeOpacity", "chunkOpacity", "slimeOpacity", "oreOpacity", "carverOpacity"] as const satisfies readonly (keyof ViewSettings)[];

/** Every view setting a link may carry. */
export const SHARE_FILTER_KEYS: readonly (keyof ViewSettings)[] = [...BOOLEAN_KEYS, ...OPACITY_KEYS, "oreFeatureTypes", "biomeMode"];

/** The view settings a link carries when it includes the current filters, in the order they are written. */
export const SHARE_LINK_VIEW_KEYS = [
  "showBiomes",
  "biomeOpacity",
  "showChunkData",
  "chunkOpacity",
  "hideWater",
  "showSlimeChunks",
  "slimeOpacity",
  "showOreVeins",
  "showCopperVeins",
  "showIronVeins",
  "oreOpacity",
  "showOreFeatures",
  "oreFeatureTypes",
  "showCarvers",
  "carverOpacity",
  "showChunkGrid",
  "showRegionGrid",
  "showSpawnRadius",
  "showSpawnChunks",
  "showForcedChunks",
  "showWorldBorder",
  "showStructures",
  "showMarkers",
  "showLocalDifficulty",
  "biomeMode",
] as const satisfies readonly (keyof ViewSettings)[];

/** The filters of a link to the current view: exactly the settings above, nothing else of the view. */
export function shareFiltersOf(view: ViewSettings): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const k of SHARE_LINK_VIEW_KEYS) out[k] = Array.isArray(view[k]) ? [...(view[k] as string[])] : view[k];
  return out;
}

export const SHARE_DEFAULT_ZOOM = 2;
const DIMENSIONS = ["overworld", "nether", "end"];

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/**
 * The view settings a link's filters may set: the listed keys whose values
 * have the right type (opacities clamped to 0–1, ore kinds only known ones);
 * anything else is left out.
 */
export function shareLinkFilters(raw: unknown): Partial<ViewSettings> {
  const out: Partial<ViewSettings> = {};
  if (!isObject(raw)) return out;
  const has = (k: string) => Object.prototype.hasOwnProperty.call(raw, k);
  for (const k of BOOLEAN_KEYS) if (has(k) && typeof raw[k] === "boolean") out[k] = raw[k] as boolean;
  for (const k of OPACITY_KEYS) {
    const v = raw[k];
    if (has(k) && typeof v === "number" && Number.isFinite(v)) out[k] = Math.min(1, Math.max(0, v));
  }
  const ores = raw.oreFeatureTypes;
  if (has("oreFeatureTypes") && Array.isArray(ores) && ores.every((o) => typeof o === "string" && ORE_KINDS.includes(o))) {
    out.oreFeatureTypes = [...new Set(ores as string[])];
  }
  if (has("biomeMode") && (raw.biomeMode === "surface" || raw.biomeMode === "underground")) out.biomeMode = raw.biomeMode;
  return out;
}

export interface ShareLink {
  x: number;
  z: number;
  zoom: number;
  dimension: string;
  filters: Partial<ViewSettings>;
}

/**
 * A link's place and filters, or null when it names no place (x and z
 * missing, not numbers or outside the world, or an unknown dimension). The
 * zoom is clamped to the map's range (2 when it is not a number); filters
 * that are not a JSON object are ignored.
 */
export function readShareLink(search: string, minZoom: number, maxZoom: number): ShareLink | null {
  const q = new URLSearchParams(search);
  const coord = (name: string) => {
    const text = q.get(name);
    if (text === null || text.trim() === "") return null;
    const n = Number(text);
    return Number.isFinite(n) && Math.abs(n) <= WORLD_LIMIT ? Math.round(n) : null;
  };
  const x = coord("x");
  const z = coord("z");
  const dimension = q.get("dim") ?? "";
  if (x === null || z === null || !DIMENSIONS.includes(dimension)) return null;
  const zoomText = q.get("zoom");
  const zoomNumber = zoomText === null || zoomText.trim() === "" ? NaN : Number(zoomText);
  const zoom = Number.isFinite(zoomNumber) ? Math.min(maxZoom, Math.max(minZoom, Math.round(zoomNumber))) : SHARE_DEFAULT_ZOOM;
  let filters: Partial<ViewSettings> = {};
  const filtersText = q.get("filters");
  if (filtersText !== null) {
    try {
      filters = shareLinkFilters(JSON.parse(filtersText));
    } catch {
      filters = {};
    }
  }
  return { x: x === 0 ? 0 : x, z: z === 0 ? 0 : z, zoom, dimension, filters };
}
