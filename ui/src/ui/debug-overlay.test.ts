import { describe, expect, it } from "vitest";
import { markerRows } from "./debug-overlay";

const loaded = (visible: number, fetched: number, loads: number, totalMs: number, peakMs: number) => ({ visible, fetched, loads, totalMs, peakMs });

describe("the debug overlay's marker rows", () => {
  it.each([
    ["below the marker zoom", null, 2, 3, [["Markers", "Zoom ≥ +3 to load"]]],
    ["below a negative marker zoom", null, -2, -1, [["Markers", "Zoom ≥ -1 to load"]]],
    ["markers off", null, 4, 3, [["Markers", "None loaded"]]],
    ["nothing answered yet", { blocks: loaded(0, 0, 0, 0, 0), entities: loaded(0, 0, 0, 0, 0) }, 4, 3, [["Markers", "None loaded"]]],
  ])("%s", (_name, stats, zoom, min, rows) => {
    expect(markerRows(stats, zoom, min)).toEqual(rows);
  });

  it("shows visible / fetched and load times per kind", () => {
    expect(markerRows({ blocks: loaded(3, 10, 2, 30, 20), entities: loaded(1, 4, 2, 10, 6) }, 4, 3)).toEqual([
      ["Block entities visible / fetched", "3 / 10"],
      ["Block entities load avg / peak", "15.0 / 20.0 ms"],
      ["Entities visible / fetched", "1 / 4"],
      ["Entities load avg / peak", "5.0 / 6.0 ms"],
    ]);
  });
});
