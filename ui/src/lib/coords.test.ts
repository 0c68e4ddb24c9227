import { describe, expect, it } from "vitest";
import { crossDimensionBlock, readBlockCoord } from "./coords";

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
