// The desktop data source: one thin function per command, through the bridge.

import type { PageBridge } from "../bridge";
import { seedHalves } from "../lib/seed";
import { readPoi, readRegionMarkers } from "./markers";
import { readGatewayLinks, readLootItems, readSpawn, readStructureChests, readStructureHits } from "./structures";
import { ALL_CAPABILITIES, type BiomeTileRequest, type ChunkRect, type DataSource, type DialogAnswer, type DataSourceEvents, type MarkerChunkBox, type RegionList, type SlotSet, type SurfaceTileRequest, type WorldRef } from "./source";
import { sameLevelDat } from "../lib/paths";
import { readLevelInfo, type BlockAt, type ChunkTicket, type LevelInfo, type SavedWorld, type TileAnswer } from "./types";

/** The first request id of structure scans (2^52): the page's other ids never get there. */
export const STRUCTURE_REQ_BASE = 2 ** 52;

const I32_MIN = -2147483648;
const I32_MAX = 2147483647;

/** A coordinate sent as a 32-bit integer argument: floored and kept inside the 32-bit range. */
export function i32(v: number): number {
  if (!Number.isFinite(v)) return 0;
  return Math.min(I32_MAX, Math.max(I32_MIN, Math.floor(v)));
}

/** A 64-bit integer argument from a number: truncated towards minus infinity. */
function i64(v: number): number {
  return Number.isFinite(v) ? Math.floor(v) : 0;
}

export function readTileAnswer(raw: unknown): TileAnswer | null {
  if (!Array.isArray(raw) || raw.length < 2 || typeof raw[0] !== "string") return null;
  const mtime = Number(raw[1]);
  const tile: TileAnswer = { path: raw[0], mtime: Number.isFinite(mtime) ? mtime : 0 };
  if (typeof raw[2] === "string" && /^[0-9a-f]{16}$/.test(raw[2])) tile.sourceId = raw[2];
  return tile;
}

export function readPairs(raw: unknown): [number, number][] {
  if (!Array.isArray(raw)) return [];
  const out: [number, number][] = [];
  for (const p of raw) {
    if (Array.isArray(p) && p.length >= 2 && Number.isInteger(p[0]) && Number.isInteger(p[1])) out.push([p[0], p[1]]);
  }
  return out;
}

/**
 * The answer of `list_regions`: a list of [x, z] for a world read whole, or
 * {regions, unreadable: {message, ...}} for one part of which could not be read.
 */
export function readRegionList(raw: unknown): RegionList {
  if (Array.isArray(raw)) return { regions: readPairs(raw), unreadable: null };
  if (raw && typeof raw === "object") {
    const o = raw as { regions?: unknown; unreadable?: unknown };
    const u = o.unreadable as { message?: unknown } | null | undefined;
    const message = u && typeof u === "object" && typeof u.message === "string" && u.message.trim() !== "" ? u.message : null;
    return { regions: readPairs(o.regions), unreadable: message ?? (u ? "Part of this world could not be read." : null) };
  }
  return { regions: [], unreadable: null };
}

function slotArgs(s: SlotSet) {
  return {
    slot: i32(s.slot),
    ...seedHalves(s.seed),
    dimension: i32(s.dimensionId),
    worldFlags: i32(s.worldFlags),
    mcVersion: i32(s.mcVersion),
  };
}

function rectArgs(r: ChunkRect) {
  return { cx0: i32(r.cx0), cz0: i32(r.cz0), cx1: i32(r.cx1), cz1: i32(r.cz1) };
}

function boxArgs(b: MarkerChunkBox) {
  return { minCx: i32(b.minCx), minCz: i32(b.minCz), maxCx: i32(b.maxCx), maxCz: i32(b.maxCz) };
}

function worldArgs(w: WorldRef) {
  return { worldDir: w.worldDir, edition: w.edition, dimension: w.dimension };
}

/** What surface tiles and block look-ups share: hidden water and the cave window. */
function caveArgs(r: Pick<SurfaceTileRequest, "hideWater" | "caveY" | "caveScanLow" | "caveScanHigh">) {
  return {
    hideWater: r.hideWater,
    caveY: r.caveY === null ? null : i32(r.caveY),
    caveScanLow: i32(r.caveScanLow),
    caveScanHigh: i32(r.caveScanHigh),
  };
}

function numbers(raw: unknown): number[] {
  return Array.isArray(raw) ? raw.map((v) => (typeof v === "number" ? v : Number.NaN)) : [];
}

function withQuery(url: string, key: string, value: string | number): string {
  return url + (url.includes("?") ? "&" : "?") + key + "=" + encodeURIComponent(String(value));
}

/** A dialog command's answer: a path, null (cancelled), or {unavailable: reason} without a window. */
export function dialogAnswer(raw: unknown): DialogAnswer {
  if (typeof raw === "string") return raw;
  const why = (raw as { unavailable?: unknown } | null)?.unavailable;
  if (typeof raw === "object" && raw !== null && typeof why === "string") return { unavailable: why };
  return null;
}

export function createCommandDataSource(b: PageBridge): DataSource {
  const call = (command: string, args: Record<string, unknown> = {}) => b.invoke(command, args);
  const nothing = async (command: string, args: Record<string, unknown>) => {
    await call(command, args);
  };
  // Structure scans carry request ids of their own range, far above the page's other request
  // ids (which count from 1), and a new scan cancels the searches still running of the one
  // before (the pieces of one scan run side by side): the structure layer voids an older
  // scan's answer anyway once the view has moved on.
  let structureReqId = STRUCTURE_REQ_BASE;
  /** The scan whose searches are running, and their request ids. */
  let runningScan: number | null = null;
  const runningSearches = new Set<number>();
  // How often a world was read here: a tile's address carries it besides the tile's time, so
  // that an image the browser kept of a folder's former files (another world copied in with
  // its times kept) is not shown again once the world is opened anew.
  let worldReads = 0;
  // The latest watch asked for, and its level.dat once the program has answered it.
  let watchCalls = 0;
  let watched: string | null = null;
  // The program keeps one watch for all its pages, and each report names the level.dat of the
  // watch that sent it: a report is of this page's world when it names the level.dat of the
  // page's latest answered watch. Another page's watch sends the reports of its own world.
  const ofOurWatch = (payload: unknown): boolean => {
    const path = (payload as { levelDatPath?: unknown } | null)?.levelDatPath;
    return watched !== null && typeof path === "string" && sameLevelDat(path, watched);
  };

  return {
    capabilities: () => ALL_CAPABILITIES,
    appVersion: () => b.getVersion(),
    tileUrl: (tile) => {
      // The browser reuses an image it holds for the same address: the address names what the
      // picture was drawn from, so that a tile drawn again from changed files is loaded anew.
      let url = withQuery(b.assetUrl(tile.path), "v", tile.mtime);
      if (tile.sourceId !== undefined) url = withQuery(url, "id", tile.sourceId);
      return worldReads === 0 ? url : withQuery(url, "w", worldReads);
    },
    on<E extends keyof DataSourceEvents>(event: E, cb: (payload: DataSourceEvents[E]) => void) {
      return b.listen(event, (payload) => {
        if (event === "seed:changed") {
          const info = ofOurWatch(payload) ? readLevelInfo(payload) : null;
          if (info) cb(info as DataSourceEvents[E]);
        } else if (event === "seed:error") {
          const message = (payload as { message?: unknown } | null)?.message;
          if (ofOurWatch(payload) && typeof message === "string") cb(message as DataSourceEvents[E]);
        } else if (event === "region:changed") {
          const p = (payload ?? {}) as { dimension?: unknown; regions?: unknown };
          if (!ofOurWatch(payload) || typeof p.dimension !== "string") return;
          cb({ dimension: p.dimension, regions: readPairs(p.regions) } as DataSourceEvents[E]);
        } else if (event === "watch:changed") {
          // Told before the answer of the page's own watch_world: a watch it replaces anyway.
          if (watched === null) return;
          const path = (payload as { levelDatPath?: unknown } | null)?.levelDatPath;
          const now = typeof path === "string" ? path : null;
          cb({ levelDatPath: now, ours: now !== null && sameLevelDat(now, watched) } as DataSourceEvents[E]);
        } else {
          cb(payload as DataSourceEvents[E]);
        }
      });
    },
    onFileDrop: (cb) => b.onFileDrop(cb),
    windowDrops: b.windowDrops,

    async getAutoLoadData() {
      const raw = await call("get_auto_load_data");
      if (!Array.isArray(raw) || typeof raw[0] !== "string") return null;
      const data = readLevelInfo(raw[1]);
      if (data) worldReads++;
      return data ? { path: raw[0], data } : null;
    },
    async readLevelDat(path) {
      const info = readLevelInfo(await call("read_level_dat", { path }));
      if (!info) throw "The world summary could not be read";
      worldReads++;
      return info;
    },
    async watchWorld(levelDatPath) {
      const call = ++watchCalls;
      if (watched !== levelDatPath) watched = null;
      try {
        await nothing("watch_world", { levelDatPath });
      } finally {
        if (call === watchCalls) watched = levelDatPath;
      }
    },
    watchedLevelDat: () => watched,
    selectLevelDat: async () => dialogAnswer(await call("select_level_dat")),
    selectWorldDir: async () => dialogAnswer(await call("select_world_dir")),
    async listSavesWorlds() {
      const raw = await call("list_saves_worlds");
      if (!Array.isArray(raw)) return [];
      return raw
        .filter((w): w is Record<string, unknown> => typeof w === "object" && w !== null)
        .filter((w) => typeof w.levelDatPath === "string")
        .map(
          (w): SavedWorld => ({
            name: String(w.name ?? ""),
            levelDatPath: w.levelDatPath as string,
            modifiedSecs: Number(w.modifiedSecs) || 0,
            edition: String(w.edition ?? "java"),
          }),
        );
    },
    async listRegions(w) {
      return readRegionList(await call("list_regions", worldArgs(w))).regions;
    },
    async regionList(w) {
      return readRegionList(await call("list_regions", worldArgs(w)));
    },
    async listChunkTickets(w) {
      const raw = await call("list_chunk_tickets", worldArgs(w));
      return Array.isArray(raw) ? (raw as ChunkTicket[]) : [];
    },

    async renderTile(r) {
      return readTileAnswer(
        await call("render_tile", { ...worldArgs(r), tileX: i32(r.tileX), tileY: i32(r.tileY), zoom: i32(r.zoom), ...caveArgs(r) }),
      );
    },
    async tileSourceMtime(r) {
      const v = await call("tile_source_mtime", { ...worldArgs(r), tileX: i32(r.tileX), tileY: i32(r.tileY), zoom: i32(r.zoom) });
      return typeof v === "number" ? v : 0;
    },
    async renderBiomeTile(r) {
      return readTileAnswer(await call("render_biome_tile", biomeArgs(r)));
    },
    async renderUndergroundBiomeTile(r) {
      return readTileAnswer(await call("render_underground_biome_tile", biomeArgs(r)));
    },
    deleteTileCache: (worldDir) => nothing("delete_tile_cache", { worldDir }),
    invalidateTileCache: (worldDir) => nothing("invalidate_tile_cache", { worldDir }),
    invalidateMcaTiles: (worldDir, regions) =>
      nothing("invalidate_mca_tiles", { worldDir, regions: regions.map(([x, z]) => [i32(x), i32(z)]) }),
    invalidateMarkerCache: (worldDir, dimension, regions) =>
      nothing("invalidate_marker_cache", { worldDir, dimension, regions: regions.map(([x, z]) => [i32(x), i32(z)]) }),
    clearBiomeTileCache: (seed) => nothing("clear_biome_tile_cache", { ...seedHalves(seed) }),
    clearStructureCache: (seed) => nothing("clear_structure_cache", { ...seedHalves(seed) }),

    async getRegionMarkers(w, box) {
      return readRegionMarkers(await call("get_region_markers_cmd", { ...worldArgs(w), ...boxArgs(box) }));
    },
    async getPoi(w, box) {
      return readPoi(await call("get_poi_cmd", { ...worldArgs(w), ...boxArgs(box) }));
    },
    async getBlockAt(r) {
      const raw = await call("get_block_at", {
        ...worldArgs(r),
        ...caveArgs(r),
        blockX: i32(r.blockX),
        blockZ: i32(r.blockZ),
        gameDifficulty: r.gameDifficulty === null ? null : i32(r.gameDifficulty),
        worldTime: r.worldTime === null ? null : i64(r.worldTime),
      });
      return typeof raw === "object" && raw !== null ? (raw as BlockAt) : null;
    },
    async getLocalDifficulties(worldDir, dimension, rect, gameDifficulty, worldTime) {
      return numbers(
        await call("get_local_difficulties", {
          worldDir,
          dimension,
          ...rectArgs(rect),
          gameDifficulty: i32(gameDifficulty),
          worldTime: i64(worldTime),
        }),
      );
    },
    async isSlimeChunk(seed, cx, cz) {
      return (await call("is_slime_chunk", { ...seedHalves(seed), cx: i32(cx), cz: i32(cz) })) === true;
    },
    async getSlimeChunks(seed, rect) {
      const raw = await call("get_slime_chunks", { ...seedHalves(seed), ...rectArgs(rect) });
      return Array.isArray(raw) ? raw.map((v) => v === true) : [];
    },

    async setupGenerator(seed, mcVersion, dimensionId, flags) {
      const v = await call("zadidiva_setup_generator", {
        ...seedHalves(seed),
        mcVersion: i32(mcVersion),
        dimension: i32(dimensionId),
        flags: i32(flags),
      });
      return typeof v === "number" ? v : -1;
    },
    async getHoverBiome(slot, x, z, mode) {
      const v = await call("zadidiva_get_hover_biome", { ...slotArgs(slot), x: i32(x), z: i32(z), mode });
      return typeof v === "number" ? v : -1;
    },
    async getHeightRegion(slot, x, z, w, h) {
      const raw = await call("zadidiva_get_height_region", { ...slotArgs(slot), x: i32(x), z: i32(z), w: i32(w), h: i32(h) });
      return Array.isArray(raw) ? raw.map((v) => (typeof v === "number" ? v : null)) : [];
    },
    async getOreVeinColumnAt(slot, bx, bz) {
      return numbers(await call("zadidiva_get_ore_vein_column_at", { ...slotArgs(slot), bx: i32(bx), bz: i32(bz) }));
    },
    async getOreVeinColumns(slot, rect, reqId) {
      return numbers(await call("zadidiva_get_ore_vein_columns", { ...slotArgs(slot), ...rectArgs(rect), reqId }));
    },
    async generateOreFeatures(slot, oreTypes, rect, reqId) {
      return numbers(
        await call("zadidiva_generate_ore_features", { ...slotArgs(slot), oreTypes: oreTypes.map(i32), ...rectArgs(rect), reqId }),
      );
    },
    async getCarvedColumns(slot, rect, reqId) {
      return numbers(await call("zadidiva_get_carved_columns", { ...slotArgs(slot), ...rectArgs(rect), reqId }));
    },
    cancelRequest: (reqId) => nothing("zadidiva_cancel_request", { reqId }),

    selectExportPath: async (defaultName) => dialogAnswer(await call("select_export_path", { defaultName })),
    exportWorldMap: (r) =>
      call("export_world_map", {
        ...worldArgs(r),
        outputPath: r.outputPath,
        hideWater: r.hideWater,
        blocksPerPixel: r.blocksPerPixel,
        ...seedHalves(r.seed),
        mcVersion: i32(r.mcVersion),
        worldFlags: i32(r.worldFlags),
      }),
    cancelExport: () => nothing("cancel_export", {}),
    selectExportDir: async (defaultPath) => dialogAnswer(await call("select_export_dir", { defaultPath })),
    exportStaticSite: (params) => call("export_static_site", { params }),
    cancelStaticExport: () => nothing("cancel_static_export", {}),
    async getBiomesAlongLine(slot, points) {
      const raw = await call("zadidiva_get_biomes_along_line", { ...slotArgs(slot), points: points.map((p) => ({ x: i32(p.x), z: i32(p.z) })) });
      return Array.isArray(raw) && raw.every((v) => Number.isInteger(v)) ? (raw as number[]) : [];
    },
    async findAllStructures(r) {
      const scan = r.scan ?? null;
      if (scan === null || scan !== runningScan) {
        for (const id of runningSearches) void nothing("zadidiva_cancel_request", { reqId: id }).catch(() => {});
        runningSearches.clear();
        runningScan = scan;
      }
      const reqId = ++structureReqId;
      runningSearches.add(reqId);
      try {
        return readStructureHits(
          await call("zadidiva_find_all_structures", {
            ...seedHalves(r.seed),
            mcVersion: i32(r.mcVersion),
            dimension: r.dimension,
            worldFlags: i32(r.worldFlags),
            bx0: i32(r.bx0),
            bz0: i32(r.bz0),
            bx1: i32(r.bx1),
            bz1: i32(r.bz1),
            enabled: r.enabled,
            reqId,
          }),
        );
      } finally {
        runningSearches.delete(reqId);
      }
    },
    async getStructureChests(slot, structType, posX, posZ) {
      return readStructureChests(
        await call("zadidiva_get_structure_chests", { ...slotArgs(slot), structType: i32(structType), posX: i32(posX), posZ: i32(posZ) }),
      );
    },
    async getStructureLoot(slot, structType, posX, posZ) {
      return readLootItems(
        await call("zadidiva_get_structure_loot", { ...slotArgs(slot), structType: i32(structType), posX: i32(posX), posZ: i32(posZ) }),
      );
    },
    async getSpawn(slot) {
      return readSpawn(await call("zadidiva_get_spawn", slotArgs(slot)));
    },
    async getEndGatewayLinks(slot) {
      return readGatewayLinks(await call("zadidiva_get_end_gateway_links", slotArgs(slot)));
    },
  };
}

function biomeArgs(r: BiomeTileRequest) {
  return {
    slot: i32(r.slot),
    ...seedHalves(r.seed),
    mcVersion: i32(r.mcVersion),
    worldFlags: i32(r.worldFlags),
    dimension: r.dimension,
    tileX: i32(r.tileX),
    tileY: i32(r.tileY),
    zoom: i32(r.zoom),
    ...(r.reqId !== undefined ? { reqId: r.reqId } : {}),
  };
}

export type { LevelInfo };
