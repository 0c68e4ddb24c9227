// What the marker layer does to records before it draws them: points of
// interest merged into block entities, portal blocks joined into clusters,
// the group and Y filters, records at one column gathered into stacks, and
// the fan geometry of an opened stack. Pure functions.

import type { BlockEntityRecord, EntityRecord, PoiRecord } from "../../data/markers";
import type { MarkerGroup } from "../../state/types";
import { blockEntityGroupType, entityGroupTypes } from "./style";

/** The block a point-of-interest kind stands for. */
const POI_BLOCKS: Record<string, string> = {
  farmer: "composter",
  fisherman: "barrel",
  shepherd: "loom",
  fletcher: "fletching_table",
  cleric: "brewing_stand",
  weaponsmith: "grindstone",
  armorer: "blast_furnace",
  toolsmith: "smithing_table",
  librarian: "lectern",
  cartographer: "cartography_table",
  leatherworker: "cauldron",
  butcher: "smoker",
  mason: "stonecutter",
  meeting: "bell",
  home: "bed",
};

export function poiBlock(kind: string): string {
  return POI_BLOCKS[kind] ?? kind;
}

const posKey = (r: { x: number; y: number; z: number }) => `${r.x},${r.y},${r.z}`;

/**
 * Points of interest joined to the block entities at their blocks (kind and,
 * except for portals and lodestones, free tickets); the others become block
 * entities of their kind's block. The input records are not changed.
 */
export function mergePoi(blocks: BlockEntityRecord[], poi: PoiRecord[]): BlockEntityRecord[] {
  const out = blocks.map((b) => ({ ...b }));
  const at = new Map<string, BlockEntityRecord>();
  for (const b of out) if (!at.has(posKey(b))) at.set(posKey(b), b);
  for (const p of poi) {
    const tickets = p.kind === "nether_portal" || p.kind === "lodestone" ? {} : { freeTickets: p.freeTickets ?? null };
    const found = at.get(posKey(p));
    if (found) {
      found.poiKind = p.kind;
      Object.assign(found, tickets);
      continue;
    }
    const rec: BlockEntityRecord = { type: poiBlock(p.kind), x: p.x, y: p.y, z: p.z, poiKind: p.kind, ...tickets };
    out.push(rec);
    at.set(posKey(p), rec);
  }
  return out;
}

export interface Cluster {
  blocks: { x: number; y: number; z: number }[];
  centre: { x: number; y: number; z: number };
  /** max(x extent, z extent). */
  width: number;
  /** y extent. */
  height: number;
}

/** Blocks joined by shared faces (6-neighbour connectivity), in the order first met. */
export function clusterBlocks(blocks: { x: number; y: number; z: number }[]): Cluster[] {
  const left = new Map<string, { x: number; y: number; z: number }>();
  for (const b of blocks) left.set(posKey(b), b);
  const clusters: Cluster[] = [];
  for (const start of blocks) {
    if (!left.has(posKey(start))) continue;
    left.delete(posKey(start));
    const members = [start];
    for (let i = 0; i < members.length; i++) {
      const m = members[i];
      for (const [dx, dy, dz] of [
        [1, 0, 0],
        [-1, 0, 0],
        [0, 1, 0],
        [0, -1, 0],
        [0, 0, 1],
        [0, 0, -1],
      ]) {
        const k = `${m.x + dx},${m.y + dy},${m.z + dz}`;
        const n = left.get(k);
        if (n) {
          left.delete(k);
          members.push(n);
        }
      }
    }
    const min = (f: (b: { x: number; y: number; z: number }) => number) => Math.min(...members.map(f));
    const max = (f: (b: { x: number; y: number; z: number }) => number) => Math.max(...members.map(f));
    const [x0, x1, y0, y1, z0, z1] = [min((b) => b.x), max((b) => b.x), min((b) => b.y), max((b) => b.y), min((b) => b.z), max((b) => b.z)];
    clusters.push({
      blocks: members,
      centre: { x: Math.floor((x0 + x1) / 2), y: Math.floor((y0 + y1) / 2), z: Math.floor((z0 + z1) / 2) },
      width: Math.max(x1 - x0 + 1, z1 - z0 + 1),
      height: y1 - y0 + 1,
    });
  }
  return clusters;
}

const PORTAL_TYPES = new Set(["nether_portal", "end_portal"]);

/** Nether-portal and end-portal blocks replaced by one record per connected cluster. */
export function joinPortals(blocks: BlockEntityRecord[]): BlockEntityRecord[] {
  const out = blocks.filter((b) => !PORTAL_TYPES.has(b.type));
  for (const type of PORTAL_TYPES) {
    const ofType = blocks.filter((b) => b.type === type);
    for (const c of clusterBlocks(ofType)) {
      out.push({
        type,
        ...c.centre,
        poiKind: type === "nether_portal" ? "nether_portal" : null,
        portalBlocks: c.blocks.length,
        portalCells: c.blocks,
        portalWidth: c.width,
        portalHeight: c.height,
      });
    }
  }
  return out;
}

export interface MarkerFilter {
  /** The Y window, when the marker Y filter is on. */
  y: { low: number; high: number } | null;
  groups: MarkerGroup[];
  enabled: string[];
}

function enabledTypes(f: MarkerFilter): { be: Set<string>; entity: Set<string> } {
  const be = new Set<string>();
  const entity = new Set<string>();
  for (const g of f.groups) {
    if (!f.enabled.includes(g.id)) continue;
    for (const t of g.beTypes) be.add(t);
    for (const t of g.entityTypes) entity.add(t);
  }
  return { be, entity };
}

const inY = (f: MarkerFilter, y: number) => !f.y || (y >= f.y.low && y <= f.y.high);

export function filterBlockEntities(blocks: BlockEntityRecord[], f: MarkerFilter): BlockEntityRecord[] {
  const { be } = enabledTypes(f);
  return blocks.filter((b) => inY(f, b.y) && be.has(blockEntityGroupType(b)));
}

/** Entities of enabled groups; ender pearls are returned apart (their squares ignore the Y window). */
export function filterEntities(entities: EntityRecord[], f: MarkerFilter): { shown: EntityRecord[]; pearls: EntityRecord[] } {
  const { entity } = enabledTypes(f);
  const grouped = entities.filter((e) => entityGroupTypes(e).some((t) => entity.has(t)));
  return { shown: grouped.filter((e) => inY(f, e.y)), pearls: grouped.filter((e) => e.type === "ender_pearl") };
}

/** Chunks holding ender pearls, and the chunks within 2 of them that hold none. */
export function pearlChunks(pearls: { x: number; z: number }[]): { held: [number, number][]; near: [number, number][] } {
  const held = new Map<string, [number, number]>();
  for (const p of pearls) {
    const c: [number, number] = [Math.floor(p.x) >> 4, Math.floor(p.z) >> 4];
    held.set(c.join(","), c);
  }
  const near = new Map<string, [number, number]>();
  for (const [cx, cz] of held.values()) {
    for (let dz = -2; dz <= 2; dz++)
      for (let dx = -2; dx <= 2; dx++) {
        const k = `${cx + dx},${cz + dz}`;
        if (!held.has(k)) near.set(k, [cx + dx, cz + dz]);
      }
  }
  return { held: [...held.values()], near: [...near.values()] };
}

/** Records gathered by block column (floored x, z), each column sorted by y descending; columns in first-met order. */
export function stackByColumn<T extends { x: number; y: number; z: number }>(records: T[]): T[][] {
  const cols = new Map<string, T[]>();
  for (const r of records) {
    const k = `${Math.floor(r.x)},${Math.floor(r.z)}`;
    const list = cols.get(k);
    if (list) list.push(r);
    else cols.set(k, [r]);
  }
  return [...cols.values()].map((list) => list.sort((a, b) => b.y - a.y));
}

/** Pixel offsets (x right, y down) of n fanned markers around their stack. */
export function fanOffsets(n: number): { x: number; y: number }[] {
  const out: { x: number; y: number }[] = [];
  if (n <= 9) {
    const r = 16 + 4 * n;
    for (let i = 0; i < n; i++) {
      const a = (2 * Math.PI * i) / n;
      out.push({ x: r * Math.sin(a), y: -r * Math.cos(a) });
    }
    return out;
  }
  let a = 0;
  let r = 11;
  for (let i = 0; i < n; i++) {
    a += 28 / r + 0.0005 * i;
    out.push({ x: r * Math.cos(a), y: r * Math.sin(a) });
    r += (2 * Math.PI * 5) / a;
  }
  return out;
}

/** The chunk box of a view (map units: x = block / 16, y = −block / 16). */
export function viewChunkBox(b: { west: number; east: number; north: number; south: number }) {
  return {
    minCx: Math.floor(Math.floor(16 * b.west) / 16),
    maxCx: Math.floor(Math.ceil(16 * b.east) / 16),
    minCz: Math.floor(Math.floor(-16 * b.north) / 16),
    maxCz: Math.floor(Math.ceil(-16 * b.south) / 16),
  };
}

/** Whether a chunk box is wider or taller than markers load at the marker zoom. */
export function boxTooLarge(box: { minCx: number; maxCx: number; minCz: number; maxCz: number }, markerMinZoom: number): boolean {
  const cap = Math.ceil(4096 / 2 ** markerMinZoom);
  return box.maxCx - box.minCx > cap || box.maxCz - box.minCz > cap;
}
