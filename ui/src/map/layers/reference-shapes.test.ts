import { describe, expect, test } from "vitest";
import { borderRect, borderTooltip, spawnChunks, spawnChunksTooltip, ticketTooltip } from "./reference-shapes";

describe("spawn chunks", () => {
  test.each([
    ["default radius 2 around the spawn's chunk", 100, -20, null, { x0: 64, z0: -64, x1: 144, z1: 16 }, "Spawn chunks · 5×5 (radius 2)"],
    ["radius 0 is the spawn's chunk alone", -1, -1, 0, { x0: -16, z0: -16, x1: 0, z1: 0 }, "Spawn chunks · 1×1 (radius 0)"],
    ["a negative radius counts as 0", 0, 0, -3, { x0: 0, z0: 0, x1: 16, z1: 16 }, "Spawn chunks · 1×1 (radius 0)"],
    ["radius 10", 0, 0, 10, { x0: -160, z0: -160, x1: 176, z1: 176 }, "Spawn chunks · 21×21 (radius 10)"],
  ])("%s", (_name, x, z, r, rect, tooltip) => {
    const s = spawnChunks(x, z, r);
    expect(s.rect).toEqual(rect);
    expect(spawnChunksTooltip(s)).toBe(tooltip);
  });
});

test.each([
  ["forced", "Force-loaded chunk · chunk -3, 7 · blocks -48, 112"],
  ["player", "Chunk ticket (player) · chunk -3, 7 · blocks -48, 112"],
])("ticket of type %s", (ticketType, text) => {
  expect(ticketTooltip({ chunkX: -3, chunkZ: 7, ticketType, level: 31 })).toBe(text);
});

describe("world border", () => {
  test.each([
    ["a set border around its centre", 100, -50, 2000, { x0: -900, z0: -1050, x1: 1100, z1: 950 }],
    ["the default size is not drawn", 0, 0, 60_000_000, null],
    ["larger than the default is not drawn", 0, 0, 60_000_001, null],
    ["an unknown size is not drawn", 0, 0, null, null],
  ])("%s", (_name, x, z, size, rect) => {
    expect(borderRect(x, z, size)).toEqual(rect);
  });

  test("tooltip", () => {
    expect(borderTooltip(100, -50, 2000)).toBe("World border · 2000 blocks wide, centered 100, -50");
  });
});
