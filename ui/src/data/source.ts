// The page's one data layer. Every layer and control asks it, never the bridge
// directly, so an exported site can swap in a source that reads its files.
// Answers are checked and shaped here; 32-bit integer arguments are floored
// here; seeds arrive as BigInt and leave as two 32-bit halves.

import type { PoiRecord, RegionMarkers } from "./markers";
import type { GatewayLink, LootItem, StructureChest, StructureHit } from "./structures";
import type { BlockAt, ChunkTicket, LevelInfo, RegionChange, SavedWorld, TileAnswer } from "./types";

export type Unlisten = () => void;

export interface WorldRef {
  worldDir: string;
  edition: string;
  dimension: string;
}

export interface SurfaceTileRequest extends WorldRef {
  tileX: number;
  tileY: number;
  zoom: number;
  hideWater: boolean;
  caveY: number | null;
  caveScanLow: number;
  caveScanHigh: number;
}

export interface BiomeTileRequest {
  /** Id under which the request can be cancelled (zadidiva_cancel_request). */
  reqId?: number;
  slot: number;
  seed: bigint;
  mcVersion: number;
  worldFlags: number;
  dimension: string;
  tileX: number;
  tileY: number;
  zoom: number;
}

export interface BlockAtRequest extends WorldRef {
  hideWater: boolean;
  caveY: number | null;
  caveScanLow: number;
  caveScanHigh: number;
  blockX: number;
  blockZ: number;
  gameDifficulty: number | null;
  worldTime: number | null;
}

/** The generator's identity: the slot set sent with every seed command. */
export interface SlotSet {
  slot: number;
  seed: bigint;
  dimensionId: number;
  worldFlags: number;
  mcVersion: number;
}

export interface ChunkRect {
  cx0: number;
  cz0: number;
  cx1: number;
  cz1: number;
}

/** An inclusive chunk box of the marker commands. */
export interface MarkerChunkBox {
  minCx: number;
  minCz: number;
  maxCx: number;
  maxCz: number;
}

export interface WatchChange {
  levelDatPath: string | null;
  ours: boolean;
}

/** The events the program sends, and the only ones the page may listen to. */
export interface DataSourceEvents {
  "seed:changed": LevelInfo;
  "seed:error": string;
  "region:changed": RegionChange;
  /**
   * The program's one watch (it keeps one for all its pages) moved to `levelDatPath` (null:
   * nothing is watched); `ours`: it is still of the world of the page's latest watch. Only
   * told once the program has answered that watch: a change told before it is one that the
   * page's own watch replaces.
   */
  "watch:changed": WatchChange;
  /** The map image export: {done_biome, done_chunk, total} as sent. */
  "export:progress": unknown;
  "export:done": unknown;
  /** The site export: {stage, done, total, dimension?} as sent. */
  "static-export:progress": unknown;
  "static-export:done": unknown;
  "static-export:error": unknown;
}

/** Every event of DataSourceEvents by name; a name added there belongs here too. */
export const PROGRAM_EVENTS = [
  "seed:changed",
  "seed:error",
  "region:changed",
  "watch:changed",
  "export:progress",
  "export:done",
  "static-export:progress",
  "static-export:done",
  "static-export:error",
] as const satisfies readonly (keyof DataSourceEvents)[];

/** A dialog command's answer when the program has no window to show dialogs in (the page is served to a browser). */
export interface DialogUnavailable {
  /** Why, as the program says it. */
  unavailable: string;
}

/** The chosen path, null when the dialog was cancelled, or why no dialog could be shown. */
export type DialogAnswer = string | null | DialogUnavailable;

export function isDialogUnavailable(a: DialogAnswer): a is DialogUnavailable {
  return typeof a === "object" && a !== null;
}

/** A tile layer served from files: where they lie, their zoom range and tile edge. */
export interface TileLayer {
  path: string;
  minZoom: number;
  maxZoom: number;
  tileSize?: number;
}

/** A named cave window (Y low..high) that a source holds tiles for. */
export interface CavePreset {
  id: string;
  label: string;
  low: number;
  high: number;
}

/** Layer keys of the overlay tiles a source may hold ready-made. */
export type OverlayLayerKey = "oreVeins" | "oreFeatures" | "carvers" | "localDifficulty";

/** The tile layers a source holds for one dimension, when it cannot render others. */
export interface DimensionLayers {
  /** Whether the tile layer `key` exists ("underground", "chunkHideWater", "cave": tiles of at least one preset, "oreVeins" …). */
  has(key: string): boolean;
  /** The tile layer `key` (a cave layer by its preset id), or null. */
  layer(key: string, caveId?: string): TileLayer | null;
  /** The cave presets tiles exist for, each a fixed window around Y 0, in order. */
  readonly cavePresets: CavePreset[];
  /** A ready-made overlay tile, null outside its zoom range or when the layer is absent. */
  overlayTile(key: OverlayLayerKey, x: number, y: number, zoom: number): Promise<TileAnswer | null>;
  /**
   * Whether the cave window `low`…`high` (a preset's, as the tiles are asked for) holds no block in the
   * column of block (x, z), read from its ready-made tiles (an empty pixel);
   * null when they cannot tell (no such tiles there).
   */
  caveColumnEmpty(x: number, z: number, low: number, high: number): Promise<boolean | null>;
}

/**
 * What a source can show and do. The page's layers and controls read this
 * record and nothing else to tell sources apart.
 */
export interface SourceCapabilities {
  /**
   * Whether it generates from a seed and renders on request: every layer at
   * its own tile edge, any cave window, the seed overlays and searches.
   */
  readonly generates: boolean;
  /** Whether it opens worlds of the user's choice (other saves, a reload's world) and exports them. */
  readonly opensWorlds: boolean;
  /** Whether it follows the game's writes to the open world (live watching). */
  readonly watches: boolean;
  /** Whether the page has an address that shows a place to others (share links). */
  readonly shareLinks: boolean;
  /** The layers of a dimension: "all" when the source renders every one, else those it holds. */
  layers(dimension: string): DimensionLayers | "all";
}

/** The record of a source that runs the program: it can do everything. */
export const ALL_CAPABILITIES: SourceCapabilities = {
  generates: true,
  opensWorlds: true,
  watches: true,
  shareLinks: false,
  layers: () => "all",
};

/** Whether the source lacks the tile layer `key` for a dimension: its control is then unavailable. */
export function lacksLayer(source: DataSource, dimension: string, key: string): boolean {
  const layers = source.capabilities().layers(dimension);
  return layers !== "all" && !layers.has(key);
}

/**
 * The tile edge of a source's tile layer `key` (a cave layer by its preset's
 * window) in a dimension: held tiles may be merged into larger ones, and the
 * map's grid must match them. `fallback` where the source renders the layer
 * itself or names no edge.
 */
export function layerTileEdge(source: DataSource, dimension: string, key: string, fallback: number, caveWindow?: { low: number; high: number }): number {
  const layers = source.capabilities().layers(dimension);
  if (layers === "all") return fallback;
  const caveId = caveWindow ? layers.cavePresets.find((p) => p.low === caveWindow.low && p.high === caveWindow.high)?.id : undefined;
  if (key === "cave" && caveId === undefined) return fallback;
  return layers.layer(key, caveId)?.tileSize ?? fallback;
}

/** The cave presets a source holds tiles for in a dimension; none where it renders any window. */
export function heldCavePresets(source: DataSource, dimension: string): CavePreset[] {
  const layers = source.capabilities().layers(dimension);
  return layers === "all" ? [] : layers.cavePresets;
}

/** A dimension's regions as [x, z]; `unreadable` says what part of the world could not be read (null: all of it read). */
export interface RegionList {
  regions: [number, number][];
  unreadable: string | null;
}

export interface DataSource {
  /** What this source can show and do, asked anew each time (an exported site knows once its manifest has loaded). */
  capabilities(): SourceCapabilities;

  appVersion(): Promise<string>;
  /**
   * URL of a tile image: the asset URL of its path with "?v=" + mtime, and
   * "&id=" + its source identity where the program gives one, so that a tile
   * drawn again from changed files gets another address.
   */
  tileUrl(tile: TileAnswer): string;
  on<E extends keyof DataSourceEvents>(event: E, cb: (payload: DataSourceEvents[E]) => void): Unlisten;
  /** Paths of files dropped on the window. */
  onFileDrop(cb: (paths: string[]) => void): Unlisten;
  /** Whether onFileDrop reports dropped files (inside the desktop window); a browser gives the page no paths. */
  readonly windowDrops?: boolean;

  getAutoLoadData(): Promise<{ path: string; data: LevelInfo } | null>;
  readLevelDat(path: string): Promise<LevelInfo>;
  watchWorld(levelDatPath: string): Promise<void>;
  /**
   * The level.dat of the latest watch the program has answered (failed or not:
   * a watch that failed part of the way may still report level.dat); null
   * while it has not answered. Until then events may still come from the watch
   * it replaces, another world's; none do after the answer, which the program
   * sends behind them. The reports passed on ("seed:changed", "seed:error",
   * "region:changed") are those that name this level.dat: another page's
   * watch of another world sends reports too.
   */
  watchedLevelDat(): string | null;
  selectLevelDat(): Promise<DialogAnswer>;
  selectWorldDir(): Promise<DialogAnswer>;
  listSavesWorlds(): Promise<SavedWorld[]>;
  listRegions(world: WorldRef): Promise<[number, number][]>;
  /** The dimension's regions, and the program's words on any part of the world it could not read. */
  regionList(world: WorldRef): Promise<RegionList>;
  listChunkTickets(world: WorldRef): Promise<ChunkTicket[]>;

  renderTile(req: SurfaceTileRequest): Promise<TileAnswer | null>;
  tileSourceMtime(req: WorldRef & { tileX: number; tileY: number; zoom: number }): Promise<number>;
  renderBiomeTile(req: BiomeTileRequest): Promise<TileAnswer | null>;
  renderUndergroundBiomeTile(req: BiomeTileRequest): Promise<TileAnswer | null>;
  deleteTileCache(worldDir: string): Promise<void>;
  invalidateTileCache(worldDir: string): Promise<void>;
  invalidateMcaTiles(worldDir: string, regions: [number, number][]): Promise<void>;
  invalidateMarkerCache(worldDir: string, dimension: string, regions: [number, number][]): Promise<void>;
  clearBiomeTileCache(seed: bigint): Promise<void>;
  clearStructureCache(seed: bigint): Promise<void>;

  /** Block entities, entities and points of interest of the chunks in a box. */
  getRegionMarkers(world: WorldRef, box: MarkerChunkBox): Promise<RegionMarkers>;
  /** Points of interest of the chunks in a box. */
  getPoi(world: WorldRef, box: MarkerChunkBox): Promise<PoiRecord[]>;
  getBlockAt(req: BlockAtRequest): Promise<BlockAt | null>;
  getLocalDifficulties(
    worldDir: string,
    dimension: string,
    rect: ChunkRect,
    gameDifficulty: number,
    worldTime: number,
  ): Promise<number[]>;
  isSlimeChunk(seed: bigint, cx: number, cz: number): Promise<boolean>;
  getSlimeChunks(seed: bigint, rect: ChunkRect): Promise<boolean[]>;

  setupGenerator(seed: bigint, mcVersion: number, dimensionId: number, flags: number): Promise<number>;
  getHoverBiome(slot: SlotSet, x: number, z: number, mode: string): Promise<number>;
  getHeightRegion(slot: SlotSet, x: number, z: number, w: number, h: number): Promise<(number | null)[]>;
  getOreVeinColumnAt(slot: SlotSet, bx: number, bz: number): Promise<number[]>;
  getOreVeinColumns(slot: SlotSet, rect: ChunkRect, reqId: number): Promise<number[]>;
  generateOreFeatures(slot: SlotSet, oreTypes: number[], rect: ChunkRect, reqId: number): Promise<number[]>;
  getCarvedColumns(slot: SlotSet, rect: ChunkRect, reqId: number): Promise<number[]>;
  cancelRequest(reqId: number): Promise<void>;

  /** The save dialog of the map image, proposing a file name. */
  selectExportPath(defaultName: string): Promise<DialogAnswer>;
  /**
   * Writes a dimension as one TIFF image; resolves when it is written (with
   * `{unreadable: text}` when part of the world could not be read, else null),
   * rejects with the error text.
   */
  exportWorldMap(req: MapExportRequest): Promise<unknown>;
  cancelExport(): Promise<void>;
  /** The folder dialog of the site export, starting in the last chosen folder. */
  selectExportDir(defaultPath: string | null): Promise<DialogAnswer>;
  /**
   * Writes the static site; resolves when it is written (with `{unreadable:
   * text}` when part of the world could not be read, else null), rejects with
   * the error text.
   */
  exportStaticSite(params: Record<string, unknown>): Promise<unknown>;
  cancelStaticExport(): Promise<void>;
  /** Generator biome ids at block points (−1 where none); [] when the generator could not answer. */
  getBiomesAlongLine(slot: SlotSet, points: { x: number; z: number }[]): Promise<number[]>;
  /** The structures of the enabled types a seed places around a block rectangle. */
  findAllStructures(req: StructureSearch): Promise<StructureHit[]>;
  /** The chests of one structure (its structure number) at a position. */
  getStructureChests(slot: SlotSet, structType: number, posX: number, posZ: number): Promise<StructureChest[]>;
  /** The rolled loot of every chest of one structure. */
  getStructureLoot(slot: SlotSet, structType: number, posX: number, posZ: number): Promise<LootItem[]>;
  /** The predicted spawn point, or null. */
  getSpawn(slot: SlotSet): Promise<{ x: number; z: number } | null>;
  getEndGatewayLinks(slot: SlotSet): Promise<GatewayLink[]>;
}

export interface MapExportRequest extends WorldRef {
  outputPath: string;
  hideWater: boolean;
  /** 1, 2 or 4. */
  blocksPerPixel: number;
  seed: bigint;
  mcVersion: number;
  worldFlags: number;
}


/** A structure search: the seed's generator inputs, a block rectangle and the type names asked for. */
export interface StructureSearch {
  seed: bigint;
  mcVersion: number;
  dimension: string;
  worldFlags: number;
  bx0: number;
  bz0: number;
  bx1: number;
  bz1: number;
  enabled: string[];
  /**
   * The scan this search is a piece of: pieces of one scan run side by side,
   * while a search of another scan (or one without a scan) cancels them.
   */
  scan?: number;
}

/** Request ids of cancellable generator requests: one counter per page, from 1, that only grows. */
export class RequestIds {
  private last = 0;
  next(): number {
    return ++this.last;
  }
}
