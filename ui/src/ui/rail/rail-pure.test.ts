import { describe, expect, test } from "vitest";
import { loadRailWidth, memoryStore } from "../../state/storage";
import { zoomHintState } from "./layers-panel";
import { cleanLevelName, worldDataLabel } from "./level-name";

describe("World Data button label", () => {
  test.each([
    ["formatting codes go", "§6Gold §lWorld", "/saves/w", "Gold World"],
    ["codes in upper case go too", "§AGreen§R", "/saves/w", "Green"],
    ["control characters go, blanks collapse", "  My\u0007  \t World\u007f ", "/saves/w", "My World"],
    ["empty name: the folder's last part", "§r  ", "/home/a/saves/Survival", "Survival"],
    ["empty name and a Windows path", "", "C:\\Users\\a\\saves\\Creative\\", "Creative"],
    ["no world", "Anything", null, "World Data"],
    ["61 characters are cut to 60 and an ellipsis", "x".repeat(61), "/w", "x".repeat(60) + "…"],
    ["60 characters stay whole", "y".repeat(60), "/w", "y".repeat(60)],
  ])("%s", (_name, levelName, worldDir, label) => {
    expect(worldDataLabel(levelName, worldDir)).toBe(label);
  });

  test("a lone § before a letter outside the code set stays", () => {
    expect(cleanLevelName("§zebra")).toBe("§zebra");
  });
});

describe("stored panel width", () => {
  test.each([
    ["missing", null, 264],
    ["a plain number", "320", 320],
    ["below the range", "120", 200],
    ["above the range", "900", 600],
    ["a fraction is rounded", "250.6", 251],
    ["not a number", "wide", 264],
    ["JSON of another shape", '{"w":300}', 264],
    ["a negative number", "-300", 264],
  ])("%s", (_name, stored, width) => {
    const store = memoryStore(stored === null ? {} : { "rail-panel-width": stored });
    expect(loadRailWidth(store)).toBe(width);
  });
});

describe("ore zoom hint", () => {
  test.each([
    ["off whatever the zoom", false, 8, "off"],
    ["on and the zoom reached", true, 5, "visible"],
    ["on below the zoom", true, 4, "blocked"],
  ] as const)("%s", (_name, on, zoom, state) => {
    expect(zoomHintState(on, zoom, 5)).toBe(state);
  });
});
