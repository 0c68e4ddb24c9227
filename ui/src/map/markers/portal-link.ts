// Where a nether portal really leads: the portal blocks the game would find
// in the other dimension around the portal's converted position, and whether
// the portal found there leads back. Results are kept per world, dimension
// and portal until the world or its changed regions change. Runs on the
// page's script thread; the points of interest come from the data source.

import type { PoiRecord } from "../../data/markers";
import type { MarkerChunkBox, WorldRef } from "../../data/source";
import { clusterBlocks, type Cluster } from "./arrange";

type Pos = { x: number; y: number; z: number };

export interface PortalLink {
  /** The lines the pop-up shows, in order. */
  lines: string[];
  /** Where the follow row goes, in the other dimension. */
  follow: { label: string; dimension: string; x: number; z: number; estimate: boolean; portal: Pos | null };
}

export const CHECKING_TEXT = "Checking where it really leads…";
export const FAILED_TEXT = "Couldn’t check the link — showing the estimate";

const other = (d: string) => (d === "overworld" ? "nether" : "overworld");
const dimensionName = (d: string) => (d === "nether" ? "Nether" : "Overworld");
/** The search range of the game in a dimension. */
const rangeIn = (d: string) => (d === "nether" ? 16 : 128);

/** A position converted into the other dimension (overworld → Nether ÷ 8 floored, Nether → overworld × 8). */
export function convert(p: Pos, from: string): Pos {
  return from === "overworld" ? { x: Math.floor(p.x / 8), y: p.y, z: Math.floor(p.z / 8) } : { x: p.x * 8, y: p.y, z: p.z * 8 };
}

/** The chunks covering a position ± a distance in blocks. */
export function chunksAround(p: Pos, d: number): MarkerChunkBox {
  return { minCx: Math.floor((p.x - d) / 16), maxCx: Math.floor((p.x + d) / 16), minCz: Math.floor((p.z - d) / 16), maxCz: Math.floor((p.z + d) / 16) };
}

/** The portal block the game would pick: nearest in three dimensions within the range in x and z, the lower one on a tie. */
export function nearestPortal(blocks: Pos[], at: Pos, range: number): Pos | null {
  let best: Pos | null = null;
  let bestD = Infinity;
  for (const b of blocks) {
    if (Math.abs(b.x - at.x) > range || Math.abs(b.z - at.z) > range) continue;
    const d = (b.x - at.x) ** 2 + (b.y - at.y) ** 2 + (b.z - at.z) ** 2;
    if (d < bestD || (d === bestD && best !== null && b.y < best.y)) {
      best = b;
      bestD = d;
    }
  }
  return best;
}

/** The cluster of portal blocks within 24 blocks of the target that holds it. */
function clusterOf(blocks: Pos[], target: Pos): Cluster {
  const near = blocks.filter((b) => Math.abs(b.x - target.x) <= 24 && Math.abs(b.y - target.y) <= 24 && Math.abs(b.z - target.z) <= 24);
  const same = (a: Pos, b: Pos) => a.x === b.x && a.y === b.y && a.z === b.z;
  return clusterBlocks(near).find((c) => c.blocks.some((b) => same(b, target)))!;
}

type GetPoi = (world: WorldRef, box: MarkerChunkBox) => Promise<PoiRecord[]>;

/** The portal found from `at` (in dimension `from`) in the other dimension, or the converted position when none. */
async function search(getPoi: GetPoi, world: WorldRef, from: string, at: Pos) {
  const to = other(from);
  const target = convert(at, from);
  const range = rangeIn(to);
  const poi = await getPoi({ ...world, dimension: to }, chunksAround(target, range + 24));
  const blocks = poi.filter((p) => p.kind === "nether_portal").map((p) => ({ x: p.x, y: p.y, z: p.z }));
  const found = nearestPortal(blocks, target, range);
  return { to, target, cluster: found ? clusterOf(blocks, found) : null };
}

/**
 * Resolves the link of a portal (its blocks, in the world's dimension `world.dimension`,
 * overworld or Nether): the portal it leads to and whether that one leads back.
 */
export async function checkPortalLink(getPoi: GetPoi, world: WorldRef, start: Pos[]): Promise<PortalLink> {
  const from = world.dimension;
  const centre = clusterBlocks(start)[0]?.centre ?? start[0];
  const there = await search(getPoi, world, from, centre);
  const name = dimensionName(there.to);
  if (!there.cluster) {
    const t = there.target;
    return {
      lines: [`No portal within range — the game would build a new one near ${t.x}, ${t.z}`],
      follow: { label: name, dimension: there.to, x: t.x, z: t.z, estimate: true, portal: null },
    };
  }
  const c = there.cluster;
  const lines = [`Leads to a ${c.width}×${c.height} portal at ${c.centre.x}, ${c.centre.z} (${name})`];
  const back = await search(getPoi, { ...world, dimension: there.to }, there.to, c.centre);
  const startKeys = new Set(start.map((b) => `${b.x},${b.y},${b.z}`));
  if (!back.cluster) {
    lines.push(`One-way — nothing near ${back.target.x}, ${back.target.z} on the way back; the game would build a portal there`);
  } else if (back.cluster.blocks.some((b) => startKeys.has(`${b.x},${b.y},${b.z}`))) {
    lines.push("↔ It leads back here");
  } else {
    lines.push(`One-way — that portal leads to ${back.cluster.centre.x}, ${back.cluster.centre.z} instead`);
  }
  return { lines, follow: { label: name, dimension: there.to, x: c.centre.x, z: c.centre.z, estimate: false, portal: c.centre } };
}

/** Link results kept per world, dimension and portal; emptied when the world or its changed regions change. */
export class PortalLinks {
  private readonly results = new Map<string, Promise<PortalLink>>();
  private inputs = "";

  constructor(private readonly getPoi: GetPoi) {}

  /** Drops every result when the world or the changed regions differ from last time. */
  keepFor(inputs: string): void {
    if (inputs === this.inputs) return;
    this.inputs = inputs;
    this.results.clear();
  }

  check(world: WorldRef, start: Pos[]): Promise<PortalLink> {
    const key = JSON.stringify([world.worldDir, world.dimension, start[0]]);
    let r = this.results.get(key);
    if (!r) {
      r = checkPortalLink(this.getPoi, world, start);
      this.results.set(key, r);
      // A failure is not kept: the next opening tries again.
      r.catch(() => this.results.delete(key));
    }
    return r;
  }
}
