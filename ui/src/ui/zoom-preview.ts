// The "Zoom to" box's arithmetic: the zoom that "Go" applies to the text in
// its field, and the preview of that zoom.

import { blocksPerPixel } from "../lib/tiles";
import { EXTREME_MIN_ZOOM, MAX_ZOOM } from "../map/zoom";

/**
 * The zoom "Go" applies for the field's text: the number rounded to a whole
 * zoom (halves upwards) and held within −10…8; null for an empty or
 * non-numeric text, on which "Go" does nothing.
 */
export function zoomToApply(text: string): number | null {
  if (text.trim() === "") return null;
  const z = Number(text);
  if (!Number.isFinite(z)) return null;
  return Math.max(EXTREME_MIN_ZOOM, Math.min(MAX_ZOOM, Math.round(z)));
}

/** A count of blocks: whole numbers with thousands separators, a fraction of a block in full (0.0625). */
function blocks(n: number): string {
  if (n >= 1 || n <= 0) return Math.round(n).toLocaleString("en-US");
  return String(n);
}

/** The preview of a zoom for a map of `width` × `height` pixels. */
export function zoomPreviewText(zoom: number, width: number, height: number): string {
  const bpp = blocksPerPixel(zoom);
  return `≈ ${blocks(bpp)} blocks/px — view spans ~${blocks(width * bpp)} × ${blocks(height * bpp)} blocks (X × Z)`;
}
