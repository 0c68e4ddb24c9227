import { describe, expect, it } from "vitest";
import { memoryStore } from "../../state/storage";
import { settingsOf } from "./pregen-section";

describe("stored pre-generation settings", () => {
  const stored = (pregen: unknown, extra: object = {}) =>
    settingsOf({ storage: memoryStore({ "wrenfold:world-settings": JSON.stringify({ "/w": { pregen, ...extra } }) }) }, "/w");

  it.each([
    ["kept when well formed", { radiusBlocks: 24000, includeChunks: false, includeBiomes: true }, { radiusBlocks: 24000, includeChunks: false, includeBiomes: true }],
    ["radius kept within its range", { radiusBlocks: 500000, includeChunks: true, includeBiomes: false }, { radiusBlocks: 100000, includeChunks: true, includeBiomes: false }],
    ["wrong types fall back to the defaults", { radiusBlocks: "far", includeChunks: "yes", includeBiomes: 0 }, { radiusBlocks: 10000, includeChunks: true, includeBiomes: true }],
    ["not a record", [1, 2], { radiusBlocks: 10000, includeChunks: true, includeBiomes: true }],
  ])("%s", (_n, pregen, want) => {
    expect(stored(pregen).pregen).toEqual(want);
  });

  it("reads the last completed run, and nothing for another folder or a seed alone", () => {
    expect(stored({}, { pregenCompletedAt: 1700000000000 }).pregenCompletedAt).toBe(1700000000000);
    expect(settingsOf({ storage: memoryStore() }, "/other").pregenCompletedAt).toBeNull();
    expect(settingsOf({ storage: memoryStore() }, null).pregen.radiusBlocks).toBe(10000);
  });
});
