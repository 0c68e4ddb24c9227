import { describe, expect, it } from "vitest";
import { folderOfFileUrl, siteServeCommand } from "./site-viewing";

describe("viewing an exported site", () => {
  it.each([
    ["a Unix folder", "/home/ann/sites/My World", "python3 -m http.server --directory '/home/ann/sites/My World'"],
    ["a folder with a quote and a dollar", "/tmp/it's $HOME", "python3 -m http.server --directory '/tmp/it'\\''s $HOME'"],
    ["a Windows folder", "C:\\Users\\Ann\\My Site", 'python -m http.server --directory "C:\\Users\\Ann\\My Site"'],
    ["a network folder", "//server/share/site", 'python -m http.server --directory "//server/share/site"'],
  ])("the serving command for %s", (_n, folder, command) => {
    expect(siteServeCommand(folder)).toBe(command);
  });

  it.each([
    ["a Unix file address", "file:///home/ann/My%20Site/index.html", "/home/ann/My Site"],
    ["a Windows file address", "file:///C:/Users/Ann/site/index.html?x=1", "C:/Users/Ann/site"],
    ["a network file address", "file://server/share/site/index.html", "//server/share/site"],
    ["an http address", "http://localhost:8000/index.html", null],
    ["no address", "not a url", null],
  ])("the folder of %s", (_n, href, folder) => {
    expect(folderOfFileUrl(href)).toBe(folder);
  });
});
