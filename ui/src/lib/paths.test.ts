import { describe, expect, it } from "vitest";
import { droppedLevelDat, errorText } from "./paths";

describe("page start-up helpers", () => {
  it.each([
    [["/saves/W/level.dat"], "/saves/W/level.dat"],
    [["/tmp/notes.txt", "C:\\saves\\W\\LEVEL.DAT"], "C:\\saves\\W\\LEVEL.DAT"],
    [["/tmp/notes.txt", "/tmp/image.png"], null],
    [["/w/level.dat_old"], null],
    [[], null],
  ])("of the dropped files %j opens %j", (paths, path) => {
    expect(droppedLevelDat(paths)).toBe(path);
  });

  it.each([
    ["level.dat: truncated gzip stream", "level.dat: truncated gzip stream"],
    [new Error("boom"), "boom"],
    [null, "Unknown error"],
  ])("shows the failure %j as %j", (err, text) => {
    expect(errorText(err)).toBe(text);
  });
});
