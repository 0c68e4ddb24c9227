import { describe, expect, it } from "vitest";
import { tileChunkRange } from "../lib/tiles";
import { localDifficultyColour, localDifficultyPixels } from "./paint";

describe("local difficulty", () => {
  it.each([
    [0, [40, 180, 40, 80]],
    [0.25, [130, 190, 40, 180]],
    [0.5, [220, 200, 40, 180]],
    [1, [220, 40, 40, 180]],
    [-1, null],
    [Number.NaN, null],
  ])("value %d is painted %j", (v, colour) => {
    expect(localDifficultyColour(v)).toEqual(colour);
  });

  it("gives each pixel its chunk's colour and leaves chunks without data empty", () => {
    const t = { x: 0, y: 0, z: 8 }; // 256 pixels = 16 blocks = one chunk
    const range = tileChunkRange(t, 256);
    expect(Array.from(localDifficultyPixels(t, 256, range, [0]).slice(0, 4))).toEqual([40, 180, 40, 80]);
    expect(localDifficultyPixels(t, 256, range, [-1]).every((b) => b === 0)).toBe(true);

    const wide = { x: 0, y: 0, z: 4 }; // 256 blocks: 16 × 16 chunks
    const r = tileChunkRange(wide, 256);
    const values = new Array(256).fill(-1);
    values[17] = 1; // chunk (1, 1)
    const px = localDifficultyPixels(wide, 256, r, values);
    const at = (x: number, y: number) => Array.from(px.slice((y * 256 + x) * 4, (y * 256 + x) * 4 + 4));
    expect(at(16, 16)).toEqual([220, 40, 40, 180]);
    expect(at(31, 31)).toEqual([220, 40, 40, 180]);
    expect(at(15, 16)).toEqual([0, 0, 0, 0]);
  });
});
