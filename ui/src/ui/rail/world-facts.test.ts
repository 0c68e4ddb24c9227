import { describe, expect, it } from "vitest";
import { dayText, levelDatTail, serverBrandWarning, worldFacts } from "./world-facts";

describe("world facts", () => {
  it.each([
    ["/home/me/.minecraft/saves/My World/level.dat", "saves/My World/level.dat"],
    ["C:\\Users\\me\\saves\\W\\level.dat", "saves/W/level.dat"],
    ["/W/level.dat", "W/level.dat"],
  ])("path tail of %s", (path, tail) => {
    expect(levelDatTail(path)).toBe(tail);
  });

  it.each([
    ["vanilla only", ["vanilla"], null],
    ["vanilla in any case", ["Vanilla"], null],
    ["one modded brand", ["vanilla", "fabric"], { text: "⚠ fabric", tooltip: "Server brand: fabric — zadidiva predictions assume vanilla worldgen and may not match a modded server" }],
    ["several brands", ["paper", "forge"], { text: "⚠ paper, forge", tooltip: "Server brands: paper, forge — zadidiva predictions assume vanilla worldgen and may not match a modded server" }],
  ])("server brands: %s", (_n, brands, warning) => {
    expect(serverBrandWarning(brands)).toEqual(warning);
  });

  it.each([
    [null, null],
    [23999, "0"],
    [24000 * 1234 + 5, "1,234"],
  ])("day of world time %j", (t, text) => {
    expect(dayText(t)).toBe(text);
  });

  it.each([
    ["known world", { levelName: "W", versionName: "1.20.1", difficulty: 2, worldTime: 48000, allowCommands: true },
      [["Level", "W"], ["Version", "1.20.1"], ["Difficulty", "Normal"], ["Day", "2"], ["Allow commands", "Yes"]]],
    ["blank name, odd difficulty, unknown time", { levelName: "", versionName: "", difficulty: 7, worldTime: null },
      [["Level", "—"], ["Version", ""], ["Difficulty", "7"], ["Allow commands", "No"]]],
    ["save without a difficulty", { levelName: "Old", versionName: "pre-1.16", difficulty: 2, difficultySaved: false as const, worldTime: null },
      [["Level", "Old"], ["Version", "pre-1.16"], ["Difficulty", "Not saved"], ["Allow commands", "No"]]],
  ])("facts of a %s", (_n, info, rows) => {
    expect(worldFacts(info).map((f) => [f.label, f.value])).toEqual(rows);
  });

  it("marks allowed commands as changed", () => {
    const f = worldFacts({ levelName: "W", versionName: "", difficulty: 0, worldTime: null, allowCommands: true }).at(-1)!;
    expect(f.changed).toBe("Cheats are enabled (vanilla default: off)");
    expect(worldFacts({ levelName: "W", versionName: "", difficulty: 0, worldTime: null }).at(-1)!.changed).toBeUndefined();
  });
});
