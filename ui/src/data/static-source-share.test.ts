import { describe, expect, it } from "vitest";
import { readShareLink, SHARE_DEFAULT_ZOOM, SHARE_FILTER_KEYS, SHARE_LINK_VIEW_KEYS, shareFiltersOf } from "../state/share-link";
import { rootReducer } from "../state/reducers";
import { memoryStore } from "../state/storage";
import { defaultViewSettings, defaultWorldState, type PageState, type ViewSettings } from "../state/types";
import { shareLinkUrl } from "./static-source-share";

const read = (search: string) => readShareLink(search, -2, 8);

describe("share links of an exported site", () => {
  it.each([
    ["the Nether at zoom 2 when zoom is not a number", "?x=100&z=-50&zoom=abc&dim=nether", { x: 100, z: -50, zoom: SHARE_DEFAULT_ZOOM, dimension: "nether", filters: {} }],
    ["a place with its zoom", "?x=-3.4&z=7&zoom=6&dim=end", { x: -3, z: 7, zoom: 6, dimension: "end", filters: {} }],
    ["the filters of a JSON object", '?x=1&z=2&zoom=3&dim=overworld&filters={"showBiomes":true}', { x: 1, z: 2, zoom: 3, dimension: "overworld", filters: { showBiomes: true } }],
    ["no filters when their text is a JSON list", "?x=1&z=2&zoom=3&dim=overworld&filters=[1]", { x: 1, z: 2, zoom: 3, dimension: "overworld", filters: {} }],
    ["no filters when their text is no JSON", "?x=1&z=2&zoom=3&dim=overworld&filters={oops", { x: 1, z: 2, zoom: 3, dimension: "overworld", filters: {} }],
  ])("reads %s", (_name, search, link) => {
    expect(read(search)).toEqual(link);
  });

  it.each([
    ["an unknown dimension", "?x=100&z=-50&zoom=2&dim=moon"],
    ["no dimension", "?x=100&z=-50&zoom=2"],
    ["an empty x", "?x=&z=-50&dim=overworld"],
    ["a z that is not finite", "?x=1&z=Infinity&dim=overworld"],
    ["no query", ""],
  ])("ignores a link with %s", (_name, search) => {
    expect(read(search)).toBeNull();
  });

  it("writes the page's address without fragment, with the rounded place and the filters, and reads back", () => {
    const url = shareLinkUrl("https://maps.example/site/index.html?x=1#top", { x: 100.6, z: -50.4, zoom: 5, dim: "nether" }, { showSlimeChunks: true, biomeOpacity: 0.5 });
    const parsed = new URL(url);
    expect(parsed.origin + parsed.pathname).toBe("https://maps.example/site/index.html");
    expect(parsed.hash).toBe("");
    expect(read(parsed.search)).toEqual({ x: 101, z: -50, zoom: 5, dimension: "nether", filters: { showSlimeChunks: true, biomeOpacity: 0.5 } });
    expect(new URL(shareLinkUrl("https://maps.example/", { x: 0, z: 0, zoom: 2, dim: "overworld" })).searchParams.has("filters")).toBe(false);
  });
});

describe("a link with the current filters", () => {
  const shared: ViewSettings = {
    ...defaultViewSettings(),
    showBiomes: false,
    biomeOpacity: 0.35,
    hideWater: true,
    showSlimeChunks: true,
    showOreVeins: true,
    showIronVeins: false,
    oreFeatureTypes: ["gold", "ancient_debris"],
    showCarvers: true,
    carverOpacity: 0.6,
    showRegionGrid: true,
    showStructures: false,
    showMarkers: true,
    showLocalDifficulty: true,
    biomeMode: "underground",
    // Settings a link never carries.
    uiScale: 1.5,
    markerMinZoom: 6,
    caveMode: true,
  };

  it("carries exactly the listed view settings, every one of which a link may set", () => {
    const filters = shareFiltersOf(shared);
    expect(Object.keys(filters)).toEqual([...SHARE_LINK_VIEW_KEYS]);
    expect([...SHARE_LINK_VIEW_KEYS].sort()).toEqual([...SHARE_FILTER_KEYS].sort());
  });

  it("opened elsewhere, shows the same layers, opacities and biome mode and nothing else of the sharer's view", () => {
    const url = shareLinkUrl("https://maps.example/site/", { x: 12, z: -7, zoom: 4, dim: "overworld" }, shareFiltersOf(shared));
    const link = read(new URL(url).search)!;
    const start: PageState = { world: defaultWorldState(), view: defaultViewSettings(), hints: { actionCount: 0, seen: [] } };
    const next = rootReducer({ storage: memoryStore(), now: () => 0 }, start, { type: "APPLY_SHARE_LINK_FILTERS", filters: link.filters });
    for (const k of SHARE_LINK_VIEW_KEYS) expect([k, next.view[k]]).toEqual([k, shared[k]]);
    expect(next.view.uiScale).toBe(1);
    expect(next.view.markerMinZoom).toBe(defaultViewSettings().markerMinZoom);
    expect(next.view.caveMode).toBe(false);
  });
});
