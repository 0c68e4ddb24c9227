import { describe, expect, it } from "vitest";
import { TileStats, recordDecode, recordInvoke } from "../map/tile-work";
import { chunkTimingRows, markerRows } from "./debug-overlay";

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

describe("the debug overlay's chunk tile times", () => {
  it("averages each timing over its own count, never above its peak", () => {
    const st = new TileStats().of("chunk");
    // Three requests, of which two answered nothing or were abandoned: one tile rendered, one image decoded.
    for (const ms of [300, 200, 100]) recordInvoke(st, ms);
    st.rendered = 1;
    recordDecode(st, 8);
    expect(chunkTimingRows(st)).toEqual([
      ["Invoke avg / peak", "200.0 / 300.0 ms"],
      ["Decode avg / peak", "8.0 / 8.0 ms"],
    ]);
  });
});
