import { describe, expect, test } from "vitest";
import { exceedsChunkLimit } from "./chunk-limit";

describe("tiles are asked for only within the commands' 65,536-chunk limit", () => {
  test.each([
    ["zoom 2: 64 × 64 chunks", 2, false],
    ["zoom 0: 256 × 256 chunks, exactly the limit", 0, false],
    ["zoom -1: 512 × 512 chunks", -1, true],
    ["zoom -2: 1024 × 1024 chunks", -2, true],
  ])("%s", (_name, z, exceeds) => {
    expect(exceedsChunkLimit({ x: -3, y: 5, z }, 256)).toBe(exceeds);
  });
});
