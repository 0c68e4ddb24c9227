import { describe, expect, it } from "vitest";
import { javaStringHash, parseSeedText, seedHalves, seedHexKey, toSeed } from "./seed";
import { VERSION_ROWS, mcVersionOf, versionKeyForDataVersion } from "./versions";

describe("seed text", () => {
  it.each([
    ["Hello", 69609650n],
    ["-5", -5n],
    ["0x10", 16n],
    ["  42  ", 42n],
    ["9223372036854775807", 9223372036854775807n],
    ["-9223372036854775808", -9223372036854775808n],
    // One past the 64-bit range is no integer, so its string hash is used.
    ["9223372036854775808", BigInt(javaStringHash("9223372036854775808"))],
    ["12ab", BigInt(javaStringHash("12ab"))],
    ["Größe 🌍", BigInt(javaStringHash("Größe 🌍"))],
  ])("%j loads the seed %s", (text, seed) => {
    expect(parseSeedText(text)).toBe(seed);
  });

  it("does nothing for an empty text", () => {
    expect(parseSeedText("   ")).toBeNull();
  });

  it("hashes like the game's String.hashCode, wrapping at 32 bits", () => {
    expect(javaStringHash("")).toBe(0);
    expect(javaStringHash("a")).toBe(97);
  });
});

describe("seed halves", () => {
  it.each([
    [-1n, -1, -1],
    [4294967296n, 0, 1],
    [8611159317257361621n, 1902876885, 2004941766],
    [-9223372036854775808n, 0, -2147483648],
    [2147483648n, -2147483648, 0],
  ])("%s is sent as low %i and high %i", (seed, low, high) => {
    expect(seedHalves(seed)).toEqual({ seedLow: low, seedHigh: high });
    expect((BigInt(high) << 32n) | BigInt(low >>> 0)).toBe(seed);
  });

  it("keeps a seed from the program exact (text, never a float)", () => {
    expect(toSeed("8611159317257361621")).toBe(8611159317257361621n);
    expect(toSeed("-6294533577792563404")).toBe(-6294533577792563404n);
    expect(toSeed("1e5")).toBeNull();
  });

  it.each([
    [255n, "ff"],
    [-255n, "-ff"],
    [0n, "0"],
  ])("storage key of seed %s is %s", (seed, key) => {
    expect(seedHexKey(seed)).toBe(key);
  });
});

describe("version keys", () => {
  it.each([
    [4998, "MC_26_3", 35],
    [4997, "MC_26_2", 34],
    [4903, "MC_26_2", 34],
    [4189, "MC_1_21_4", 28],
    [3463, "MC_1_20", 25],
    [3462, "MC_1_19", 24],
    [3218, "MC_1_19", 24],
    [3105, "MC_1_19", 24],
    [2865, "MC_1_18", 22], // the 1.18.1 fixture world
    [2860, "MC_1_18", 22],
    [2859, "MC_1_16", 20],
    [2730, "MC_1_16", 20], // 1.17.1: the layered generator
    [2724, "MC_1_16", 20],
    [100, "MC_1_16", 20],
    [0, "MC_1_16", 20],
  ])("data version %i selects %s (mcVersion %i)", (dv, key, mc) => {
    expect(versionKeyForDataVersion(dv)).toBe(key);
    expect(mcVersionOf(key)).toBe(mc);
  });

  it("scans rows from the newest down", () => {
    const mins = VERSION_ROWS.map((r) => r.minDataVersion);
    expect([...mins].sort((a, b) => b - a)).toEqual(mins);
  });
});
