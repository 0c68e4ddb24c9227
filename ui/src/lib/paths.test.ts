import { describe, expect, it } from "vitest";
import { droppedLevelDat, droppedTextPaths, errorText, levelDatOfTypedPath, openWorldErrorText, sameLevelDat, typedPath, typedPathErrorText } from "./paths";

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

describe("the words for a world that would not open", () => {
  it.each([
    ["a file typed as a folder", "/home/a/icon.png/level.dat", "Cannot open /home/a/icon.png/level.dat: Not a directory", "/home/a/icon.png is neither a world folder nor a level.dat."],
    ["a Windows file typed as a folder", "C:\\w\\notes.txt\\level.dat", "Cannot open C:\\w\\notes.txt\\level.dat: Not a directory", "C:\\w\\notes.txt is neither a world folder nor a level.dat."],
    ["a missing folder keeps its words", "/home/a/gone/level.dat", "Cannot open /home/a/gone/level.dat: No such file or directory", "Cannot open /home/a/gone/level.dat: No such file or directory"],
    ["a damaged level.dat keeps its words", "/home/a/w/level.dat", "level.dat: not gzip", "level.dat: not gzip"],
    ["another .dat keeps its words", "/home/a/w/other.dat", "Cannot open /home/a/w/other.dat: Not a directory", "Cannot open /home/a/w/other.dat: Not a directory"],
  ])("%s", (_name, levelDat, error, expected) => {
    expect(openWorldErrorText(levelDat, error)).toBe(expected);
  });
});

describe("two spellings of a level.dat", () => {
  it.each([
    ["/saves/W/level.dat", "/saves/W/level.dat", true],
    ["/saves//W/./level.dat", "/saves/W/level.dat", true],
    ["C:\\saves\\W\\level.dat", "c:/Saves/w/LEVEL.DAT", true],
    ["\\\\host\\share\\W\\level.dat", "\\\\HOST\\share\\w\\level.dat", true],
    ["/saves/W/level.dat", "/saves/w/level.dat", false],
    ["/saves/W/level.dat", "/saves/X/../W/level.dat", false],
    ["/saves/W/level.dat", "saves/W/level.dat", false],
    ["/saves/Dimension Test/level.dat", "/saves/World/level.dat", false],
  ])("%s and %s name the same file: %s", (a, b, same) => {
    expect(sameLevelDat(a, b)).toBe(same);
    expect(sameLevelDat(b, a)).toBe(same);
  });
});

describe("the words for a typed path that would not open", () => {
  it.each([
    ["a mistyped folder", '"/home/a/savs/W/"', "The world folder /home/a/savs/W no longer exists", "The path /home/a/savs/W/ does not exist"],
    ["a mistyped Windows folder", "C:\\saves\\Wrld", "The world folder C:\\saves\\Wrld no longer exists", "The path C:\\saves\\Wrld does not exist"],
    ["a mistyped level.dat", "/home/a/savs/W/level.dat", "The world folder /home/a/savs/W no longer exists", "The path /home/a/savs/W/level.dat does not exist"],
    ["a mistyped file name", "/home/a/W/levl.dat", "Cannot open /home/a/W/levl.dat: No such file or directory", "The path /home/a/W/levl.dat does not exist"],
    ["another folder said gone keeps its words", "/home/a/W", "The world folder /home/b no longer exists", "The world folder /home/b no longer exists"],
    ["a saves folder keeps the program's words", "/home/a/saves", "The folder /home/a/saves holds worlds, not a world: open one of the folders inside it", "The folder /home/a/saves holds worlds, not a world: open one of the folders inside it"],
    ["a file typed as a folder", "/home/a/icon.png", "Cannot open /home/a/icon.png/level.dat: Not a directory", "/home/a/icon.png is neither a world folder nor a level.dat."],
  ])("%s", (_name, text, error, expected) => {
    expect(typedPathErrorText(typedPath(text)!, levelDatOfTypedPath(text)!, error)).toBe(expected);
  });
});
