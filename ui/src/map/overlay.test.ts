import { describe, expect, it } from "vitest";
import { tileChunkRange } from "../lib/tiles";
import { bestVein, paintOverlay } from "./overlay-paint";
import { overlayWorkerCount } from "./overlay-pool";

const px = (pixels: Uint8ClampedArray, x: number, y: number) => Array.from(pixels.slice((y * 256 + x) * 4, (y * 256 + x) * 4 + 4));

describe("overlay painting", () => {
  it("paints carved cells by their count, capped, and leaves uncarved cells empty", () => {
    const tile = { x: 0, y: 0, z: 8 }; // one chunk, 16 pixels per block
    const range = tileChunkRange(tile, 256);
    const values = new Int32Array(2 + 256);
    values[0] = 1;
    values[1] = 1;
    values[2 + 0] = 1; // cell (0, 0)
    values[2 + 17] = 20; // cell (1, 1)
    const out = paintOverlay({ type: "carver", tile, range, values });
    expect(px(out, 0, 0)).toEqual([56, 132, 156, 80]);
    expect(px(out, 16, 16)).toEqual([56, 132, 156, 220]);
    expect(px(out, 32, 0)).toEqual([0, 0, 0, 0]);
  });

  it("shows the larger shown vein count, copper on a tie", () => {
    const tile = { x: 0, y: 0, z: 8 };
    const range = tileChunkRange(tile, 256);
    const values = new Int32Array(2 + 512);
    values[0] = 1;
    values[1] = 1;
    values.set([3, 3], 2 + 0); // tie → copper
    values.set([1, 5], 2 + 2); // iron wins
    values.set([20, 0], 2 + 4); // copper, alpha capped
    const both = paintOverlay({ type: "ore-vein-columns", tile, range, values: values.slice(), copper: true, iron: true });
    expect(px(both, 0, 0)).toEqual([210, 120, 30, 122]);
    expect(px(both, 16, 0)).toEqual([165, 165, 170, 150]);
    expect(px(both, 32, 0)).toEqual([210, 120, 30, 235]);
    const ironOnly = paintOverlay({ type: "ore-vein-columns", tile, range, values, copper: false, iron: true });
    expect(px(ironOnly, 0, 0)).toEqual([165, 165, 170, 122]);
    expect(px(ironOnly, 32, 0)).toEqual([0, 0, 0, 0]);
  });

  it("paints deposits of known ore types inside the Y window, 3 × 3 where a pixel is a block or less", () => {
    const tile = { x: 0, y: 0, z: 4 }; // one block per pixel
    const values = new Int32Array([10, 5, -50, 7, 6, 20, 30, 9, 99, 40, 0, 40, 21, 60, 100, 60]);
    const out = paintOverlay({ type: "ore-feature", tile, values, yMin: -60, yMax: 40 });
    expect(px(out, 5, 7)).toEqual([96, 226, 222, 255]); // diamond
    expect(px(out, 4, 6)).toEqual([96, 226, 222, 255]);
    expect(px(out, 20, 9)).toEqual([220, 128, 86, 255]); // copper
    expect(px(out, 40, 40)).toEqual([0, 0, 0, 0]); // unknown type
    expect(px(out, 60, 60)).toEqual([0, 0, 0, 0]); // above the window
    const far = paintOverlay({ type: "ore-feature", tile: { x: 0, y: 0, z: 2 }, values });
    expect(px(far, 1, 1)).toEqual([96, 226, 222, 255]);
    expect(px(far, 0, 0)).toEqual([0, 0, 0, 0]);
  });
});

describe("best vein", () => {
  const range = { cx0: -1, cz0: 10, cx1: 0, cz1: 11 };
  function answer(set: [chunk: number, cell: number, copper: number, iron: number][]) {
    const v = new Array(2 + 4 * 512).fill(0);
    v[0] = 2;
    v[1] = 2;
    for (const [chunk, cell, c, i] of set) {
      v[2 + chunk * 512 + cell * 2] = c;
      v[2 + chunk * 512 + cell * 2 + 1] = i;
    }
    return v;
  }

  it("takes the largest count, the first found on a tie, at its block", () => {
    const v = answer([
      [1, 0, 4, 0],
      [2, 3, 9, 1],
      [3, 0, 9, 0],
      [0, 16 * 2 + 5, 0, 7],
    ]);
    expect(bestVein(v, range, "copper")).toEqual({ x: -16 + 3, z: 11 * 16, count: 9 });
    expect(bestVein(v, range, "iron")).toEqual({ x: -16 + 5, z: 10 * 16 + 2, count: 7 });
  });

  it("adds nothing for zero counts or a short answer", () => {
    expect(bestVein(answer([]), range, "copper")).toBeNull();
    expect(bestVein([0, 0], range, "iron")).toBeNull();
  });
});

describe("overlay workers", () => {
  it.each([
    [2, 2],
    [3, 2],
    [4, 3],
    [16, 4],
    [undefined, 3],
  ])("%s logical processors give %i workers", (cpus, n) => {
    expect(overlayWorkerCount(cpus)).toBe(n);
  });
});
