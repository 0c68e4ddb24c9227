// The data source of an exported site: the page built a second time reads the
// site's manifest.json, tile PNGs and JSON data files instead of calling the
// program. Slime chunks are computed here; everything that needs the world
// generator or the program answers a fixed empty value or a fixed error.
//
// Every file is fetched at most once per page visit (the pending answer is
// kept), by a path relative to the site's root.

import { readPoi, readRegionMarkers, type PoiRecord, type RegionMarkers } from "./markers";
import type { CavePreset, ChunkRect, DataSource, DimensionLayers, MarkerChunkBox, OverlayLayerKey, SlotSet, SourceCapabilities, SurfaceTileRequest, TileLayer } from "./source";

export type { CavePreset, OverlayLayerKey, TileLayer } from "./source";
import { biomeOfPixel } from "../lib/biome-colors";
import { readLootItems, readStructureChests, readStructureHits } from "./structures";
import { readLevelInfo, type LevelInfo, type TileAnswer } from "./types";

/** The fetch the source uses; tests pass a fake. */
export type FetchLike = (path: string) => Promise<{ ok: boolean; status: number; json(): Promise<unknown> }>;

/** Decodes a tile image into RGBA pixels (`width` × `width`); null when it cannot be loaded. Tests pass a fake. */
export type TileDecoder = (path: string) => Promise<{ width: number; pixels: Uint8ClampedArray } | null>;

/** The browser's decoder: the image drawn at its own size into a canvas. */
export const decodeTileInBrowser: TileDecoder = (path) =>
  new Promise((resolve) => {
    const img = new Image();
    img.decoding = "async";
    img.onload = () => {
      try {
        const w = img.naturalWidth;
        const c = document.createElement("canvas");
        c.width = w;
        c.height = w;
        const ctx = c.getContext("2d", { willReadFrequently: true })!;
        ctx.drawImage(img, 0, 0);
        resolve({ width: w, pixels: ctx.getImageData(0, 0, w, w).data });
      } catch {
        resolve(null);
      }
    };
    img.onerror = () => resolve(null);
    img.src = path;
  });

/** Decoded biome tiles the hover keeps; the oldest goes first. */
const HOVER_TILES = 32;
/** The zoom whose biome tiles the hover reads: one pixel per 4 blocks, the generator's biome cell. */
const HOVER_ZOOM = 2;
/** The zoom whose cave tiles the hover reads: one pixel per block. */
const CAVE_HOVER_ZOOM = 4;

/** A block rectangle, maxima inclusive. */
export interface BlockBox {
  minX: number;
  minZ: number;
  maxX: number;
  maxZ: number;
}

export interface ManifestDimension {
  dimension: string;
  /** The regions' rectangle widened by one region on every side. */
  bounds: BlockBox;
  regions: [number, number][];
  caveRangePresets: CavePreset[];
  tiles: Record<string, unknown>;
  data: Record<string, unknown>;
}

export interface SiteManifest {
  generatedAt: string;
  appVersion: string;
  world: Record<string, unknown>;
  dimensions: ManifestDimension[];
}


/** A structure as the structure search answers it. */
export interface StructureAnswer {
  struct_type: string;
  x: number;
  z: number;
  flags: number;
  variant_tag?: string;
  variant_color?: string;
}

/** A structure record of a structure file, remembered for its loot and chests. */
interface StructureRecord {
  structType: string;
  x: number;
  z: number;
  flags: number;
  variantTag?: string;
  variantColor?: string;
  loot: unknown[];
  chests: unknown[];
}

export const NOT_IN_STATIC = {
  readLevelDat: "readSeed: not available in a static export",
  exportWorldMap: "Export not available in a static site.",
  exportStaticSite: "Nested export not available in a static site.",
} as const;

const MARKER_REGION = 512;
const STRUCTURE_CELL = 8192;

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function finite(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function readLayer(raw: unknown): TileLayer | null {
  if (!isObject(raw) || typeof raw.path !== "string" || !finite(raw.minZoom) || !finite(raw.maxZoom)) return null;
  return {
    path: raw.path,
    minZoom: raw.minZoom,
    maxZoom: raw.maxZoom,
    ...(finite(raw.tileSize) ? { tileSize: raw.tileSize } : {}),
  };
}

function readPairs(raw: unknown): [number, number][] {
  if (!Array.isArray(raw)) return [];
  return raw.filter((p): p is [number, number] => Array.isArray(p) && Number.isInteger(p[0]) && Number.isInteger(p[1])).map((p) => [p[0], p[1]]);
}

function readPresets(raw: unknown): CavePreset[] {
  if (!Array.isArray(raw)) return [];
  return raw
    .filter((p): p is Record<string, unknown> => isObject(p) && typeof p.id === "string" && finite(p.low) && finite(p.high))
    .map((p) => ({ id: p.id as string, label: typeof p.label === "string" ? p.label : (p.id as string), low: p.low as number, high: p.high as number }));
}

/** The manifest's bounds; without them, the regions' rectangle widened by one region. */
function readBounds(raw: unknown, regions: [number, number][]): BlockBox {
  if (isObject(raw) && [raw.minBlockX, raw.minBlockZ, raw.maxBlockX, raw.maxBlockZ].every(finite)) {
    return { minX: raw.minBlockX as number, minZ: raw.minBlockZ as number, maxX: raw.maxBlockX as number, maxZ: raw.maxBlockZ as number };
  }
  if (regions.length === 0) return { minX: 0, minZ: 0, maxX: -1, maxZ: -1 };
  const xs = regions.map(([x]) => x);
  const zs = regions.map(([, z]) => z);
  return {
    minX: (Math.min(...xs) - 1) * MARKER_REGION,
    minZ: (Math.min(...zs) - 1) * MARKER_REGION,
    maxX: (Math.max(...xs) + 1) * MARKER_REGION + MARKER_REGION - 1,
    maxZ: (Math.max(...zs) + 1) * MARKER_REGION + MARKER_REGION - 1,
  };
}

/**
 * The rectangle the export generated seed-based files for (biome tiles, ore
 * veins, carvers, structures): the bounds, widened to the world border's
 * square, whose half edge is capped at 8000 blocks.
 */
export function generationBox(bounds: BlockBox, world: Record<string, unknown>): BlockBox {
  const size = typeof world.borderSize === "number" ? world.borderSize : Number.NaN;
  const half = size * 0.5 < 8000 ? size * 0.5 : 8000;
  const cx = typeof world.borderCenterX === "number" ? world.borderCenterX : Number.NaN;
  const cz = typeof world.borderCenterZ === "number" ? world.borderCenterZ : Number.NaN;
  const int = (v: number) => (Number.isNaN(v) ? 0 : Math.max(-2147483648, Math.min(2147483647, v)));
  return {
    minX: Math.min(bounds.minX, int(Math.floor(cx - half))),
    minZ: Math.min(bounds.minZ, int(Math.floor(cz - half))),
    maxX: Math.max(bounds.maxX, int(Math.ceil(cx + half))),
    maxZ: Math.max(bounds.maxZ, int(Math.ceil(cz + half))),
  };
}

/** Whether the blocks [x0, x0 + size) × [z0, z0 + size) meet a rectangle. */
function meetsBox(x0: number, z0: number, size: number, b: BlockBox): boolean {
  return x0 <= b.maxX && x0 + size > b.minX && z0 <= b.maxZ && z0 + size > b.minZ;
}

/** Tile layers whose files cover the generation box; the others cover only the exported regions. */
const SEED_LAYERS = new Set(["biome", "underground", "oreVeins", "carvers"]);

/**
 * Whether an exported layer can hold the tile (x, y) at a zoom: the file
 * exists only inside the layer's zoom range and the area the export covered
 * (the generation box for seed-based layers, the exported regions for the
 * others). Asking for anything else would only be answered "not found".
 */
export function tileInExport(m: SiteManifest, d: ManifestDimension, key: string, l: TileLayer, x: number, y: number, zoom: number): boolean {
  if (!Number.isInteger(zoom) || zoom < l.minZoom || zoom > l.maxZoom) return false;
  const span = (l.tileSize ?? 128) * (16 / 2 ** zoom);
  const x0 = Math.floor(x) * span;
  const z0 = Math.floor(y) * span;
  if (SEED_LAYERS.has(key)) return meetsBox(x0, z0, span, generationBox(d.bounds, m.world));
  return d.regions.some(([rx, rz]) => meetsBox(x0, z0, span, { minX: rx * 512, minZ: rz * 512, maxX: rx * 512 + 511, maxZ: rz * 512 + 511 }));
}

export function readManifest(raw: unknown): SiteManifest {
  const r = isObject(raw) ? raw : {};
  const generator = isObject(r.generator) ? r.generator : {};
  const dimensions = Array.isArray(r.dimensions) ? r.dimensions : [];
  return {
    generatedAt: typeof r.generatedAt === "string" ? r.generatedAt : "",
    appVersion: typeof generator.appVersion === "string" ? generator.appVersion : "",
    world: isObject(r.world) ? r.world : {},
    dimensions: dimensions
      .filter((d): d is Record<string, unknown> => isObject(d) && typeof d.dimension === "string")
      .map((d) => ({
        dimension: d.dimension as string,
        bounds: readBounds(d.bounds, readPairs(d.regions)),
        regions: readPairs(d.regions),
        caveRangePresets: readPresets(d.caveRangePresets),
        tiles: isObject(d.tiles) ? d.tiles : {},
        data: isObject(d.data) ? d.data : {},
      })),
  };
}

/** Layer keys of the exported tile layers whose absence disables a control of the page. */
export type ExportLayerKey = "underground" | "chunkHideWater" | "cave" | OverlayLayerKey;

/** The tile layer `key` of a dimension in the manifest (a cave layer by its preset id), or null. */
export function manifestLayer(m: SiteManifest, dimension: string, key: string, caveId?: string): TileLayer | null {
  const d = m.dimensions.find((e) => e.dimension === dimension);
  if (!d) return null;
  if (key === "cave") {
    const caves = d.tiles.cave;
    return isObject(caves) && caveId !== undefined ? readLayer(caves[caveId]) : null;
  }
  return readLayer(d.tiles[key]);
}

/** The cave presets of a dimension that the export holds tiles for, in the manifest's order. */
export function exportedCavePresets(m: SiteManifest, dimension: string): CavePreset[] {
  const d = m.dimensions.find((e) => e.dimension === dimension);
  return d ? d.caveRangePresets.filter((p) => manifestLayer(m, dimension, "cave", p.id) !== null) : [];
}

/** Whether the export holds the tile layer `key` for a dimension ("cave": tiles of at least one preset). */
export function manifestHasLayer(m: SiteManifest, dimension: string, key: string): boolean {
  if (key === "cave") {
    const d = m.dimensions.find((e) => e.dimension === dimension);
    const caves = d?.tiles.cave;
    return isObject(caves) && Object.keys(caves).some((id) => readLayer(caves[id]) !== null);
  }
  return manifestLayer(m, dimension, key) !== null;
}

/** The time of `generatedAt` in milliseconds, 0 when it does not parse: the version of every tile. */
export function versionStamp(generatedAt: string): number {
  const t = Date.parse(generatedAt);
  return Number.isFinite(t) ? t : 0;
}

/** The world summary an exported site stands for: no players, no clock, spawn from the spawn file. */
export function levelInfoOfManifest(m: SiteManifest, spawn: { x: number; z: number } | null): LevelInfo {
  const w = m.world;
  const name = typeof w.levelName === "string" ? w.levelName : "";
  const info = readLevelInfo({
    ...w,
    seed: typeof w.seed === "string" || typeof w.seed === "number" ? w.seed : "0",
    spawnX: spawn?.x ?? 0,
    spawnZ: spawn?.z ?? 0,
    spawnChunkRadius: null,
    playerX: null,
    playerY: null,
    playerZ: null,
    playerDimension: null,
    dayTime: null,
    worldTime: null,
    players: [],
    serverBrands: [],
    worldDir: name || "static-export",
  });
  // readLevelInfo only refuses a summary without a seed, which the line above supplies.
  return info!;
}

/**
 * The game's slime-chunk rule for chunk (cx, cz): the first draw of its Java
 * random generator seeded from the world seed and the chunk.
 */
export function isSlimeChunkOf(seed: bigint, cx: number, cz: number): boolean {
  const a = BigInt(Math.imul(Math.imul(cx, cx), 4987142));
  const b = BigInt(Math.imul(cx, 5947611));
  const c = BigInt(Math.imul(cz, cz)) * 4392871n;
  const d = BigInt(Math.imul(cz, 389711));
  const mask48 = (1n << 48n) - 1n;
  let s = BigInt.asIntN(64, BigInt.asIntN(64, seed + a + b + c + d) ^ 987234911n);
  s = (s ^ 0x5deece66dn) & mask48;
  s = (s * 0x5deece66dn + 0xbn) & mask48;
  return (s >> 17n) % 10n === 0n;
}

function slotDimension(slot: SlotSet): string {
  return slot.dimensionId === -1 ? "nether" : slot.dimensionId === 1 ? "end" : "overworld";
}

function floorDiv(v: number, size: number): number {
  return Math.floor(v / size);
}

/** The calls an exported site answers beyond the common data layer. */
export interface StaticSiteExtras {
  /** The manifest, fetched once; rejects with "manifest.json: HTTP " + status. */
  manifest(): Promise<SiteManifest>;
  /** The manifest once it has loaded, else null. */
  loadedManifest(): SiteManifest | null;
  /** The manifest's entry of a dimension, or null when it was not exported. */
  dimension(name: string): Promise<ManifestDimension | null>;
  /** Whether the dimension's export holds the tile layer `key` ("underground", "chunkHideWater", "cave", "oreVeins" …). */
  hasLayer(dimension: string, key: string): Promise<boolean>;
  /** A tile of an exported overlay layer, null outside its zoom range or when the export has no such layer. */
  overlayTile(dimension: string, key: OverlayLayerKey, x: number, y: number, zoom: number): Promise<TileAnswer | null>;
  /** The tile edge of an overlay layer in pixels (256 when the manifest gives none). */
  overlayTileSize(dimension: string, key: OverlayLayerKey): Promise<number>;
  /** Structures of the enabled kinds inside a block rectangle (edges included), in the search's answer form. */
  structuresIn(dimension: string, bx0: number, bz0: number, bx1: number, bz1: number, enabled: string[]): Promise<StructureAnswer[]>;
  /** The loot of a structure found earlier by findAllStructures (empty when none). */
  structureLoot(dimension: string, x: number, z: number): Promise<unknown[]>;
  /** The chests of a structure found earlier by findAllStructures (empty when none). */
  structureChests(dimension: string, x: number, z: number): Promise<unknown[]>;
  /** The dimension's spawn file, or null. */
  spawn(dimension: string): Promise<{ x: number; z: number } | null>;
  /** The End's gateway-links file, or null. */
  gatewayLinks(): Promise<{ srcX: number; srcZ: number; dstX: number; dstZ: number }[] | null>;
}

export type StaticSiteDataSource = DataSource & StaticSiteExtras;

export function createStaticSiteDataSource(fetchFn: FetchLike = (p) => fetch(p), decodeTile: TileDecoder = decodeTileInBrowser): StaticSiteDataSource {
  let manifestPromise: Promise<SiteManifest> | null = null;
  let loaded: SiteManifest | null = null;
  const files = new Map<string, Promise<unknown>>();
  const hoverTiles = new Map<string, ReturnType<TileDecoder>>();
  const structures = new Map<string, StructureRecord>();

  const manifest = (): Promise<SiteManifest> => {
    manifestPromise ??= (async () => {
      const res = await fetchFn("manifest.json");
      if (!res.ok) throw "manifest.json: HTTP " + res.status;
      loaded = readManifest(await res.json());
      return loaded;
    })();
    return manifestPromise;
  };
  const stamp = async () => versionStamp((await manifest()).generatedAt);

  /** A data file's JSON, or null when it is missing or unreadable. */
  const file = (path: string): Promise<unknown> => {
    let p = files.get(path);
    if (!p) {
      p = fetchFn(path)
        .then((res) => (res.ok ? res.json() : null))
        .catch(() => null);
      files.set(path, p);
    }
    return p;
  };

  const dimension = async (name: string) => (await manifest()).dimensions.find((d) => d.dimension === name) ?? null;

  const layer = async (dim: string, key: string, caveId?: string): Promise<TileLayer | null> => manifestLayer(await manifest(), dim, key, caveId);

  /** The tile of layer `key` (a cave layer by preset id) of a dimension, when the export can hold it. */
  const tile = async (dim: string, key: string, x: number, y: number, zoom: number, caveId?: string): Promise<TileAnswer | null> => {
    const m = await manifest();
    const d = m.dimensions.find((e) => e.dimension === dim);
    const l = manifestLayer(m, dim, key, caveId);
    if (!d || !l || !tileInExport(m, d, key, l, x, y, zoom)) return null;
    return { path: `${l.path}/${zoom}/${Math.floor(x)}_${Math.floor(y)}.png`, mtime: versionStamp(m.generatedAt) };
  };

  const dataPath = async (dim: string, key: string): Promise<string | null> => {
    const d = await dimension(dim);
    const entry = d?.data[key];
    if (typeof entry === "string") return entry;
    return isObject(entry) && typeof entry.path === "string" ? entry.path : null;
  };

  /** The files a data entry lists as written (by their x_z coordinates), or null when it lists none (an earlier site). */
  const listedFiles = async (dim: string, key: string): Promise<[number, number][] | null> => {
    const entry = (await dimension(dim))?.data[key];
    return isObject(entry) && Array.isArray(entry.files) ? readPairs(entry.files) : null;
  };

  /** The joined records of one marker kind over the regions that meet a chunk box. */
  const markerRecords = async (dim: string, key: string, box: MarkerChunkBox): Promise<unknown[]> => {
    const base = await dataPath(dim, key);
    const d = await dimension(dim);
    if (!base || !d) return [];
    const rx0 = floorDiv(box.minCx * 16, MARKER_REGION), rx1 = floorDiv(box.maxCx * 16, MARKER_REGION);
    const rz0 = floorDiv(box.minCz * 16, MARKER_REGION), rz1 = floorDiv(box.maxCz * 16, MARKER_REGION);
    // Marker files exist only for the regions the manifest lists them for (without a list:
    // at most for the exported regions); the others need no request.
    const files = (await listedFiles(dim, key)) ?? d.regions;
    const regions = files.filter(([rx, rz]) => rx >= rx0 && rx <= rx1 && rz >= rz0 && rz <= rz1);
    const lists = await Promise.all(regions.map(([rx, rz]) => file(`${base}/${rx}_${rz}.json`)));
    const x0 = 16 * box.minCx, x1 = 16 * box.maxCx + 15, z0 = 16 * box.minCz, z1 = 16 * box.maxCz + 15;
    return lists
      .flatMap((l) => (Array.isArray(l) ? l : []))
      .filter((r) => isObject(r) && finite(r.x) && finite(r.z) && r.x >= x0 && r.x <= x1 && r.z >= z0 && r.z <= z1);
  };

  const markers = async (dim: string, box: MarkerChunkBox): Promise<RegionMarkers> => {
    const [blockEntities, entities, poi] = await Promise.all([
      markerRecords(dim, "blockEntities", box),
      markerRecords(dim, "entities", box),
      markerRecords(dim, "poi", box),
    ]);
    return readRegionMarkers({ blockEntities, entities, poi });
  };

  const structureKey = (dim: string, x: number, z: number) => `${dim}:${x}:${z}`;

  const findAllStructures = async (dim: string, bx0: number, bz0: number, bx1: number, bz1: number, enabled: string[]) => {
    const base = await dataPath(dim, "structures");
    const d = await dimension(dim);
    if (!base || !d || !(bx0 <= bx1 && bz0 <= bz1)) return [];
    // Structure files exist only for cells inside the export's generation box.
    const box = generationBox(d.bounds, (await manifest()).world);
    const cells: [number, number][] = [];
    for (let cz = floorDiv(Math.max(bz0, box.minZ), STRUCTURE_CELL); cz <= floorDiv(Math.min(bz1, box.maxZ), STRUCTURE_CELL); cz++) {
      for (let cx = floorDiv(Math.max(bx0, box.minX), STRUCTURE_CELL); cx <= floorDiv(Math.min(bx1, box.maxX), STRUCTURE_CELL); cx++) cells.push([cx, cz]);
    }
    // A manifest that lists the cells written spares the requests of the empty ones.
    const listed = await listedFiles(dim, "structures");
    const written = listed ? new Set(listed.map(([cx, cz]) => `${cx}_${cz}`)) : null;
    const lists = await Promise.all(cells.filter(([cx, cz]) => !written || written.has(`${cx}_${cz}`)).map(([cx, cz]) => file(`${base}/${cx}_${cz}.json`)));
    const wanted = new Set(enabled);
    const out: StructureAnswer[] = [];
    for (const raw of lists.flatMap((l) => (Array.isArray(l) ? l : []))) {
      if (!isObject(raw) || typeof raw.structType !== "string" || !Number.isInteger(raw.x) || !Number.isInteger(raw.z)) continue;
      const rec: StructureRecord = {
        structType: raw.structType,
        x: raw.x as number,
        z: raw.z as number,
        flags: Number.isInteger(raw.flags) ? (raw.flags as number) : 0,
        ...(typeof raw.variantTag === "string" ? { variantTag: raw.variantTag } : {}),
        ...(typeof raw.variantColor === "string" ? { variantColor: raw.variantColor } : {}),
        loot: Array.isArray(raw.loot) ? raw.loot : [],
        chests: Array.isArray(raw.chests) ? raw.chests : [],
      };
      structures.set(structureKey(dim, rec.x, rec.z), rec);
      if (!wanted.has(rec.structType) || rec.x < bx0 || rec.x > bx1 || rec.z < bz0 || rec.z > bz1) continue;
      out.push({
        struct_type: rec.structType,
        x: rec.x,
        z: rec.z,
        flags: rec.flags,
        ...(rec.variantTag !== undefined ? { variant_tag: rec.variantTag } : {}),
        ...(rec.variantColor !== undefined ? { variant_color: rec.variantColor } : {}),
      });
    }
    return out;
  };

  const spawn = async (dim: string) => {
    const path = await dataPath(dim, "spawn");
    const raw = path ? await file(path) : null;
    return isObject(raw) && finite(raw.x) && finite(raw.z) ? { x: raw.x, z: raw.z } : null;
  };

  const gatewayLinks = async () => {
    const path = await dataPath("end", "gatewayLinks");
    const raw = path ? await file(path) : null;
    if (!Array.isArray(raw)) return null;
    return raw
      .filter((l): l is Record<string, number> => isObject(l) && [l.srcX, l.srcZ, l.dstX, l.dstZ].every(finite))
      .map((l) => ({ srcX: l.srcX, srcZ: l.srcZ, dstX: l.dstX, dstZ: l.dstZ }));
  };

  /**
   * The biome under a block, read back from the exported biome tiles (the
   * underground ones in the underground mode): −1 outside the export, where
   * the tile cannot be loaded, or for a colour of no biome.
   */
  const hoverBiome = async (dim: string, x: number, z: number, mode: string): Promise<number> => {
    const m = await manifest();
    const d = m.dimensions.find((e) => e.dimension === dim);
    const key = mode === "underground" ? "underground" : "biome";
    const l = manifestLayer(m, dim, key);
    if (!d || !l) return -1;
    const px = await pixelUnder(m, d, key, l, Math.min(l.maxZoom, HOVER_ZOOM), x, z);
    return px ? biomeOfPixel(px[0], px[1], px[2], px[3]) : -1;
  };

  /**
   * The R, G, B, A of the exported tile's pixel over block (x, z) at `zoom`;
   * null outside the export or where the tile cannot be loaded.
   */
  const pixelUnder = async (m: SiteManifest, d: ManifestDimension, key: string, l: TileLayer, zoom: number, x: number, z: number) => {
    const edge = l.tileSize ?? 128;
    const bpp = 16 / 2 ** zoom;
    const span = edge * bpp;
    const tx = Math.floor(x / span);
    const ty = Math.floor(z / span);
    if (!tileInExport(m, d, key, l, tx, ty, zoom)) return null;
    const img = await hoverTile(`${l.path}/${zoom}/${tx}_${ty}.png?v=${versionStamp(m.generatedAt)}`);
    if (!img || img.width <= 0) return null;
    const scale = img.width / edge;
    const col = Math.min(img.width - 1, Math.floor(((x - tx * span) / bpp) * scale));
    const row = Math.min(img.width - 1, Math.floor(((z - ty * span) / bpp) * scale));
    const i = (row * img.width + col) * 4;
    return img.pixels.subarray(i, i + 4);
  };

  /** A decoded tile the hover reads, kept among the last few. */
  const hoverTile = (path: string): ReturnType<TileDecoder> => {
    let decoded = hoverTiles.get(path);
    if (!decoded) {
      decoded = decodeTile(path).catch(() => null);
      hoverTiles.set(path, decoded);
      if (hoverTiles.size > HOVER_TILES) hoverTiles.delete(hoverTiles.keys().next().value!);
    }
    return decoded;
  };

  /**
   * Whether the exported cave tiles of the preset `low`…`high` leave the
   * column of block (x, z) empty (a transparent pixel: the window holds no
   * block there); null without such a tile. Read at zoom 4, a pixel a block,
   * or the layer's nearest zoom.
   */
  const caveColumnEmpty = async (dim: string, x: number, z: number, low: number, high: number): Promise<boolean | null> => {
    const m = await manifest();
    const d = m.dimensions.find((e) => e.dimension === dim);
    const preset = d?.caveRangePresets.find((p) => p.low === low && p.high === high);
    const l = preset ? manifestLayer(m, dim, "cave", preset.id) : null;
    if (!d || !preset || !l) return null;
    const px = await pixelUnder(m, d, "cave", l, Math.max(l.minZoom, Math.min(l.maxZoom, CAVE_HOVER_ZOOM)), x, z);
    return px ? px[3] === 0 : null;
  };

  const nothing = async (): Promise<void> => {};
  const regionsOf = async (dim: string) => (await dimension(dim))?.regions.map(([x, z]) => [x, z] as [number, number]) ?? [];
  const chunkCount = (r: ChunkRect) => Math.max(0, Math.floor(r.cx1) - Math.floor(r.cx0) + 1) * Math.max(0, Math.floor(r.cz1) - Math.floor(r.cz0) + 1);

  const capabilities = (): SourceCapabilities => {
    const m = loaded;
    return {
      generates: false,
      opensWorlds: false,
      watches: false,
      shareLinks: true,
      layers: (dim): DimensionLayers => ({
        has: (key) => m !== null && manifestHasLayer(m, dim, key),
        layer: (key, caveId) => (m ? manifestLayer(m, dim, key, caveId) : null),
        cavePresets: m ? exportedCavePresets(m, dim) : [],
        overlayTile: (key, x, y, zoom) => tile(dim, key, x, y, zoom),
        caveColumnEmpty: (x, z, low, high) => caveColumnEmpty(dim, Math.floor(x), Math.floor(z), low, high),
      }),
    };
  };

  return {
    capabilities,
    manifest,
    loadedManifest: () => loaded,
    dimension,
    async hasLayer(dim, key) {
      return manifestHasLayer(await manifest(), dim, key);
    },
    async overlayTile(dim, key, x, y, zoom) {
      return tile(dim, key, x, y, zoom);
    },
    async overlayTileSize(dim, key) {
      return (await layer(dim, key))?.tileSize ?? 256;
    },
    structuresIn: findAllStructures,
    async structureLoot(dim, x, z) {
      return structures.get(structureKey(dim, x, z))?.loot ?? [];
    },
    async structureChests(dim, x, z) {
      return structures.get(structureKey(dim, x, z))?.chests ?? [];
    },
    spawn,
    gatewayLinks,

    appVersion: async () => (await manifest()).appVersion,
    tileUrl: (t) => `${t.path}?v=${t.mtime}`,
    on: () => () => {},
    onFileDrop: () => () => {},
    windowDrops: false,

    async getAutoLoadData() {
      const m = await manifest();
      const info = levelInfoOfManifest(m, await spawn("overworld"));
      return { path: (info.levelName || "static-export") + "/level.dat", data: info };
    },
    readLevelDat: () => Promise.reject(NOT_IN_STATIC.readLevelDat),
    watchWorld: nothing,
    watchedLevelDat: () => null,
    selectLevelDat: async () => null,
    selectWorldDir: async () => null,
    listSavesWorlds: async () => [],
    listRegions: (w) => regionsOf(w.dimension),
    regionList: async (w) => ({ regions: await regionsOf(w.dimension), unreadable: null }),
    listChunkTickets: async () => [],

    async renderTile(r: SurfaceTileRequest) {
      if (r.caveY === null) return tile(r.dimension, r.hideWater ? "chunkHideWater" : "chunk", r.tileX, r.tileY, r.zoom);
      const preset = (await dimension(r.dimension))?.caveRangePresets.find((p) => p.low === r.caveScanLow && p.high === r.caveScanHigh);
      return preset ? tile(r.dimension, "cave", r.tileX, r.tileY, r.zoom, preset.id) : null;
    },
    tileSourceMtime: () => stamp(),
    async renderBiomeTile(r) {
      return tile(r.dimension, "biome", r.tileX, r.tileY, r.zoom);
    },
    async renderUndergroundBiomeTile(r) {
      return tile(r.dimension, "underground", r.tileX, r.tileY, r.zoom);
    },
    deleteTileCache: nothing,
    invalidateTileCache: nothing,
    invalidateMcaTiles: nothing,
    invalidateMarkerCache: nothing,
    clearBiomeTileCache: nothing,
    clearStructureCache: nothing,

    getRegionMarkers: (w, box) => markers(w.dimension, box),
    async getPoi(w, box): Promise<PoiRecord[]> {
      return readPoi(await markerRecords(w.dimension, "poi", box));
    },
    getBlockAt: async () => null,
    getLocalDifficulties: async (_worldDir, _dimension, rect) => new Array<number>(chunkCount(rect)).fill(0),
    isSlimeChunk: async (seed, cx, cz) => isSlimeChunkOf(seed, cx | 0, cz | 0),
    async getSlimeChunks(seed, r) {
      const out: boolean[] = [];
      for (let cz = Math.floor(r.cz0); cz <= Math.floor(r.cz1); cz++) {
        for (let cx = Math.floor(r.cx0); cx <= Math.floor(r.cx1); cx++) out.push(isSlimeChunkOf(seed, cx, cz));
      }
      return out;
    },

    setupGenerator: async () => 0,
    getHoverBiome: (slot, x, z, mode) => hoverBiome(slotDimension(slot), Math.floor(x), Math.floor(z), mode),
    // A site holds no terrain heights: every cell is unknown (not 0).
    getHeightRegion: async (_slot: SlotSet, _x, _z, w, h) => new Array<number | null>(Math.max(0, Math.floor(w)) * Math.max(0, Math.floor(h))).fill(null),
    getOreVeinColumnAt: async () => [],
    getOreVeinColumns: async () => [],
    generateOreFeatures: async () => [],
    getCarvedColumns: async () => [],
    cancelRequest: nothing,

    getBiomesAlongLine: async (_slot, points) => points.map(() => -1),
    async findAllStructures(q) {
      return readStructureHits(await findAllStructures(q.dimension, q.bx0, q.bz0, q.bx1, q.bz1, q.enabled));
    },
    async getStructureChests(slot, _type, x, z) {
      const chests = structures.get(structureKey(slotDimension(slot), x, z))?.chests ?? [];
      return readStructureChests(chests.filter(isObject).map((c) => ({ chest_x: c.chestX, chest_z: c.chestZ, table: c.table, is_ship: c.isShip })));
    },
    async getStructureLoot(slot, _type, x, z) {
      const loot = structures.get(structureKey(slotDimension(slot), x, z))?.loot ?? [];
      return readLootItems(loot.filter(isObject).map((l) => ({ ...l, chest_x: l.chestX, chest_z: l.chestZ })));
    },
    getSpawn: (slot) => spawn(slotDimension(slot)),
    getEndGatewayLinks: async () => (await gatewayLinks()) ?? [],

    selectExportPath: async () => null,
    exportWorldMap: () => Promise.reject(NOT_IN_STATIC.exportWorldMap),
    cancelExport: nothing,
    selectExportDir: async () => null,
    exportStaticSite: () => Promise.reject(NOT_IN_STATIC.exportStaticSite),
    cancelStaticExport: nothing,
  };
}

/** The tooltip of a control whose layer the export lacks. */
export const NOT_IN_EXPORT = "Not available in this export";
