import { describe, expect, it } from "vitest";
import { loadSession, memoryStore } from "../state/storage";
import { VERSION_ROWS, mcVersionOf, versionKeyForDataVersion } from "./versions";

describe("version keys", () => {
  it.each([
    // [data version, release, key, mcVersion]
    [4998, "26.3", "MC_26_3", 35],
    [4997, "26.2 (last)", "MC_26_2", 34],
    [4903, "26.2", "MC_26_2", 34],
    [4786, "26.1", "MC_26_1", 33],
    [4785, "1.21.x", "MC_1_21_4", 28],
    [4189, "1.21.4", "MC_1_21_4", 28],
    [4188, "1.21.3 (last)", "MC_1_21_2", 27],
    [4080, "1.21.2", "MC_1_21_2", 27],
    [4079, "1.21.1 (last)", "MC_1_21", 26],
    [3953, "1.21", "MC_1_21", 26],
    [3952, "1.20.6 (last)", "MC_1_20", 25],
    [3463, "1.20", "MC_1_20", 25],
    [3462, "1.19.4 (last)", "MC_1_19", 24],
    [3218, "1.19.3", "MC_1_19", 24],
    [3217, "1.19.2 (last)", "MC_1_19_2", 23],
    [3105, "1.19", "MC_1_19_2", 23],
    [3104, "1.18.2 (last)", "MC_1_18", 22],
    [2865, "1.18.1 (fixture world)", "MC_1_18", 22],
    [2860, "1.18", "MC_1_18", 22],
    [2859, "1.17.1 (last)", "MC_1_17", 21],
    [2730, "1.17.1 (fixture world)", "MC_1_17", 21],
    [2724, "1.17", "MC_1_17", 21],
    [2723, "1.16.5 (last)", "MC_1_16", 20],
    [2586, "1.16.5 (fixture world)", "MC_1_16", 20],
    [100, "older", "MC_1_16", 20],
    [0, "Bedrock or a seed alone", "MC_1_16", 20],
  ])("data version %i (%s) selects %s, which sends mcVersion %i", (dv, _release, key, mc) => {
    expect(versionKeyForDataVersion(dv)).toBe(key);
    expect(mcVersionOf(key)).toBe(mc);
  });

  it("scans rows from the newest down, each key once, each index once", () => {
    const mins = VERSION_ROWS.map((r) => r.minDataVersion);
    expect([...mins].sort((a, b) => b - a)).toEqual(mins);
    expect(new Set(VERSION_ROWS.map((r) => r.key)).size).toBe(VERSION_ROWS.length);
    expect(new Set(VERSION_ROWS.map((r) => r.mcVersion)).size).toBe(VERSION_ROWS.length);
  });

  it.each([
    ["MC_1_19", 24],
    ["MC_1_20", 25],
    ["MC_1_16", 20],
    ["MC_1_19_2", 23],
  ])("a stored session naming %s keeps it (mcVersion %i)", (key, mc) => {
    const storage = memoryStore({ "wrenfold:session": JSON.stringify({ selectedVersion: key }) });
    const { world } = loadSession(storage);
    expect(world.selectedVersion).toBe(key);
    expect(mcVersionOf(world.selectedVersion!)).toBe(mc);
  });

  it("an unknown stored key falls back to the default", () => {
    const { world } = loadSession(memoryStore({ "wrenfold:session": JSON.stringify({ selectedVersion: "MC_1_99" }) }));
    expect(world.selectedVersion).toBeUndefined();
  });
});
