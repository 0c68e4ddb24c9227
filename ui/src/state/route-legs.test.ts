import { describe, expect, it } from "vitest";
import { buildLeg, formatDistance, formatDuration, formatLegLabel, legSamples, routeLegs, routeName, routeTotals, splitLeg } from "./route-legs";
import { dashPattern } from "../lib/travel-modes";

const OCEAN = 0;
const FROZEN_OCEAN = 10;
const SNOWY_PLAINS = 12;
const PLAINS = 1;

/** Biome ids of a leg's samples along x from 0, given which x ranges (inclusive) hold which biome; land elsewhere. */
function biomesAlong(length: number, zones: [number, number, number][]): number[] {
  return legSamples({ x: 0, z: 0 }, { x: length, z: 0 }).map((p) => zones.find(([a, b]) => p.x >= a && p.x <= b)?.[2] ?? PLAINS);
}

describe("splitting a leg by the biomes it crosses", () => {
  it.each([
    {
      name: "a 1000-block walk entirely over ocean is one swim of 7m 35s",
      mode: "walk",
      length: 1000,
      zones: [[0, 1000, OCEAN]] as [number, number, number][],
      min: 32,
      segments: [["swim", 1000]],
      time: "7m 35s",
    },
    {
      name: "a 20-block ocean inside a walk stays on foot with the minimum crossing 32",
      mode: "walk",
      length: 60,
      zones: [[20, 40, OCEAN]] as [number, number, number][],
      min: 32,
      segments: [["walk", 60]],
      time: "14s",
    },
    {
      name: "the same ocean is swum once the minimum crossing is below it",
      mode: "walk",
      length: 60,
      zones: [[20, 40, OCEAN]] as [number, number, number][],
      min: 16,
      segments: [
        ["walk", 20],
        ["swim", 20],
        ["walk", 20],
      ],
      time: "18s",
    },
    {
      name: "a boat leg maps ocean to boat, frozen ocean to ice and snowy land to snow; a step between two classes is land",
      mode: "boat",
      length: 480,
      zones: [
        [0, 96, OCEAN],
        [120, 240, FROZEN_OCEAN],
        [264, 480, SNOWY_PLAINS],
      ] as [number, number, number][],
      min: 0,
      segments: [
        ["boat", 96],
        ["walk", 24],
        ["ice", 120],
        ["walk", 24],
        ["snow", 216],
      ],
      time: "2m 5s",
    },
    {
      name: "a short stretch turned back into land merges with the land around it",
      mode: "walk",
      length: 480,
      zones: [
        [96, 120, OCEAN],
        [240, 480, SNOWY_PLAINS],
      ] as [number, number, number][],
      min: 32,
      segments: [
        ["walk", 240],
        ["snow", 240],
      ],
      time: "2m 4s",
    },
  ])("$name", ({ mode, length, zones, min, segments, time }) => {
    const segs = splitLeg(mode, length, biomesAlong(length, zones), min);
    expect(segs.map((s) => [s.mode, Math.round(s.distance)])).toEqual(segments);
    expect(formatDuration(buildLeg({ x: 0, z: 0 }, { x: length, z: 0 }, mode, segs).time)).toBe(time);
  });

  it.each([
    ["an elytra leg is never split", "elytra", [OCEAN, OCEAN, OCEAN]],
    ["a failed biome call keeps the leg whole", "walk", null],
    ["an empty answer keeps the leg whole", "walk", []],
  ])("%s", (_name, mode, biomes) => {
    expect(splitLeg(mode as string, 48, biomes as number[] | null, 0)).toEqual([{ mode, distance: 48 }]);
  });

  it("samples a leg every 24 blocks at rounded points, at least one step", () => {
    expect(legSamples({ x: 0, z: 0 }, { x: 10, z: 0 })).toEqual([
      { x: 0, z: 0 },
      { x: 10, z: 0 },
    ]);
    const s = legSamples({ x: 0, z: 0 }, { x: 100, z: 50 });
    expect(s).toHaveLength(6);
    expect(s[1]).toEqual({ x: 20, z: 10 });
    expect(s[5]).toEqual({ x: 100, z: 50 });
  });
});

describe("route times and totals", () => {
  it.each([
    ["a nether-highway leg of 800 blocks covers a eighth at walking speed", "nether_highway", 800, "23s"],
    ["an elytra flight of 3500 blocks", "elytra", 3500, "1m 40s"],
    ["a walk of 4.317 blocks takes one second", "walk", 4.317, "1s"],
  ])("%s", (_name, mode, length, time) => {
    expect(formatDuration(buildLeg({ x: 0, z: 0 }, { x: length, z: 0 }, mode).time)).toBe(time);
  });

  it("adds the legs of a route, each with its own mode", () => {
    const legs = routeLegs(
      [
        { x: 0, z: 0 },
        { x: 300, z: 400 },
        { x: 300, z: 1200 },
      ],
      ["walk", "nether_highway"],
      () => null,
    );
    expect(legs.map((l) => [l.mode, l.distance])).toEqual([
      ["walk", 500],
      ["nether_highway", 800],
    ]);
    const t = routeTotals(legs);
    expect(t.distance).toBe(1300);
    expect(t.time).toBeCloseTo(500 / 4.317 + 100 / 4.317, 6);
  });
});

describe("writing distances, times and names", () => {
  it.each([
    [0, "0", "0"],
    [999.4, "999", "999"],
    [1000, "1,000", "1.0k"],
    [9999.6, "10,000", "10.0k"],
    [10000, "10.0k", "10.0k"],
    [123456, "123.5k", "123.5k"],
  ])("%d blocks: panel %s, map label %s", (blocks, panel, label) => {
    expect(formatDistance(blocks)).toBe(panel);
    expect(formatLegLabel(blocks)).toBe(label);
  });

  it.each([
    [0, "0s"],
    [59.4, "59s"],
    [59.5, "1m 0s"],
    [454.5, "7m 35s"],
    [3725, "62m 5s"],
  ])("%d seconds read %s", (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });

  it("names a route after its first and last point, rounded", () => {
    expect(
      routeName([
        { x: 10.4, z: -20.6 },
        { x: 5, z: 5 },
        { x: -300, z: 1200 },
      ]),
    ).toBe("10,-21 → -300,1200");
  });
});

describe("dash patterns", () => {
  it.each([
    ["walk", 23, 12],
    ["swim", 45, 23],
    ["elytra", 4, 4],
    ["nether_highway", 4, 4],
    ["boat", 13, 7],
  ])("%s draws dashes of %d with gaps of %d", (mode, dash, gap) => {
    expect(dashPattern(mode)).toEqual({ dash, gap });
  });
});
