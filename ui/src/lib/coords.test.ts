import { describe, expect, it } from "vitest";
import { crossDimensionBlock, exploredBlockNear, gameBlockIn, readBlockCoord } from "./coords";

describe("typed block coordinates", () => {
  it.each([
    ["800", 800],
    [" -1600 ", -1600],
    ["+42", 42],
    ["-0", 0],
    ["30000000", 30_000_000],
    ["-30000000", -30_000_000],
  ])("%j reads as %d", (text, value) => {
    expect(readBlockCoord(text, "X")).toEqual({ value });
  });

  it.each([
    ["", "Enter X: a whole number of blocks."],
    ["   ", "Enter X: a whole number of blocks."],
    ["1,000", "X must be a whole number, like 1000 or -250 (no separators)."],
    ["abc", "X must be a whole number, like 1000 or -250 (no separators)."],
    ["12.5", "X must be a whole number, like 1000 or -250 (no separators)."],
    ["1e5", "X must be a whole number, like 1000 or -250 (no separators)."],
    ["0x10", "X must be a whole number, like 1000 or -250 (no separators)."],
    ["30000001", "X must lie between -30,000,000 and 30,000,000."],
    ["99999999999", "X must lie between -30,000,000 and 30,000,000."],
    ["-99999999999999999999999", "X must lie between -30,000,000 and 30,000,000."],
  ])("%j is refused with %j", (text, error) => {
    expect(readBlockCoord(text, "X")).toEqual({ error });
  });

  it.each([
    [800, -1600, true, { x: 100, z: -200 }],
    [-1, -9, true, { x: -1, z: -2 }],
    [7, 15, true, { x: 0, z: 1 }],
    [100, -200, false, { x: 800, z: -1600 }],
  ])("(%d, %d) to the Nether=%s is %j", (x, z, toNether, out) => {
    expect(crossDimensionBlock(x, z, toNether)).toEqual(out);
  });

  it("a round trip through the Nether returns to the overworld block it left (multiples of 8)", () => {
    const there = crossDimensionBlock(800, -1600, true);
    expect(crossDimensionBlock(there.x, there.z, false)).toEqual({ x: 800, z: -1600 });
  });
});

describe("the explored area a view moves to after a dimension switch", () => {
  it.each([
    ["into the Nether ÷ 8, rounded down", -1001, 1006, "overworld", "nether", { x: -126, z: 125 }],
    ["out of the Nether × 8", 125, -16, "nether", "overworld", { x: 1000, z: -128 }],
    ["the End keeps the numbers", 1006, -128, "overworld", "end", { x: 1006, z: -128 }],
  ])("%s", (_name, x, z, from, to, block) => {
    expect(gameBlockIn(x, z, from, to)).toEqual(block);
  });

  // The view shows blocks 900 to 1100 by -228 to -28.
  const view = { west: 900, north: -228, east: 1100, south: -28 };
  type Row = [string, { west: number; north: number; east: number; south: number }, [number, number][], { x: number; z: number }, { x: number; z: number } | null];
  it.each<Row>([
    ["a view holding part of a region stays", view, [[1, -1]], { x: 125, z: -16 }, null],
    ["nothing explored: the view stays", view, [], { x: 125, z: -16 }, null],
    ["the converted centre inside a region is shown itself", view, [[0, -1], [5, 5]], { x: 125, z: -16 }, { x: 125, z: -16 }],
    ["else the nearest block of the nearest region", view, [[-3, 0], [0, 2]], { x: 125, z: -16 }, { x: 125, z: 1024 }],
    ["a region ending where the view begins is not in it", { west: 1024, north: 0, east: 1200, south: 100 }, [[1, 0]], { x: 0, z: 0 }, { x: 512, z: 0 }],
  ])("%s", (_name, v, regions, target, where) => {
    expect(exploredBlockNear(v, regions, target)).toEqual(where);
  });
});
