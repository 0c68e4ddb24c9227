import { describe, expect, it, vi } from "vitest";

// The placement rules are tested without a DOM.
vi.mock("leaflet", () => ({ default: {} }));

import type { Pin } from "../../state/types";
import { pinsIn } from "./pins";

const pin = (id: string, dimension: string, x: number, z: number, crossDimensional = false): Pin => ({ id, x, z, label: id, dimension, crossDimensional });

const PINS = [
  pin("base", "overworld", -100, 37),
  pin("portal", "overworld", -100, 37, true),
  pin("fortress", "nether", -13, 5, true),
  pin("outpost", "nether", 40, 40),
  pin("city", "end", 1000, 0, true),
];

describe("pins of a dimension", () => {
  it.each([
    [
      "overworld: its own pins where they are, a cross-dimensional Nether pin × 8",
      "overworld",
      [
        ["base", -100, 37, false],
        ["portal", -100, 37, false],
        ["fortress", -104, 40, true],
      ],
    ],
    [
      "nether: its own pins, a cross-dimensional overworld pin ÷ 8 rounded down",
      "nether",
      [
        ["portal", -13, 4, true],
        ["fortress", -13, 5, false],
        ["outpost", 40, 40, false],
      ],
    ],
    ["end: only its own pins, never converted", "end", [["city", 1000, 0, false]]],
  ])("%s", (_name, dimension, want) => {
    expect(pinsIn(PINS, dimension).map((p) => [p.pin.id, p.x, p.z, p.converted])).toEqual(want);
  });
});
