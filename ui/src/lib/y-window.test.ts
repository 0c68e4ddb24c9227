import { describe, expect, it } from "vitest";
import { cavePresets, dragWindow, noBlockText, outsideHeightsText, shortLabel, windowEnds, worldCavePresets, worldHeights, yScale } from "./y-window";

describe("Y window", () => {
  const ow = yScale("overworld");
  it.each([
    ["band", { low: -40, high: 40 }, 64, 23, { low: -20, high: 60 }],
    ["band", { low: -40, high: 40 }, 64, 1000, { low: 176, high: 256 }],
    ["band", { low: -40, high: 40 }, 64, -1000, { low: -128, high: -48 }],
    ["ceiling", { low: -40, high: 40 }, 64, -200, { low: -40, high: -30 }],
    ["ceiling", { low: -40, high: 40 }, 64, 14, { low: -40, high: 50 }],
    ["floor", { low: -40, high: 40 }, 64, 300, { low: 30, high: 40 }],
    ["floor", { low: -40, high: 40 }, 64, -500, { low: -128, high: 40 }],
  ] as const)("dragging the %s of %j at centre %i by %i gives %j", (part, w, centre, delta, out) => {
    expect(dragWindow(part, w, centre, delta, ow)).toEqual(out);
  });

  it("offers the presets of the dimension under their short labels", () => {
    expect(cavePresets("nether").map(shortLabel)).toEqual(["Upper Nether", "Mid Nether", "Lava Sea"]);
    expect(cavePresets("end").map((p) => [p.id, p.low, p.high])).toEqual([
      ["above-ground", 48, 320],
      ["near-surface", -16, 48],
      ["mid", -48, -16],
      ["deepslate", -64, -48],
    ]);
  });

  const java = (dataVersion: number) => ({ edition: "java" as const, versionName: "", dataVersion });
  const bedrock = (versionName: string) => ({ edition: "bedrock" as const, versionName, dataVersion: 0 });
  it.each([
    ["a Bedrock 1.16 overworld", "overworld", bedrock("1.16.100"), { bottom: 0, top: 255 }, { top: 256, bottom: 0 }, ["above-ground", "near-surface"]],
    ["a Bedrock 1.17 overworld", "overworld", bedrock("1.17.40"), { bottom: 0, top: 255 }, { top: 256, bottom: 0 }, ["above-ground", "near-surface"]],
    ["a Bedrock 1.18 overworld", "overworld", bedrock("1.18.0"), { bottom: -64, top: 319 }, { top: 320, bottom: -64 }, ["above-ground", "near-surface", "mid", "deepslate"]],
    ["a Bedrock 1.21 overworld", "overworld", bedrock("1.21.50"), { bottom: -64, top: 319 }, { top: 320, bottom: -64 }, ["above-ground", "near-surface", "mid", "deepslate"]],
    ["a Java 1.17 overworld", "overworld", java(2730), { bottom: 0, top: 255 }, { top: 256, bottom: 0 }, ["above-ground", "near-surface"]],
    ["a Java 1.18 overworld", "overworld", java(2865), { bottom: -64, top: 319 }, { top: 320, bottom: -64 }, ["above-ground", "near-surface", "mid", "deepslate"]],
    ["a Bedrock Nether", "nether", bedrock("1.16.100"), { bottom: 0, top: 127 }, { top: 127, bottom: 0 }, ["upper-nether", "mid-nether", "lava-sea"]],
    ["a Bedrock End", "end", bedrock("1.18.0"), { bottom: 0, top: 255 }, { top: 256, bottom: 0 }, ["above-ground", "near-surface"]],
  ] as const)("%s: heights, gauge scale and presets", (_n, dim, world, heights, scale, ids) => {
    expect(worldHeights(dim, world)).toEqual(heights);
    expect(yScale(dim, world)).toEqual(scale);
    expect(worldCavePresets(dim, world).map((p) => p.id)).toEqual(ids);
  });

  it.each([
    ["Deepslate on a world from Y 0", { low: -64, high: -48 }, { bottom: 0, top: 255 }, "Nothing to show: this window lies below this world's blocks (Y 0 to 255)."],
    ["a window above the Nether's roof", { low: 130, high: 200 }, { bottom: 0, top: 127 }, "Nothing to show: this window lies above this world's blocks (Y 0 to 127)."],
    ["Near Surface on a world from Y 0", { low: -16, high: 48 }, { bottom: 0, top: 255 }, null],
    ["a window touching the bottom", { low: -20, high: 0 }, { bottom: 0, top: 255 }, null],
  ])("what the gauge says of %s", (_n, range, heights, text) => {
    expect(outsideHeightsText(range, heights)).toBe(text);
  });

  // The gauge's ceiling and floor, and the hover's words over an empty column, stay within the world's heights.
  it.each([
    ["Above Ground before 1.18", "overworld", java(2730), 0, { low: 48, high: 320 }, { ceiling: 255, floor: 48 }, "No block in Y 48 to 255"],
    ["Above Ground on a Bedrock 1.17 world", "overworld", bedrock("1.17.40"), 0, { low: 48, high: 320 }, { ceiling: 255, floor: 48 }, "No block in Y 48 to 255"],
    ["Above Ground from 1.18", "overworld", java(2865), 0, { low: 48, high: 320 }, { ceiling: 319, floor: 48 }, "No block in Y 48 to 319"],
    ["Near Surface before 1.18", "overworld", java(2730), 0, { low: -16, high: 48 }, { ceiling: 48, floor: 0 }, "No block in Y 0 to 48"],
    ["a player's window inside the heights", "overworld", java(2865), 70, { low: -40, high: 40 }, { ceiling: 110, floor: 30 }, "No block in Y 30 to 110"],
    ["a window past the Nether's roof", "nether", bedrock("1.16.100"), 120, { low: -40, high: 40 }, { ceiling: 127, floor: 80 }, "No block in Y 80 to 127"],
    ["Deepslate wholly below a world from Y 0", "overworld", java(2730), 0, { low: -64, high: -48 }, { ceiling: -48, floor: -64 }, "No block in Y -64 to -48"],
  ] as const)("%s: ceiling, floor and the hover's words", (_n, dim, world, centre, w, ends, text) => {
    const heights = worldHeights(dim, world);
    expect(windowEnds({ low: centre + w.low, high: centre + w.high }, heights)).toEqual(ends);
    expect(noBlockText(centre, w, heights)).toBe(text);
  });
});
