// What one structure scan asks for and which of its hits the map shows: the
// view's block rectangle, the enabled types whose rarity's zoom the map
// reaches, and the drop rules (strongholds outside the view, hidden forms,
// dismissed structures, failed notable-loot tests). Also the gate that makes
// an older scan's answer void once a newer scan starts. Pure values; the gate
// is owned by one structure layer.

import type { StructureHit } from "../../data/structures";
import { structuresOfDimension, structureType, variantKey, type Rarity, type StructureType } from "../../data/structure-catalogue";
import { dismissedStructureKey } from "../../state/dismissed";

/** An inclusive block rectangle. */
export interface BlockBounds {
  bx0: number;
  bz0: number;
  bx1: number;
  bz1: number;
}

/** The map's bounds in map units (x / 16 east, −z / 16 north). */
export interface MapBounds {
  west: number;
  east: number;
  north: number;
  south: number;
}

/** The view in blocks: west and north floored, east and south ceiled. */
export function viewBlockBounds(b: MapBounds): BlockBounds {
  return {
    bx0: Math.floor(b.west * 16),
    bz0: Math.floor(-b.north * 16),
    bx1: Math.ceil(b.east * 16),
    bz1: Math.ceil(-b.south * 16),
  };
}

/** The enabled types of a dimension whose rarity's minimum zoom the zoom reaches, in catalogue order. */
export function scanTypes(dimension: string, enabled: readonly string[], minZoom: Record<Rarity, number>, zoom: number): string[] {
  return structuresOfDimension(dimension)
    .filter((s) => enabled.includes(s.type) && zoom >= minZoom[s.rarity])
    .map((s) => s.type);
}

/** A hit's identity on the map and in the dismissed list: type + ":" + x + ":" + z. */
export function hitKey(hit: Pick<StructureHit, "type" | "x" | "z">): string {
  return dismissedStructureKey(hit.type, hit.x, hit.z);
}

/** Whether a type's markers wait for a notable-loot test: notable-only mode is on and the type has such a test. */
export function inNotableMode(type: string, notableLootOnly: boolean): boolean {
  return notableLootOnly && structureType(type)?.notableLoot != null;
}

export interface DropRules {
  view: BlockBounds;
  disabledVariants: ReadonlySet<string>;
  dismissed: ReadonlySet<string>;
  /** Hits that failed the notable-loot test in this page visit. */
  notableFailed: ReadonlySet<string>;
  notableLootOnly: boolean;
}

/** Whether a hit of a scan is shown. */
export function keepHit(hit: StructureHit, r: DropRules): boolean {
  const v = r.view;
  if (hit.type === "stronghold" && (hit.x < v.bx0 || hit.x > v.bx1 || hit.z < v.bz0 || hit.z > v.bz1)) return false;
  if (r.disabledVariants.has(variantKey(hit.type, hit.variantTag))) return false;
  const key = hitKey(hit);
  if (r.dismissed.has(key)) return false;
  if (r.notableFailed.has(key) && inNotableMode(hit.type, r.notableLootOnly)) return false;
  return true;
}

/** Scans numbered in the order they start; only the latest one's work counts. */
export class ScanGate {
  private latest = 0;
  start(): number {
    return ++this.latest;
  }
  /** Voids every running scan. */
  voidAll(): void {
    this.latest++;
  }
  isCurrent(scan: number): boolean {
    return scan === this.latest;
  }
}

/** The label a hit shows in its context menu: the type's label, followed by " (" + tag + ")" for a variant. */
export function structureMenuLabel(info: Pick<StructureType, "label">, hit: Pick<StructureHit, "variantTag">): string {
  return hit.variantTag ? `${info.label} (${hit.variantTag})` : info.label;
}

/** The program's structure search walks the world in squares of this many blocks. */
export const SEARCH_CELL = 512;
/** A scan piece is at least this many blocks wide: small views are one piece. */
export const MIN_PIECE = 8192;
/** The most pieces a side of the view is cut into. */
export const MAX_PIECES_PER_SIDE = 6;

/**
 * A view cut into the pieces one scan asks for, nearest the view's centre
 * first, so that a long scan (a wide view at a low zoom) fills the view from
 * its middle outwards. Piece edges lie on the search's 512-block squares, so
 * neighbouring pieces share no square; together the pieces cover the view.
 */
export function scanPieces(view: BlockBounds): BlockBounds[] {
  const cut = (lo: number, hi: number): [number, number][] => {
    const span = hi - lo + 1;
    const size = Math.max(MIN_PIECE, Math.ceil(span / MAX_PIECES_PER_SIDE / SEARCH_CELL) * SEARCH_CELL);
    const out: [number, number][] = [];
    let start = lo;
    while (start <= hi) {
      // The first piece ends on a square's edge; the others are whole pieces.
      const end = Math.min(hi, Math.floor((start + size) / SEARCH_CELL) * SEARCH_CELL - 1);
      out.push([start, Math.max(start, end)]);
      start = Math.max(start, end) + 1;
    }
    return out;
  };
  const cx = (view.bx0 + view.bx1) / 2;
  const cz = (view.bz0 + view.bz1) / 2;
  const pieces: BlockBounds[] = [];
  for (const [bx0, bx1] of cut(view.bx0, view.bx1)) for (const [bz0, bz1] of cut(view.bz0, view.bz1)) pieces.push({ bx0, bz0, bx1, bz1 });
  const distance = (p: BlockBounds) => ((p.bx0 + p.bx1) / 2 - cx) ** 2 + ((p.bz0 + p.bz1) / 2 - cz) ** 2;
  return pieces.sort((a, b) => distance(a) - distance(b));
}

/**
 * The z-index offset of a structure's marker by rarity: rarer structures are
 * drawn above (and take the click before) the common ones, which are many and
 * small (geodes, buried treasure, mineshafts) and would otherwise cover them.
 */
export function structureZOffset(rarity: Rarity): number {
  return rarity === "rare" ? 2000 : rarity === "uncommon" ? 1000 : 0;
}

/** The rendering indicator's part for a running scan: pieces answered of all. */
export function structureScanText(p: { done: number; total: number }): string {
  return `${p.done} / ${p.total} structure areas`;
}
