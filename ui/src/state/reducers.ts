// The named actions and the three reducers they pass through: world, view, hints.

import type { LevelInfo, RegionChange } from "../data/types";
import { localPlayer } from "./local-player";
import { shareLinkFilters } from "./share-link";
import { startPreset } from "../lib/y-window";
import { versionKeyForDataVersion } from "../lib/versions";
import {
  loadPins,
  loadRoutes,
  loadWorldSettings,
  pushRecentWorld,
  savePins,
  saveRoutes,
  saveWorldSettings,
  worldKey,
  type KeyValueStore,
} from "./storage";
import {
  defaultMarkerGroups,
  defaultViewSettings,
  DEFAULT_ENABLED_MARKER_GROUPS,
  type HintState,
  type MarkerGroup,
  type PageState,
  type Pin,
  type SavedRoute,
  type ViewSettings,
  type WorldState,
} from "./types";

export type Action =
  | { type: "SET_SEED"; path: string; data: LevelInfo }
  | { type: "SET_MANUAL_SEED"; seed: string; version: string; worldType: string }
  | { type: "SEED_UPDATED"; data: LevelInfo }
  | ({ type: "REGION_CHANGED" } & RegionChange)
  | { type: "SYNC_DAY_TIME"; dayTime: number }
  | { type: "SET_VERSION"; version: string }
  | { type: "SET_DIMENSION"; dimension: string }
  | { type: "SET_WORLD_TYPE"; worldType: string }
  | { type: "SET_ERROR"; error: string | null }
  | { type: "SET_WORLD_UNAVAILABLE"; path: string; error: string }
  /** Whether another world's watch (or the end of the watch) has taken the place of the open world's watch. */
  | { type: "SET_WATCH_TAKEN"; taken: boolean }
  | { type: "SET_REGION_STATUS"; worldDir: string; dimension: string; count: number; unreadable: string | null }
  | { type: "TOGGLE_FOLLOW_PLAYER" }
  | { type: "SET_FOLLOW_PLAYER"; value: boolean }
  | { type: "TOGGLE_STRUCTURE"; structType: string }
  | { type: "TOGGLE_STRUCTURE_VARIANT"; key: string }
  | { type: "TOGGLE_NOTABLE_LOOT_ONLY" }
  | { type: "ADD_PIN"; pin: Pin }
  | { type: "REMOVE_PIN"; id: string }
  | { type: "UPDATE_PIN"; id: string; changes: Partial<Pin> }
  | { type: "ADD_ROUTE"; route: SavedRoute }
  | { type: "REMOVE_ROUTE"; id: string }
  | { type: "UPDATE_ROUTE"; id: string; changes: Partial<SavedRoute> }
  | { type: "SET_UNLIMITED_CACHE"; value: boolean }
  | { type: ToggleAction }
  | { type: "SET_BIOME_OPACITY" | "SET_CHUNK_OPACITY" | "SET_SLIME_OPACITY" | "SET_ORE_OPACITY" | "SET_CARVER_OPACITY"; value: number }
  | { type: "SET_BIOME_MODE"; mode: "surface" | "underground" }
  | { type: "SET_CHUNK_DATA_MIN_ZOOM"; zoom: number }
  | { type: "SET_ORE_FEATURE_TYPES"; types: string[] }
  | { type: "SET_MARKER_MIN_ZOOM"; zoom: number }
  | { type: "SET_STRUCTURE_MIN_ZOOM"; rarity: "common" | "uncommon" | "rare"; zoom: number }
  | { type: "SET_MARKER_GROUP"; id: string; enabled: boolean }
  | { type: "SET_ALL_MARKER_GROUPS"; enabled: boolean }
  | { type: "ADD_MARKER_GROUP"; group: MarkerGroup }
  | { type: "UPDATE_MARKER_GROUP"; id: string; changes: Partial<MarkerGroup> }
  | { type: "DELETE_MARKER_GROUP"; id: string }
  | { type: "RESET_MARKER_GROUPS" }
  | { type: "SET_MARKER_Y_FILTER"; enabled?: boolean; low?: number; high?: number }
  | { type: "SET_CAVE_SCAN_RANGE"; low: number; high: number }
  | { type: "SET_CAVE_LOCK"; locked: boolean; anchorY: number | null }
  | { type: "SET_CAVE_ZOOM_MIN"; dimension: string; min: number }
  | { type: "CLEAR_TILE_CACHE" | "CLEAR_OVERLAY_CACHE" | "CLEAR_STRUCTURE_CACHE" | "TOGGLE_DEBUG_OVERLAY" | "RESET_OVERLAYS" }
  | { type: "SET_ZOOM"; zoom: number }
  | { type: "APPLY_SHARE_LINK_FILTERS"; filters: Partial<ViewSettings> }
  | { type: "SET_UI_SCALE"; scale: number }
  | { type: "RULER_TOGGLE" | "RULER_UNDO" | "RULER_CLEAR" | "RULER_NEW" | "RULER_START_EDITING" }
  | { type: "RULER_ADD_WAYPOINT"; x: number; z: number }
  | { type: "RULER_SET_CURRENT_MODE"; mode: string }
  | { type: "RULER_SET_LEG_MODE"; index: number; mode: string }
  | { type: "RULER_LOAD_ROUTE"; route: SavedRoute }
  | { type: "RULER_SET_ACTIVE_ROUTE"; id: string | null }
  | { type: "SET_BOAT_MIN_SEGMENT"; blocks: number };

/** TOGGLE_ actions that flip one boolean of the view. */
const TOGGLES = {
  TOGGLE_BIOMES: "showBiomes",
  TOGGLE_CHUNK_DATA: "showChunkData",
  TOGGLE_SLIME_CHUNKS: "showSlimeChunks",
  TOGGLE_ORE_VEINS: "showOreVeins",
  TOGGLE_COPPER_VEINS: "showCopperVeins",
  TOGGLE_IRON_VEINS: "showIronVeins",
  TOGGLE_ORE_FEATURES: "showOreFeatures",
  TOGGLE_CARVERS: "showCarvers",
  TOGGLE_HIDE_WATER: "hideWater",
  TOGGLE_CHUNK_GRID: "showChunkGrid",
  TOGGLE_REGION_GRID: "showRegionGrid",
  TOGGLE_SPAWN_RADIUS: "showSpawnRadius",
  TOGGLE_SPAWN_CHUNKS: "showSpawnChunks",
  TOGGLE_FORCED_CHUNKS: "showForcedChunks",
  TOGGLE_WORLD_BORDER: "showWorldBorder",
  TOGGLE_STRUCTURES: "showStructures",
  TOGGLE_MARKERS: "showMarkers",
  TOGGLE_CAVE_MODE: "caveMode",
  TOGGLE_LOCAL_DIFFICULTY: "showLocalDifficulty",
} as const satisfies Record<string, keyof ViewSettings>;
export type ToggleAction = keyof typeof TOGGLES;

const OPACITIES = {
  SET_BIOME_OPACITY: "biomeOpacity",
  SET_CHUNK_OPACITY: "chunkOpacity",
  SET_SLIME_OPACITY: "slimeOpacity",
  SET_ORE_OPACITY: "oreOpacity",
  SET_CARVER_OPACITY: "carverOpacity",
} as const;

export interface ReducerEnv {
  storage: KeyValueStore;
  now: () => number;
}

/** The world folder of a level.dat path: the path without its last part, split at "/" or "\". */
export function parentPath(path: string): string {
  const i = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return i < 0 ? "" : path.slice(0, i);
}

/** The world summary of a seed typed in without a world. */
export function manualLevelInfo(seed: string, worldType: string): LevelInfo {
  return {
    seed,
    dataVersion: 0,
    versionName: "",
    levelName: "",
    worldType,
    spawnX: 0,
    spawnZ: 0,
    spawnChunkRadius: null,
    playerX: null,
    playerY: null,
    playerZ: null,
    playerDimension: null,
    dayTime: null,
    worldDir: "",
    difficulty: 2,
    worldTime: null,
    edition: "java",
    players: [],
    serverBrands: [],
    borderCenterX: 0,
    borderCenterZ: 0,
    borderSize: 60000000,
    gameRules: {},
  };
}

function persistPins(env: ReducerEnv, w: WorldState): void {
  const key = worldKey(w);
  if (key) savePins(env.storage, key, w.pins);
}

function persistRoutes(env: ReducerEnv, w: WorldState): void {
  const key = worldKey(w);
  if (key) saveRoutes(env.storage, key, w.savedRoutes);
}

export function worldReducer(env: ReducerEnv, s: WorldState, a: Action): WorldState {
  switch (a.type) {
    case "SET_SEED": {
      const worldDir = parentPath(a.path);
      return {
        ...s,
        levelDatPath: a.path,
        worldDir,
        seedData: a.data,
        selectedVersion: versionKeyForDataVersion(a.data.dataVersion),
        worldType: a.data.worldType || "default",
        isWatching: true,
        followPlayer: false,
        lastUpdate: env.now(),
        worldLoadCount: s.worldLoadCount + 1,
        error: null,
        changedRegions: [],
        recentWorlds: pushRecentWorld(env.storage, a.path),
        pins: loadPins(env.storage, a.path),
        savedRoutes: loadRoutes(env.storage, a.path),
        unlimitedCache: loadWorldSettings(env.storage, worldDir).unlimitedCache,
        unavailable: null,
        regionStatus: null,
        watchTaken: false,
      };
    }
    case "SET_MANUAL_SEED": {
      const key = "seed:" + a.seed;
      return {
        ...s,
        levelDatPath: null,
        worldDir: null,
        seedData: manualLevelInfo(a.seed, a.worldType),
        selectedVersion: a.version,
        worldType: a.worldType,
        isWatching: false,
        followPlayer: false,
        error: null,
        changedRegions: [],
        pins: loadPins(env.storage, key),
        savedRoutes: loadRoutes(env.storage, key),
        unlimitedCache: false,
        unavailable: null,
        regionStatus: null,
        watchTaken: false,
      };
    }
    case "SEED_UPDATED":
      return {
        ...s,
        seedData: a.data,
        selectedVersion: versionKeyForDataVersion(a.data.dataVersion),
        worldType: a.data.worldType || "default",
      };
    case "REGION_CHANGED":
      if (a.dimension !== "*" && a.dimension !== s.dimension) return s;
      return { ...s, lastUpdate: env.now(), changedRegions: a.regions };
    case "SYNC_DAY_TIME":
      return s.seedData ? { ...s, seedData: { ...s.seedData, dayTime: a.dayTime } } : s;
    case "SET_VERSION":
      return { ...s, selectedVersion: a.version };
    case "SET_DIMENSION": {
      const byDim = { ...s.structuresByDimension, [s.dimension]: s.enabledStructures };
      const regionStatus = a.dimension === s.dimension ? s.regionStatus : null;
      return { ...s, dimension: a.dimension, structuresByDimension: byDim, enabledStructures: byDim[a.dimension] ?? [], regionStatus };
    }
    case "SET_WORLD_TYPE":
      return { ...s, worldType: a.worldType };
    case "SET_ERROR":
      return { ...s, error: a.error };
    // The world open now, and only that one, stops being watched and shown.
    case "SET_WORLD_UNAVAILABLE":
      if (a.path !== s.levelDatPath) return s;
      return { ...s, unavailable: a.error, error: a.error, isWatching: false, followPlayer: false, regionStatus: null, watchTaken: false };
    case "SET_WATCH_TAKEN":
      // Only a world that is open and watched can lose its watch.
      if (a.taken && (s.levelDatPath === null || !s.isWatching)) return s;
      return s.watchTaken === a.taken ? s : { ...s, watchTaken: a.taken };
    case "SET_REGION_STATUS":
      if (a.worldDir !== s.worldDir || a.dimension !== s.dimension || s.unavailable !== null) return s;
      return { ...s, regionStatus: { dimension: a.dimension, count: a.count, unreadable: a.unreadable } };
    case "TOGGLE_FOLLOW_PLAYER":
      return { ...s, followPlayer: !s.followPlayer };
    case "SET_FOLLOW_PLAYER":
      return { ...s, followPlayer: a.value };
    case "TOGGLE_STRUCTURE": {
      const has = s.enabledStructures.includes(a.structType);
      const enabled = has ? s.enabledStructures.filter((t) => t !== a.structType) : [...s.enabledStructures, a.structType];
      return { ...s, enabledStructures: enabled, structuresByDimension: { ...s.structuresByDimension, [s.dimension]: enabled } };
    }
    case "TOGGLE_STRUCTURE_VARIANT": {
      const has = s.disabledStructureVariants.includes(a.key);
      return {
        ...s,
        disabledStructureVariants: has ? s.disabledStructureVariants.filter((k) => k !== a.key) : [...s.disabledStructureVariants, a.key],
      };
    }
    case "TOGGLE_NOTABLE_LOOT_ONLY":
      return { ...s, notableLootOnly: !s.notableLootOnly };
    case "ADD_PIN":
    case "REMOVE_PIN":
    case "UPDATE_PIN": {
      const pins =
        a.type === "ADD_PIN"
          ? [...s.pins, a.pin]
          : a.type === "REMOVE_PIN"
            ? s.pins.filter((p) => p.id !== a.id)
            : s.pins.map((p) => (p.id === a.id ? { ...p, ...a.changes, id: p.id } : p));
      const next = { ...s, pins };
      persistPins(env, next);
      return next;
    }
    case "ADD_ROUTE":
    case "REMOVE_ROUTE":
    case "UPDATE_ROUTE": {
      const savedRoutes =
        a.type === "ADD_ROUTE"
          ? [...s.savedRoutes, a.route]
          : a.type === "REMOVE_ROUTE"
            ? s.savedRoutes.filter((r) => r.id !== a.id)
            : s.savedRoutes.map((r) => (r.id === a.id ? { ...r, ...a.changes, id: r.id } : r));
      const next = { ...s, savedRoutes };
      persistRoutes(env, next);
      return next;
    }
    case "SET_UNLIMITED_CACHE":
      if (s.worldDir) saveWorldSettings(env.storage, s.worldDir, { ...loadWorldSettings(env.storage, s.worldDir), unlimitedCache: a.value });
      return { ...s, unlimitedCache: a.value };
    default:
      return s;
  }
}

function relockToPlayer(v: ViewSettings): ViewSettings {
  return { ...v, yFilterLockedToPlayer: true, yFilterAnchorY: null };
}

export function viewReducer(v: ViewSettings, a: Action): ViewSettings {
  if (a.type in TOGGLES) {
    const field = TOGGLES[a.type as ToggleAction];
    const next = { ...v, [field]: !v[field] } as ViewSettings;
    switch (a.type) {
      case "TOGGLE_BIOMES":
        return { ...next, biomeMode: "surface" };
      case "TOGGLE_CHUNK_DATA":
        return next.showChunkData ? next : { ...next, caveMode: false };
      case "TOGGLE_CAVE_MODE":
        return next.caveMode && !v.markerYFilterEnabled ? relockToPlayer(next) : next;
      default:
        return next;
    }
  }
  if (a.type in OPACITIES) {
    const value = (a as { value: number }).value;
    return { ...v, [OPACITIES[a.type as keyof typeof OPACITIES]]: Math.min(1, Math.max(0, value)) };
  }
  switch (a.type) {
    case "SET_SEED":
    case "SET_MANUAL_SEED":
      // The route being drawn belonged to the world before; its card would show nothing to view.
      return { ...v, rulerActive: false, rulerWaypoints: [], rulerLegModes: [], rulerPlacementMode: false, activeRouteId: null };
    case "SET_BIOME_MODE":
      return { ...v, biomeMode: a.mode };
    case "SET_CHUNK_DATA_MIN_ZOOM":
      return { ...v, chunkDataMinZoom: a.zoom };
    case "SET_ORE_FEATURE_TYPES":
      return { ...v, oreFeatureTypes: [...a.types] };
    case "SET_MARKER_MIN_ZOOM":
      return { ...v, markerMinZoom: a.zoom };
    case "SET_STRUCTURE_MIN_ZOOM":
      return { ...v, structureMinZoom: { ...v.structureMinZoom, [a.rarity]: a.zoom } };
    case "SET_MARKER_GROUP": {
      const on = v.enabledMarkerGroups.includes(a.id);
      if (on === a.enabled) return v;
      return {
        ...v,
        enabledMarkerGroups: a.enabled ? [...v.enabledMarkerGroups, a.id] : v.enabledMarkerGroups.filter((g) => g !== a.id),
      };
    }
    case "SET_ALL_MARKER_GROUPS":
      return { ...v, enabledMarkerGroups: a.enabled ? v.markerGroupDefs.map((g) => g.id) : [] };
    case "ADD_MARKER_GROUP":
      return {
        ...v,
        markerGroupDefs: [...v.markerGroupDefs, a.group],
        enabledMarkerGroups: [...v.enabledMarkerGroups.filter((g) => g !== a.group.id), a.group.id],
      };
    case "UPDATE_MARKER_GROUP":
      return { ...v, markerGroupDefs: v.markerGroupDefs.map((g) => (g.id === a.id ? { ...g, ...a.changes, id: g.id } : g)) };
    case "DELETE_MARKER_GROUP":
      return {
        ...v,
        markerGroupDefs: v.markerGroupDefs.filter((g) => g.id !== a.id),
        enabledMarkerGroups: v.enabledMarkerGroups.filter((g) => g !== a.id),
      };
    case "RESET_MARKER_GROUPS":
      return { ...v, markerGroupDefs: defaultMarkerGroups(), enabledMarkerGroups: [...DEFAULT_ENABLED_MARKER_GROUPS] };
    case "SET_MARKER_Y_FILTER": {
      let next = { ...v };
      if (a.enabled !== undefined) next.markerYFilterEnabled = a.enabled;
      if (a.low !== undefined) next.yFilterLow = a.low;
      if (a.high !== undefined) next.yFilterHigh = a.high;
      if (a.enabled === true && !v.markerYFilterEnabled && !v.caveMode) next = relockToPlayer(next);
      return next;
    }
    case "SET_CAVE_SCAN_RANGE":
      return { ...v, yFilterLow: a.low, yFilterHigh: a.high };
    case "SET_CAVE_LOCK":
      return { ...v, yFilterLockedToPlayer: a.locked, yFilterAnchorY: a.locked ? null : a.anchorY };
    case "SET_CAVE_ZOOM_MIN":
      return a.dimension === "nether" ? { ...v, caveZoomMinNether: a.min } : { ...v, caveZoomMinOverworld: a.min };
    case "CLEAR_TILE_CACHE":
      return { ...v, tileCacheVersion: v.tileCacheVersion + 1 };
    case "CLEAR_OVERLAY_CACHE":
      return { ...v, overlayCacheVersion: v.overlayCacheVersion + 1 };
    case "CLEAR_STRUCTURE_CACHE":
      return { ...v, structureRevision: v.structureRevision + 1 };
    case "TOGGLE_DEBUG_OVERLAY":
      return { ...v, debugOverlayOpen: !v.debugOverlayOpen };
    case "RESET_OVERLAYS":
      return {
        ...defaultViewSettings(),
        tileCacheVersion: v.tileCacheVersion,
        overlayCacheVersion: v.overlayCacheVersion,
        structureRevision: v.structureRevision,
        debugOverlayOpen: v.debugOverlayOpen,
        zoom: v.zoom,
        uiScale: v.uiScale,
      };
    case "SET_ZOOM":
      return v.zoom === a.zoom ? v : { ...v, zoom: a.zoom };
    case "APPLY_SHARE_LINK_FILTERS":
      // A link comes from anyone: only the checked settings of its fixed list apply.
      return { ...v, ...shareLinkFilters(a.filters) };
    case "SET_UI_SCALE":
      return { ...v, uiScale: a.scale };
    case "RULER_TOGGLE":
      return { ...v, rulerActive: !v.rulerActive, rulerPlacementMode: !v.rulerActive };
    case "RULER_ADD_WAYPOINT":
      return {
        ...v,
        rulerWaypoints: [...v.rulerWaypoints, { x: a.x, z: a.z }],
        rulerLegModes: v.rulerWaypoints.length > 0 ? [...v.rulerLegModes, v.rulerCurrentMode] : v.rulerLegModes,
      };
    case "RULER_UNDO":
      return { ...v, rulerWaypoints: v.rulerWaypoints.slice(0, -1), rulerLegModes: v.rulerLegModes.slice(0, Math.max(0, v.rulerWaypoints.length - 2)) };
    case "RULER_CLEAR":
      return { ...v, rulerWaypoints: [], rulerLegModes: [], activeRouteId: null };
    case "RULER_NEW":
      return { ...v, rulerActive: true, rulerPlacementMode: true, rulerWaypoints: [], rulerLegModes: [], activeRouteId: null };
    case "RULER_START_EDITING":
      return { ...v, rulerActive: true, rulerPlacementMode: true };
    case "RULER_SET_CURRENT_MODE":
      return { ...v, rulerCurrentMode: a.mode };
    case "RULER_SET_LEG_MODE":
      return { ...v, rulerLegModes: v.rulerLegModes.map((m, i) => (i === a.index ? a.mode : m)) };
    case "RULER_LOAD_ROUTE":
      return {
        ...v,
        rulerActive: true,
        rulerPlacementMode: false,
        rulerWaypoints: a.route.waypoints.map((p) => ({ ...p })),
        rulerLegModes: [...a.route.legModes],
        activeRouteId: a.route.id,
      };
    case "RULER_SET_ACTIVE_ROUTE":
      return { ...v, activeRouteId: a.id };
    case "SET_BOAT_MIN_SEGMENT":
      return { ...v, boatMinSegmentBlocks: a.blocks };
    default:
      return v;
  }
}

export const EXTREME_ZOOM_HINT = "extreme-zoom-dialog";

export function hintReducer(h: HintState, a: Action): HintState {
  const next = { ...h, actionCount: h.actionCount + 1 };
  if (a.type === "SET_ZOOM" && a.zoom < -2 && !h.seen.includes(EXTREME_ZOOM_HINT)) next.seen = [...h.seen, EXTREME_ZOOM_HINT];
  return next;
}

export function rootReducer(env: ReducerEnv, s: PageState, a: Action): PageState {
  const world = worldReducer(env, s.world, a);
  let view = viewReducer(s.view, a);
  const hints = hintReducer(s.hints, a);
  const hasPlayerY = localPlayer(world.seedData)?.y != null;
  if (a.type === "SET_DIMENSION" && a.dimension !== s.world.dimension) {
    if (a.dimension === "nether" && hasPlayerY && !view.caveMode) view = viewReducer(view, { type: "TOGGLE_CAVE_MODE" });
    else if (s.world.dimension === "nether" && view.caveMode) view = { ...view, caveMode: false };
  }
  if (view.caveMode && !hasPlayerY) view = windowWithoutPlayer(view, s, world.dimension);
  return { world, view, hints };
}

/**
 * Cave mode without a player to follow: while it has no frozen window of its
 * own, and when it enters or leaves the Nether, whose scale differs, the
 * window freezes at Y 0 on the dimension's start preset (the Nether's middle,
 * elsewhere the first); the user then picks another preset or drags it.
 */
function windowWithoutPlayer(view: ViewSettings, prev: PageState, dimension: string): ViewSettings {
  const noWindow = view.yFilterLockedToPlayer || view.yFilterAnchorY === null;
  const crossesNether = (dimension === "nether") !== (prev.world.dimension === "nether");
  if (!noWindow && !crossesNether) return view;
  const start = startPreset(dimension);
  return { ...view, yFilterLockedToPlayer: false, yFilterAnchorY: 0, yFilterLow: start.low, yFilterHigh: start.high };
}

/** The Y window's centre: the frozen anchor when unlocked and set, else the player's Y rounded down. */
export function yCentre(s: PageState): number | null {
  if (!s.view.yFilterLockedToPlayer && s.view.yFilterAnchorY !== null) return s.view.yFilterAnchorY;
  const y = localPlayer(s.world.seedData)?.y;
  return y == null ? null : Math.floor(y);
}
