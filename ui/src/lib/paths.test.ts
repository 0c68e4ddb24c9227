import { describe, expect, it } from "vitest";
import { droppedLevelDat, droppedTextPaths, errorText, levelDatOfTypedPath } from "./paths";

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

  it.each([
    ["/home/a/saves/W/level.dat", "/home/a/saves/W/level.dat"],
    ["  /home/a/saves/W  ", "/home/a/saves/W/level.dat"],
    ["/home/a/saves/W/", "/home/a/saves/W/level.dat"],
    ['"/home/a/My World"', "/home/a/My World/level.dat"],
    ["'/home/a/saves/W/LEVEL.DAT'", "/home/a/saves/W/LEVEL.DAT"],
    ["C:\\Users\\a\\saves\\W", "C:\\Users\\a\\saves\\W\\level.dat"],
    ["file:///home/a/My%20World/level.dat", "/home/a/My World/level.dat"],
    ["file:///home/a/My%20World", "/home/a/My World/level.dat"],
    ["/", "/level.dat"],
    ["   ", null],
    ['""', null],
    ["file://otherhost/share/level.dat", null],
  ])("the typed path %j opens %j", (typed, levelDat) => {
    expect(levelDatOfTypedPath(typed)).toBe(levelDat);
  });

  it.each([
    ["file:///home/a/W/level.dat\r\n", "", ["/home/a/W/level.dat"]],
    ["# comment\nfile:///home/a/%C3%A9/level.dat\nfile:///b/level.dat", "", ["/home/a/é/level.dat", "/b/level.dat"]],
    ["file:///C:/Users/a/W/level.dat", "", ["C:\\Users\\a\\W\\level.dat"]],
    ["", "/home/a/W/level.dat", ["/home/a/W/level.dat"]],
    ["", "file:///x/level.dat", ["/x/level.dat"]],
    ["https://example.com/level.dat", "level.dat", []],
    ["", "", []],
  ])("a browser drop with uri-list %j and text %j carries %j", (uris, plain, paths) => {
    expect(droppedTextPaths(uris, plain)).toEqual(paths);
  });
});
