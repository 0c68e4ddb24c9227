// Painting of overlay tiles from the numbers that generator commands answer:
// 256 × 256 RGBA, 16-block chunks, each pixel sampled at its centre block.

import { blocksPerPixel, tileBlockRect, type ChunkRange, type TileCoords } from "../lib/tiles";
import { localDifficultyPixels } from "./paint";

export const OVERLAY_EDGE = 256;

export interface OreKind {
  id: string;
  label: string;
  colour: [number, number, number];
  oreTypes: number[];
  dimension: "overworld" | "nether";
}

export const ORE_KIND_TABLE: readonly OreKind[] = [
  { id: "diamond", label: "Diamond", colour: [96, 226, 222], oreTypes: [10, 2, 23, 31], dimension: "overworld" },
  { id: "gold", label: "Gold", colour: [252, 214, 80], oreTypes: [15, 14, 27], dimension: "overworld" },
  { id: "iron", label: "Iron", colour: [216, 174, 148], oreTypes: [19, 32, 38, 45], dimension: "overworld" },
  { id: "redstone", label: "Redstone", colour: [222, 58, 48], oreTypes: [36, 29], dimension: "overworld" },
  { id: "emerald", label: "Emerald", colour: [70, 214, 120], oreTypes: [13], dimension: "overworld" },
  { id: "lapis", label: "Lapis", colour: [62, 110, 220], oreTypes: [20, 3], dimension: "overworld" },
  { id: "copper", label: "Copper", colour: [220, 128, 86], oreTypes: [6, 21], dimension: "overworld" },
  { id: "coal", label: "Coal", colour: [70, 70, 76], oreTypes: [5, 25, 42], dimension: "overworld" },
  { id: "ancient_debris", label: "Ancient Debris", colour: [150, 108, 128], oreTypes: [22, 37], dimension: "nether" },
];

const KIND_OF_TYPE = new Map<number, OreKind>();
for (const k of ORE_KIND_TABLE) for (const t of k.oreTypes) KIND_OF_TYPE.set(t, k);

export type OverlayMessage =
  | { type: "carver"; tile: TileCoords; range: ChunkRange; values: Int32Array }
  | { type: "ore-vein-columns"; tile: TileCoords; range: ChunkRange; values: Int32Array; copper: boolean; iron: boolean }
  | { type: "ore-feature"; tile: TileCoords; values: Int32Array; yMin?: number; yMax?: number }
  | { type: "local-difficulty"; tile: TileCoords; range: ChunkRange; values: Float64Array };

const mod16 = (v: number) => ((v % 16) + 16) % 16;

/**
 * Calls `paint(pixelIndex, chunkIndex, cell)` for each pixel of a tile whose
 * centre block lies in the answer's chunks (w × h from the answer's first two values).
 */
function eachCell(tile: TileCoords, range: ChunkRange, w: number, h: number, paint: (px: number, chunk: number, cell: number) => void): void {
  const r = tileBlockRect(tile, OVERLAY_EDGE);
  const bpp = blocksPerPixel(tile.z);
  for (let row = 0; row < OVERLAY_EDGE; row++) {
    const bz = Math.floor(r.z0 + (row + 0.5) * bpp);
    const cz = Math.floor(bz / 16) - range.cz0;
    if (cz < 0 || cz >= h) continue;
    for (let col = 0; col < OVERLAY_EDGE; col++) {
      const bx = Math.floor(r.x0 + (col + 0.5) * bpp);
      const cx = Math.floor(bx / 16) - range.cx0;
      if (cx < 0 || cx >= w) continue;
      paint(row * OVERLAY_EDGE + col, cz * w + cx, mod16(bz) * 16 + mod16(bx));
    }
  }
}

export function paintOverlay(msg: OverlayMessage): Uint8ClampedArray {
  const out = new Uint8ClampedArray(OVERLAY_EDGE * OVERLAY_EDGE * 4);
  switch (msg.type) {
    case "carver": {
      const [w, h] = [msg.values[0], msg.values[1]];
      eachCell(msg.tile, msg.range, w, h, (px, chunk, cell) => {
        const v = msg.values[2 + chunk * 256 + cell];
        if (!(v > 0)) return;
        out.set([56, 132, 156, Math.min(70 + 10 * v, 220)], px * 4);
      });
      break;
    }
    case "ore-vein-columns": {
      const [w, h] = [msg.values[0], msg.values[1]];
      eachCell(msg.tile, msg.range, w, h, (px, chunk, cell) => {
        const at = 2 + chunk * 512 + cell * 2;
        const copper = msg.copper ? msg.values[at] : 0;
        const iron = msg.iron ? msg.values[at + 1] : 0;
        if (copper <= 0 && iron <= 0) return;
        const useCopper = copper >= iron;
        const count = useCopper ? copper : iron;
        const c = useCopper ? [210, 120, 30] : [165, 165, 170];
        out.set([c[0], c[1], c[2], Math.min(80 + 14 * count, 235)], px * 4);
      });
      break;
    }
    case "ore-feature": {
      const r = tileBlockRect(msg.tile, OVERLAY_EDGE);
      const bpp = blocksPerPixel(msg.tile.z);
      const v = msg.values;
      for (let i = 0; i + 3 < v.length; i += 4) {
        const kind = KIND_OF_TYPE.get(v[i]);
        if (!kind) continue;
        const y = v[i + 2];
        if ((msg.yMin !== undefined && y < msg.yMin) || (msg.yMax !== undefined && y > msg.yMax)) continue;
        const col = Math.floor((v[i + 1] + 0.5 - r.x0) / bpp);
        const row = Math.floor((v[i + 3] + 0.5 - r.z0) / bpp);
        const spread = bpp <= 1 ? 1 : 0;
        for (let dy = -spread; dy <= spread; dy++) {
          for (let dx = -spread; dx <= spread; dx++) {
            const x = col + dx;
            const yy = row + dy;
            if (x < 0 || yy < 0 || x >= OVERLAY_EDGE || yy >= OVERLAY_EDGE) continue;
            out.set([...kind.colour, 255], (yy * OVERLAY_EDGE + x) * 4);
          }
        }
      }
      break;
    }
    case "local-difficulty":
      return localDifficultyPixels(msg.tile, OVERLAY_EDGE, msg.range, Array.from(msg.values));
  }
  return out;
}

export interface BestVein {
  x: number;
  z: number;
  count: number;
}

/**
 * The column with the most blocks of one vein kind in an ore-vein answer over
 * a chunk rectangle: the first found on a tie, scanning chunk rows north to
 * south, chunks west to east, cells z × 16 + x. Null when every count is zero.
 */
export function bestVein(values: ArrayLike<number>, range: ChunkRange, kind: "copper" | "iron"): BestVein | null {
  if (values.length <= 2) return null;
  const w = values[0];
  const h = values[1];
  let best: BestVein | null = null;
  for (let row = 0; row < h; row++) {
    for (let col = 0; col < w; col++) {
      const chunk = row * w + col;
      for (let cell = 0; cell < 256; cell++) {
        const count = values[2 + chunk * 512 + cell * 2 + (kind === "copper" ? 0 : 1)] ?? 0;
        if (count > 0 && (!best || count > best.count)) {
          best = { x: (range.cx0 + col) * 16 + (cell % 16), z: (range.cz0 + row) * 16 + Math.floor(cell / 16), count };
        }
      }
    }
  }
  return best;
}
