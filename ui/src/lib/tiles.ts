// Tile arithmetic of the map: a block (x, z) is the map point (x / 16, −z / 16);
// at zoom z one map unit spans 2^z pixels, so a pixel spans 16 / 2^z blocks.

export const REGION_BLOCKS = 512;

/** Blocks per pixel at a zoom. */
export function blocksPerPixel(zoom: number): number {
  return 16 / 2 ** zoom;
}

export interface TileCoords {
  x: number;
  y: number;
  z: number;
}

export interface BlockRect {
  /** West edge (inclusive), in blocks. */
  x0: number;
  /** North edge (inclusive), in blocks. */
  z0: number;
  /** Edge length in blocks. */
  size: number;
}

export interface ChunkRange {
  cx0: number;
  cz0: number;
  cx1: number;
  cz1: number;
}

/** The block square a tile of `edge` pixels covers. */
export function tileBlockRect(t: TileCoords, edge: number): BlockRect {
  const bpp = blocksPerPixel(t.z);
  return { x0: t.x * edge * bpp, z0: t.y * edge * bpp, size: edge * bpp };
}

/** The chunks a tile touches, corners inclusive. */
export function tileChunkRange(t: TileCoords, edge: number): ChunkRange {
  const r = tileBlockRect(t, edge);
  return {
    cx0: Math.floor(r.x0 / 16),
    cz0: Math.floor(r.z0 / 16),
    cx1: Math.floor((r.x0 + r.size - 1) / 16),
    cz1: Math.floor((r.z0 + r.size - 1) / 16),
  };
}

export function chunkCount(r: ChunkRange): number {
  return Math.max(0, r.cx1 - r.cx0 + 1) * Math.max(0, r.cz1 - r.cz0 + 1);
}

/** Whether a tile's block span overlaps region (rx, rz). */
export function tileMeetsRegion(t: TileCoords, edge: number, rx: number, rz: number): boolean {
  const r = tileBlockRect(t, edge);
  const bx0 = rx * REGION_BLOCKS;
  const bz0 = rz * REGION_BLOCKS;
  return r.x0 < bx0 + REGION_BLOCKS && bx0 < r.x0 + r.size && r.z0 < bz0 + REGION_BLOCKS && bz0 < r.z0 + r.size;
}

/** The regions (rx, rz) a tile overlaps. */
export function regionsOfTile(t: TileCoords, edge: number): [number, number][] {
  const r = tileBlockRect(t, edge);
  const out: [number, number][] = [];
  const rx0 = Math.floor(r.x0 / REGION_BLOCKS);
  const rz0 = Math.floor(r.z0 / REGION_BLOCKS);
  const rx1 = Math.floor((r.x0 + r.size - 1) / REGION_BLOCKS);
  const rz1 = Math.floor((r.z0 + r.size - 1) / REGION_BLOCKS);
  for (let rz = rz0; rz <= rz1; rz++) for (let rx = rx0; rx <= rx1; rx++) out.push([rx, rz]);
  return out;
}

/**
 * Priority of a tile: the squared distance, in tiles of its own zoom, between
 * the tile's centre and the view centre (cx, cy: pixels at that zoom). Smaller first.
 */
export function tilePriority(t: TileCoords, edge: number, cx: number, cy: number): number {
  const dx = t.x + 0.5 - cx / edge;
  const dy = t.y + 0.5 - cy / edge;
  return dx * dx + dy * dy;
}

export interface ParentSlice {
  parent: TileCoords;
  /** Pixel offset of the tile's part inside the parent. */
  offsetX: number;
  offsetY: number;
  /** Edge of that part in parent pixels. */
  size: number;
  /** How many times each parent pixel is repeated each way. */
  factor: number;
}

/** The part of the ancestor tile at `nativeZoom` that a tile above that zoom shows enlarged. */
export function parentSlice(t: TileCoords, nativeZoom: number, edge: number): ParentSlice {
  const factor = 2 ** (t.z - nativeZoom);
  const px = Math.floor(t.x / factor);
  const py = Math.floor(t.y / factor);
  const size = edge / factor;
  return {
    parent: { x: px, y: py, z: nativeZoom },
    offsetX: (t.x - px * factor) * size,
    offsetY: (t.y - py * factor) * size,
    size,
    factor,
  };
}

/** Enlarges a slice of RGBA pixels (`edge` × `edge`) to a full tile by repeating each pixel. */
export function enlargeSlice(pixels: Uint8ClampedArray, edge: number, s: ParentSlice): Uint8ClampedArray {
  const out = new Uint8ClampedArray(edge * edge * 4);
  for (let y = 0; y < edge; y++) {
    const sy = s.offsetY + Math.floor(y / s.factor);
    for (let x = 0; x < edge; x++) {
      const sx = s.offsetX + Math.floor(x / s.factor);
      const from = (sy * edge + sx) * 4;
      const to = (y * edge + x) * 4;
      out[to] = pixels[from];
      out[to + 1] = pixels[from + 1];
      out[to + 2] = pixels[from + 2];
      out[to + 3] = pixels[from + 3];
    }
  }
  return out;
}

/** The block under a map point (lat = −z / 16, lng = x / 16). */
export function blockAtLatLng(lat: number, lng: number): { x: number; z: number } {
  return { x: Math.floor(16 * lng), z: Math.floor(-16 * lat) };
}

/** The map point of a block position. */
export function latLngOfBlock(x: number, z: number): [number, number] {
  return [-z / 16, x / 16];
}
