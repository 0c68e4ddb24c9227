// Painting of the layers that the page draws itself: region outlines, grids,
// slime chunks and local difficulty.

import { blocksPerPixel, REGION_BLOCKS, tileBlockRect, tileMeetsRegion, type ChunkRange, type TileCoords } from "../lib/tiles";

export function paintRegionOutlines(ctx: CanvasRenderingContext2D, t: TileCoords, edge: number, regions: [number, number][]): void {
  const r = tileBlockRect(t, edge);
  const bpp = blocksPerPixel(t.z);
  for (const [rx, rz] of regions) {
    if (!tileMeetsRegion(t, edge, rx, rz)) continue;
    const px0 = (rx * REGION_BLOCKS - r.x0) / bpp;
    const pz0 = (rz * REGION_BLOCKS - r.z0) / bpp;
    const w = REGION_BLOCKS / bpp;
    const x0 = Math.max(0, px0);
    const y0 = Math.max(0, pz0);
    const x1 = Math.min(edge, px0 + w);
    const y1 = Math.min(edge, pz0 + w);
    ctx.fillStyle = "rgba(255, 255, 255, 0.12)";
    ctx.fillRect(x0, y0, x1 - x0, y1 - y0);
    if (x1 - x0 > 4 && y1 - y0 > 4) {
      ctx.strokeStyle = "rgba(255, 255, 255, 0.55)";
      ctx.lineWidth = 1;
      ctx.strokeRect(x0 + 2.5, y0 + 2.5, x1 - x0 - 5, y1 - y0 - 5);
    }
  }
}

export function paintGrids(ctx: CanvasRenderingContext2D, t: TileCoords, edge: number, chunks: boolean, regions: boolean): void {
  const r = tileBlockRect(t, edge);
  const bpp = blocksPerPixel(t.z);
  const lines = (step: number, colour: string, width: number) => {
    ctx.strokeStyle = colour;
    ctx.lineWidth = width;
    ctx.beginPath();
    for (let b = Math.ceil(r.x0 / step) * step; b < r.x0 + r.size; b += step) {
      const p = (b - r.x0) / bpp;
      ctx.moveTo(p, 0);
      ctx.lineTo(p, edge);
    }
    for (let b = Math.ceil(r.z0 / step) * step; b < r.z0 + r.size; b += step) {
      const p = (b - r.z0) / bpp;
      ctx.moveTo(0, p);
      ctx.lineTo(edge, p);
    }
    ctx.stroke();
  };
  if (chunks && bpp <= 8) lines(16, "rgba(255,255,255,0.18)", 0.5);
  if (regions) lines(512, "rgba(255,200,100,0.45)", Math.max(1, 1.5 / bpp));
}

/** Fills the slime chunks of a tile: flags for z outer, x inner over the tile's chunk range. */
export function paintSlime(ctx: CanvasRenderingContext2D, t: TileCoords, edge: number, range: ChunkRange, flags: boolean[]): void {
  const r = tileBlockRect(t, edge);
  const bpp = blocksPerPixel(t.z);
  const w = range.cx1 - range.cx0 + 1;
  const size = 16 / bpp;
  ctx.fillStyle = "rgba(0, 220, 0, 0.35)";
  flags.forEach((slime, i) => {
    if (!slime) return;
    const cx = range.cx0 + (i % w);
    const cz = range.cz0 + Math.floor(i / w);
    ctx.fillRect((cx * 16 - r.x0) / bpp, (cz * 16 - r.z0) / bpp, size, size);
  });
}

/** The colour of a local-difficulty value (0 to 1); null for a chunk without data. */
export function localDifficultyColour(v: number): [number, number, number, number] | null {
  if (!(v >= 0)) return null;
  const alpha = v === 0 ? 80 : 180;
  if (v <= 0.5) return [Math.round(40 + 180 * 2 * v), Math.round(180 + 20 * 2 * v), 40, alpha];
  const t = (v - 0.5) * 2;
  return [220, Math.round(200 - 160 * t), 40, alpha];
}

/** Pixels of a local-difficulty tile: each pixel takes its chunk's colour. */
export function localDifficultyPixels(t: TileCoords, edge: number, range: ChunkRange, values: number[]): Uint8ClampedArray {
  const out = new Uint8ClampedArray(edge * edge * 4);
  const r = tileBlockRect(t, edge);
  const bpp = blocksPerPixel(t.z);
  const w = range.cx1 - range.cx0 + 1;
  const colours = values.map(localDifficultyColour);
  for (let row = 0; row < edge; row++) {
    const cz = Math.floor((r.z0 + (row + 0.5) * bpp) / 16) - range.cz0;
    for (let col = 0; col < edge; col++) {
      const cx = Math.floor((r.x0 + (col + 0.5) * bpp) / 16) - range.cx0;
      const c = colours[cz * w + cx];
      if (!c) continue;
      out.set(c, (row * edge + col) * 4);
    }
  }
  return out;
}
