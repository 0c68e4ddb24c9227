import { describe, expect, it } from "vitest";
import { cavePresets, dragWindow, shortLabel, yScale } from "./y-window";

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
});
