import { describe, expect, it } from "vitest";
import type { BlockEntityRecord, EntityRecord } from "../../data/markers";
import { defaultMarkerGroups } from "../../state/types";
import {
  boxTooLarge,
  clusterBlocks,
  fanOffsets,
  filterBlockEntities,
  filterEntities,
  joinPortals,
  mergePoi,
  pearlChunks,
  stackByColumn,
  viewChunkBox,
  type MarkerFilter,
} from "./arrange";

const be = (type: string, x: number, y: number, z: number, extra: Partial<BlockEntityRecord> = {}): BlockEntityRecord => ({ type, x, y, z, ...extra });
const ent = (type: string, extra: Partial<EntityRecord> = {}): EntityRecord => ({ type, x: 0, y: 64, z: 0, ...extra });
const filter = (enabled: string[], y: MarkerFilter["y"] = null): MarkerFilter => ({ groups: defaultMarkerGroups(), enabled, y });

describe("points of interest and block entities", () => {
  it("a home without a block entity becomes a bed; on a bed it adds its free tickets", () => {
    const merged = mergePoi([be("bed", 5, 64, 5)], [
      { kind: "home", x: 5, y: 64, z: 5, freeTickets: 0 },
      { kind: "home", x: 9, y: 70, z: 9, freeTickets: 1 },
    ]);
    expect(merged).toEqual([
      { type: "bed", x: 5, y: 64, z: 5, poiKind: "home", freeTickets: 0 },
      { type: "bed", x: 9, y: 70, z: 9, poiKind: "home", freeTickets: 1 },
    ]);
  });

  it.each([
    ["farmer", "composter"],
    ["fisherman", "barrel"],
    ["cleric", "brewing_stand"],
    ["butcher", "smoker"],
    ["meeting", "bell"],
    ["nether_portal", "nether_portal"],
    ["bee_nest", "bee_nest"],
    ["something_new", "something_new"],
  ])("a lone point of kind %s becomes a %s", (kind, type) => {
    expect(mergePoi([], [{ kind, x: 1, y: 2, z: 3, freeTickets: 1 }])[0].type).toBe(type);
  });

  it("portals and lodestones take the kind but not the free tickets", () => {
    const [b] = mergePoi([be("lodestone", 1, 2, 3)], [{ kind: "lodestone", x: 1, y: 2, z: 3, freeTickets: 0 }]);
    expect(b.poiKind).toBe("lodestone");
    expect(b.freeTickets).toBeUndefined();
  });

  it("a portal of 20 blocks, 4 wide in x and 5 high, is one record of size 4×5 at its centre", () => {
    const blocks: BlockEntityRecord[] = [];
    for (let y = 70; y < 75; y++) for (let x = 10; x < 14; x++) blocks.push(be("nether_portal", x, y, -3));
    const joined = joinPortals([be("chest", 0, 0, 0), ...blocks]);
    expect(joined.length).toBe(2);
    expect(joined[0]).toEqual(be("chest", 0, 0, 0));
    expect(joined[1]).toMatchObject({ type: "nether_portal", x: 11, y: 72, z: -3, poiKind: "nether_portal", portalBlocks: 20, portalWidth: 4, portalHeight: 5 });
    expect(joined[1].portalCells).toHaveLength(20);
  });

  it("portal blocks that only touch at an edge are two clusters; a portal along z reports its z extent as width", () => {
    expect(clusterBlocks([{ x: 0, y: 0, z: 0 }, { x: 1, y: 1, z: 0 }]).length).toBe(2);
    const alongZ = clusterBlocks([0, 1, 2].map((z) => ({ x: 5, y: 64, z })));
    expect(alongZ).toMatchObject([{ width: 3, height: 1, centre: { x: 5, y: 64, z: 1 } }]);
  });
});

describe("marker filters", () => {
  it("only enabled groups pass; types the taxonomy does not list count as uncategorized", () => {
    const recs = [be("chest", 0, 64, 0), be("mob_spawner", 1, 20, 1), be("mystery_box", 2, 64, 2)];
    expect(filterBlockEntities(recs, filter(["storage"])).map((b) => b.type)).toEqual(["chest"]);
    expect(filterBlockEntities(recs, filter(["uncategorized"])).map((b) => b.type)).toEqual(["mystery_box"]);
    expect(filterBlockEntities(recs, filter([]))).toEqual([]);
  });

  it("the Y window keeps records from low to high inclusive", () => {
    const recs = [70, 64, 12].map((y) => be("chest", 0, y, 0));
    expect(filterBlockEntities(recs, filter(["storage"], { low: 12, high: 64 })).map((b) => b.y)).toEqual([64, 12]);
  });

  it("a named entity shows when either its type's group or Named Mobs is enabled", () => {
    const cow = ent("cow", { customName: "Daisy" });
    expect(filterEntities([cow], filter(["animals"])).shown).toEqual([cow]);
    expect(filterEntities([cow], filter(["named_mobs"])).shown).toEqual([cow]);
    expect(filterEntities([cow], filter(["mobs"])).shown).toEqual([]);
  });

  it("ender pearls pass the group test before the Y window", () => {
    const pearl = ent("ender_pearl", { x: 40, y: 200, z: -20 });
    const { shown, pearls } = filterEntities([pearl], filter(["technical"], { low: 0, high: 100 }));
    expect(shown).toEqual([]);
    expect(pearls).toEqual([pearl]);
  });

  it("a pearl's chunk is held; the 24 chunks around it within 2 are near", () => {
    const { held, near } = pearlChunks([{ x: 40, z: -20 }, { x: 41, z: -21 }]);
    expect(held).toEqual([[2, -2]]);
    expect(near.length).toBe(24);
    expect(near).toContainEqual([0, -4]);
    expect(near).not.toContainEqual([2, -2]);
  });
});

describe("stacks and their fan", () => {
  it("three chests at one column form one stack, highest first", () => {
    const cols = stackByColumn([be("chest", 3, 64, 3), be("chest", 3, 12, 3), be("barrel", 4, 64, 3), be("chest", 3, 70, 3)]);
    expect(cols.map((c) => c.map((b) => b.y))).toEqual([[70, 64, 12], [64]]);
  });

  it("up to nine markers sit on a circle of 16 + 4n pixels, the first at the top, going clockwise", () => {
    const [a, b, c] = fanOffsets(3);
    expect(a.x).toBeCloseTo(0);
    expect(a.y).toBeCloseTo(-28);
    // Clockwise on the screen (y grows downwards): the second lies right and below the centre line.
    expect(b.x).toBeGreaterThan(0);
    expect(b.y).toBeCloseTo(14);
    expect(c.x).toBeCloseTo(-b.x);
    for (const o of fanOffsets(9)) expect(Math.hypot(o.x, o.y)).toBeCloseTo(52);
  });

  it("more than nine follow a spiral whose radius grows", () => {
    const offsets = fanOffsets(12);
    expect(Math.hypot(offsets[0].x, offsets[0].y)).toBeCloseTo(11);
    const radii = offsets.map((o) => Math.hypot(o.x, o.y));
    for (let i = 1; i < radii.length; i++) expect(radii[i]).toBeGreaterThan(radii[i - 1]);
  });
});

describe("the view's chunk box", () => {
  it("covers the chunks under the view's edges", () => {
    // x from block -8.5 to 40.25, z from -20 to 33.
    expect(viewChunkBox({ west: -8.5 / 16, east: 40.25 / 16, north: 20 / 16, south: -33 / 16 })).toEqual({ minCx: -1, maxCx: 2, minCz: -2, maxCz: 2 });
  });

  it.each([
    [600, 3, true],
    [512, 3, false],
    [513, 3, true],
    [1024, 2, false],
  ])("a view %i chunks wide at marker zoom %i is too large: %s", (width, zoom, large) => {
    expect(boxTooLarge({ minCx: 0, maxCx: width, minCz: 0, maxCz: 10 }, zoom)).toBe(large);
  });
});
