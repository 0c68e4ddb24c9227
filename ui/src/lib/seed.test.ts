import { describe, expect, it } from "vitest";
import { javaStringHash, parseSeedText, seedHalves, seedHexKey, toSeed } from "./seed";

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
