import { describe, expect, it } from "vitest";
import { readShareLink, shareLinkUrl, SHARE_DEFAULT_ZOOM } from "./static-source-share";

describe("share links of an exported site", () => {
  it.each([
    ["the Nether at zoom 2 when zoom is not a number", "?x=100&z=-50&zoom=abc&dim=nether", { x: 100, z: -50, zoom: SHARE_DEFAULT_ZOOM, dim: "nether", filters: null }],
    ["a place with its zoom", "?x=-3.5&z=7&zoom=6&dim=end", { x: -3.5, z: 7, zoom: 6, dim: "end", filters: null }],
    ["the filters of a JSON object", '?x=1&z=2&zoom=3&dim=overworld&filters={"showBiomes":true}', { x: 1, z: 2, zoom: 3, dim: "overworld", filters: { showBiomes: true } }],
    ["no filters when their text is a JSON list", "?x=1&z=2&zoom=3&dim=overworld&filters=[1]", { x: 1, z: 2, zoom: 3, dim: "overworld", filters: null }],
    ["no filters when their text is no JSON", "?x=1&z=2&zoom=3&dim=overworld&filters={oops", { x: 1, z: 2, zoom: 3, dim: "overworld", filters: null }],
  ])("reads %s", (_name, search, link) => {
    expect(readShareLink(search)).toEqual(link);
  });

  it.each([
    ["an unknown dimension", "?x=100&z=-50&zoom=2&dim=moon"],
    ["no dimension", "?x=100&z=-50&zoom=2"],
    ["an empty x", "?x=&z=-50&dim=overworld"],
    ["a z that is not finite", "?x=1&z=Infinity&dim=overworld"],
    ["no query", ""],
  ])("ignores a link with %s", (_name, search) => {
    expect(readShareLink(search)).toBeNull();
  });

  it("writes the page's address without fragment, with the rounded place and the filters, and reads back", () => {
    const url = shareLinkUrl("https://maps.example/site/index.html?x=1#top", { x: 100.6, z: -50.4, zoom: 5, dim: "nether" }, { showSlimeChunks: true, biomeOpacity: 0.5 });
    const parsed = new URL(url);
    expect(parsed.origin + parsed.pathname).toBe("https://maps.example/site/index.html");
    expect(parsed.hash).toBe("");
    expect(readShareLink(parsed.search)).toEqual({ x: 101, z: -50, zoom: 5, dim: "nether", filters: { showSlimeChunks: true, biomeOpacity: 0.5 } });
    expect(new URL(shareLinkUrl("https://maps.example/", { x: 0, z: 0, zoom: 2, dim: "overworld" })).searchParams.has("filters")).toBe(false);
  });
});
