import { describe, expect, it } from "vitest";
import { folderOfFileUrl, siteServeCommand } from "./site-viewing";

describe("viewing an exported site", () => {
  it.each([
    ["a Unix folder", "/home/ann/sites/My World", "python3 -m http.server --directory '/home/ann/sites/My World'"],
    ["a folder with a quote and a dollar", "/tmp/it's $HOME", "python3 -m http.server --directory '/tmp/it'\\''s $HOME'"],
    ["a Windows folder", "C:\\Users\\Ann\\My Site", 'python -m http.server --directory "C:\\Users\\Ann\\My Site"'],
    ["a network folder", "\\\\server\\share\\site", 'python -m http.server --directory "\\\\server\\share\\site"'],
    ["a network folder with slashes", "//server/share/site", 'python -m http.server --directory "//server/share/site"'],
  ])("the serving command for %s", (_n, folder, command) => {
    expect(siteServeCommand(folder)).toBe(command);
  });

  // The folder of the page's address, and the command that the site's notice and the export
  // dialog (given the folder as the folder dialog answers it) both show for it.
  it.each([
    ["a Unix file address", "file:///home/ann/My%20Site/index.html", "/home/ann/My Site", "python3 -m http.server --directory '/home/ann/My Site'"],
    ["the Unix root", "file:///index.html", "/", "python3 -m http.server --directory '/'"],
    ["a Windows file address", "file:///C:/Users/Ann/site/index.html?x=1", "C:\\Users\\Ann\\site", 'python -m http.server --directory "C:\\Users\\Ann\\site"'],
    ["a drive's root", "file:///D:/index.html", "D:\\", 'python -m http.server --directory "D:\\"'],
    ["a network share", "file://server/share/site/index.html", "\\\\server\\share\\site", 'python -m http.server --directory "\\\\server\\share\\site"'],
    ["a share's own folder", "file://server/share/index.html", "\\\\server\\share", 'python -m http.server --directory "\\\\server\\share"'],
    ["a share with a space", "file://nas.local/maps/My%20World/index.html", "\\\\nas.local\\maps\\My World", 'python -m http.server --directory "\\\\nas.local\\maps\\My World"'],
    ["a host named localhost (this machine)", "file://localhost/home/ann/site/index.html", "/home/ann/site", "python3 -m http.server --directory '/home/ann/site'"],
  ])("the folder of %s", (_n, href, folder, command) => {
    expect(folderOfFileUrl(href)).toBe(folder);
    expect(siteServeCommand(folderOfFileUrl(href) ?? "")).toBe(command);
  });

  it.each([
    ["an http address", "http://localhost:8000/index.html"],
    ["no address", "not a url"],
  ])("no folder for %s", (_n, href) => {
    expect(folderOfFileUrl(href)).toBeNull();
  });
});
