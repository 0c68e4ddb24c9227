import { describe, expect, it } from "vitest";
import type { PoiRecord } from "../../data/markers";
import type { MarkerChunkBox, WorldRef } from "../../data/source";
import { checkPortalLink, nearestPortal, PortalLinks } from "./portal-link";

type Pos = { x: number; y: number; z: number };

/** A portal's blocks: `w` wide along x, `h` high, from (x, y, z). */
function portal(x: number, y: number, z: number, w = 2, h = 3): Pos[] {
  const out: Pos[] = [];
  for (let dy = 0; dy < h; dy++) for (let dx = 0; dx < w; dx++) out.push({ x: x + dx, y: y + dy, z });
  return out;
}

/** A points-of-interest source over fixed portals per dimension, filtered to the asked chunks. */
function poiSource(byDim: Record<string, Pos[]>) {
  const calls: [string, MarkerChunkBox][] = [];
  const getPoi = async (w: WorldRef, box: MarkerChunkBox): Promise<PoiRecord[]> => {
    calls.push([w.dimension, box]);
    return (byDim[w.dimension] ?? [])
      .filter((p) => p.x >> 4 >= box.minCx && p.x >> 4 <= box.maxCx && p.z >> 4 >= box.minCz && p.z >> 4 <= box.maxCz)
      .map((p) => ({ kind: "nether_portal", ...p, freeTickets: 0 }));
  };
  return { getPoi, calls };
}

const OVERWORLD: WorldRef = { worldDir: "/w", edition: "java", dimension: "overworld" };

describe("nether-portal link check", () => {
  it("a pair of portals that find each other leads back", async () => {
    const here = portal(800, 64, 160);
    const { getPoi, calls } = poiSource({ overworld: here, nether: portal(100, 70, 20) });
    const link = await checkPortalLink(getPoi, OVERWORLD, here);
    expect(link.lines).toEqual(["Leads to a 2×3 portal at 100, 20 (Nether)", "↔ It leads back here"]);
    expect(link.follow).toMatchObject({ label: "Nether", dimension: "nether", x: 100, z: 20, estimate: false });
    // The Nether is searched 16 + 24 blocks around the converted position (100, 20).
    expect(calls[0]).toEqual(["nether", { minCx: 3, maxCx: 8, minCz: -2, maxCz: 3 }]);
  });

  it("a portal whose partner leads elsewhere is one-way", async () => {
    const here = portal(800, 64, 160);
    const closer = portal(830, 64, 170);
    const { getPoi } = poiSource({ overworld: [...here, ...closer], nether: portal(104, 70, 21) });
    const link = await checkPortalLink(getPoi, OVERWORLD, here);
    expect(link.lines[1]).toBe("One-way — that portal leads to 830, 170 instead");
  });

  it("no portal within range: the game would build one near the converted position", async () => {
    const here = portal(800, 64, 160);
    const { getPoi } = poiSource({ overworld: here, nether: portal(140, 70, 20) });
    const link = await checkPortalLink(getPoi, OVERWORLD, here);
    expect(link.lines).toEqual(["No portal within range — the game would build a new one near 100, 20"]);
    expect(link.follow).toMatchObject({ x: 100, z: 20, estimate: true });
  });

  it("from the Nether, the overworld is searched 128 blocks around × 8; no portal on the way back is one-way", async () => {
    const here = portal(10, 70, 10);
    // The Nether's points of interest do not list the portal the pop-up belongs to.
    const { getPoi } = poiSource({ nether: [], overworld: portal(200, 64, 80) });
    const link = await checkPortalLink(getPoi, { ...OVERWORLD, dimension: "nether" }, here);
    expect(link.lines).toEqual(["Leads to a 2×3 portal at 200, 80 (Overworld)", "One-way — nothing near 25, 10 on the way back; the game would build a portal there"]);
  });

  it("the nearest block wins in three dimensions, the lower one on a tie", () => {
    const at = { x: 0, y: 64, z: 0 };
    expect(nearestPortal([{ x: 3, y: 64, z: 0 }, { x: 0, y: 70, z: 0 }], at, 16)).toEqual({ x: 3, y: 64, z: 0 });
    expect(nearestPortal([{ x: 0, y: 66, z: 0 }, { x: 0, y: 62, z: 0 }], at, 16)).toEqual({ x: 0, y: 62, z: 0 });
    expect(nearestPortal([{ x: 17, y: 64, z: 0 }], at, 16)).toBeNull();
  });

  it("results are kept until the world's inputs change; a failure is tried again", async () => {
    let n = 0;
    const links = new PortalLinks(async () => {
      n++;
      throw "no";
    });
    links.keepFor("a");
    await expect(links.check(OVERWORLD, portal(0, 64, 0))).rejects.toBe("no");
    await expect(links.check(OVERWORLD, portal(0, 64, 0))).rejects.toBe("no");
    expect(n).toBe(2);

    const { getPoi, calls } = poiSource({ nether: portal(0, 70, 0) });
    const kept = new PortalLinks(getPoi);
    kept.keepFor("a");
    await kept.check(OVERWORLD, portal(0, 64, 0));
    await kept.check(OVERWORLD, portal(0, 64, 0));
    const first = calls.length;
    kept.keepFor("b");
    await kept.check(OVERWORLD, portal(0, 64, 0));
    expect(calls.length).toBe(first * 2);
  });
});
