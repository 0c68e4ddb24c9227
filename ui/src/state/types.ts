// The page's state: the opened world (WorldState) and the layer and view
// settings (ViewSettings). Both change only through the named actions.

import type { LevelInfo } from "../data/types";
import { defaultGroups } from "../lib/marker-taxonomy";
import { DEFAULT_VERSION_KEY } from "../lib/versions";

export interface Pin {
  id: string;
  x: number;
  z: number;
  label: string;
  dimension: string;
  crossDimensional: boolean;
}

export interface Waypoint {
  x: number;
  z: number;
}

export interface SavedRoute {
  id: string;
  name: string;
  dimension: string;
  waypoints: Waypoint[];
  legModes: string[];
  createdAt: number;
}

export interface MarkerGroup {
  id: string;
  name: string;
  color: string;
  beTypes: string[];
  entityTypes: string[];
}

export interface WorldState {
  levelDatPath: string | null;
  worldDir: string | null;
  seedData: LevelInfo | null;
  selectedVersion: string;
  worldType: string;
  dimension: string;
  structuresByDimension: Record<string, string[]>;
  enabledStructures: string[];
  disabledStructureVariants: string[];
  notableLootOnly: boolean;
  isWatching: boolean;
  followPlayer: boolean;
  worldLoadCount: number;
  lastUpdate: number | null;
  changedRegions: [number, number][];
  error: string | null;
  pins: Pin[];
  savedRoutes: SavedRoute[];
  recentWorlds: string[];
  unlimitedCache: boolean;
  /** Why the open world can no longer be read (its folder went away or became unreadable), or null. */
  unavailable: string | null;
  /**
   * The program's one watch, which the page asked for its world, went to another world (or
   * ended) at another page's or program's request: changes of the open world are not reported.
   */
  watchTaken: boolean;
  /** What the current dimension's region list said: how many regions, and what part could not be read. */
  regionStatus: RegionStatus | null;
}

export interface RegionStatus {
  dimension: string;
  count: number;
  /** The program's words on the part of the world it could not read, or null. */
  unreadable: string | null;
}

export type BiomeMode = "surface" | "underground";

export interface ViewSettings {
  showBiomes: boolean;
  biomeOpacity: number;
  showChunkData: boolean;
  chunkOpacity: number;
  chunkDataMinZoom: number;
  showSlimeChunks: boolean;
  slimeOpacity: number;
  showOreVeins: boolean;
  showCopperVeins: boolean;
  showIronVeins: boolean;
  oreOpacity: number;
  showOreFeatures: boolean;
  oreFeatureTypes: string[];
  showCarvers: boolean;
  carverOpacity: number;
  hideWater: boolean;
  showChunkGrid: boolean;
  showRegionGrid: boolean;
  showSpawnRadius: boolean;
  showSpawnChunks: boolean;
  showForcedChunks: boolean;
  showWorldBorder: boolean;
  showStructures: boolean;
  showMarkers: boolean;
  markerMinZoom: number;
  structureMinZoom: { common: number; uncommon: number; rare: number };
  markerGroupDefs: MarkerGroup[];
  enabledMarkerGroups: string[];
  markerYFilterEnabled: boolean;
  caveMode: boolean;
  yFilterLow: number;
  yFilterHigh: number;
  yFilterLockedToPlayer: boolean;
  yFilterAnchorY: number | null;
  caveZoomMinOverworld: number;
  caveZoomMinNether: number;
  showLocalDifficulty: boolean;
  biomeMode: BiomeMode;
  tileCacheVersion: number;
  overlayCacheVersion: number;
  structureRevision: number;
  debugOverlayOpen: boolean;
  zoom: number;
  uiScale: number;
  rulerActive: boolean;
  rulerPlacementMode: boolean;
  rulerWaypoints: Waypoint[];
  rulerLegModes: string[];
  rulerCurrentMode: string;
  activeRouteId: string | null;
  boatMinSegmentBlocks: number;
}

export const ORE_KINDS = ["diamond", "gold", "iron", "redstone", "emerald", "lapis", "copper", "coal", "ancient_debris"];

export function defaultMarkerGroups(): MarkerGroup[] {
  return defaultGroups();
}

export const DEFAULT_ENABLED_MARKER_GROUPS = ["villagers", "mobs", "bosses"];

export function defaultViewSettings(): ViewSettings {
  return {
    showBiomes: true,
    biomeOpacity: 1,
    showChunkData: true,
    chunkOpacity: 1,
    chunkDataMinZoom: 2,
    showSlimeChunks: false,
    slimeOpacity: 1,
    showOreVeins: false,
    showCopperVeins: true,
    showIronVeins: true,
    oreOpacity: 1,
    showOreFeatures: false,
    oreFeatureTypes: [...ORE_KINDS],
    showCarvers: false,
    carverOpacity: 1,
    hideWater: false,
    showChunkGrid: false,
    showRegionGrid: false,
    showSpawnRadius: false,
    showSpawnChunks: false,
    showForcedChunks: false,
    showWorldBorder: false,
    showStructures: true,
    showMarkers: false,
    markerMinZoom: 3,
    structureMinZoom: { common: 3, uncommon: 0, rare: -2 },
    markerGroupDefs: defaultMarkerGroups(),
    enabledMarkerGroups: [...DEFAULT_ENABLED_MARKER_GROUPS],
    markerYFilterEnabled: false,
    caveMode: false,
    yFilterLow: -40,
    yFilterHigh: 40,
    yFilterLockedToPlayer: true,
    yFilterAnchorY: null,
    caveZoomMinOverworld: 4,
    caveZoomMinNether: 4,
    showLocalDifficulty: false,
    biomeMode: "surface",
    tileCacheVersion: 0,
    overlayCacheVersion: 0,
    structureRevision: 0,
    debugOverlayOpen: false,
    zoom: 2,
    uiScale: 1,
    rulerActive: false,
    rulerPlacementMode: false,
    rulerWaypoints: [],
    rulerLegModes: [],
    rulerCurrentMode: "walk",
    activeRouteId: null,
    boatMinSegmentBlocks: 32,
  };
}

export function defaultWorldState(): WorldState {
  return {
    levelDatPath: null,
    worldDir: null,
    seedData: null,
    selectedVersion: DEFAULT_VERSION_KEY,
    worldType: "default",
    dimension: "overworld",
    structuresByDimension: { overworld: ["village"], nether: [], end: [] },
    enabledStructures: ["village"],
    disabledStructureVariants: [],
    notableLootOnly: false,
    isWatching: false,
    followPlayer: false,
    worldLoadCount: 0,
    lastUpdate: null,
    changedRegions: [],
    error: null,
    pins: [],
    savedRoutes: [],
    recentWorlds: [],
    unlimitedCache: false,
    unavailable: null,
    watchTaken: false,
    regionStatus: null,
  };
}

/** View fields that "wrenfold:session" keeps. */
export const PERSISTED_VIEW_FIELDS: readonly (keyof ViewSettings)[] = (
  Object.keys(defaultViewSettings()) as (keyof ViewSettings)[]
).filter(
  (k) =>
    ![
      "tileCacheVersion",
      "overlayCacheVersion",
      "structureRevision",
      "debugOverlayOpen",
      "rulerActive",
      "caveMode",
      "showOreVeins",
      "showOreFeatures",
      "showCarvers",
      "yFilterLockedToPlayer",
      "yFilterAnchorY",
    ].includes(k),
);

export const PERSISTED_WORLD_FIELDS = [
  "selectedVersion",
  "dimension",
  "structuresByDimension",
  "disabledStructureVariants",
  "notableLootOnly",
] as const;

export interface PageState {
  world: WorldState;
  view: ViewSettings;
  hints: HintState;
}

export interface HintState {
  actionCount: number;
  seen: string[];
}
