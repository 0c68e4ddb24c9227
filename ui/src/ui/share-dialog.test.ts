import { describe, expect, it } from "vitest";
import { defaultViewSettings } from "../state/types";
import { shareDialogLink, shareDialogText } from "./share-dialog";

describe("the Copy link to here dialog", () => {
  it.each([
    ["overworld", { x: 100, z: -50, zoom: 3, dim: "overworld" as const }, "Opening this link jumps straight to 100, -50 in the Overworld at this zoom level."],
    ["nether", { x: -8, z: 0, zoom: 5, dim: "nether" as const }, "Opening this link jumps straight to -8, 0 in the Nether at this zoom level."],
    ["end", { x: 1000, z: 2000, zoom: -1, dim: "end" as const }, "Opening this link jumps straight to 1000, 2000 in the End at this zoom level."],
  ])("names the place in %s", (_name, place, text) => {
    expect(shareDialogText(place)).toBe(text);
  });

  it("links the page's address to the place and zoom, with the filters only when they are included", () => {
    const view = { ...defaultViewSettings(), showSlimeChunks: true, uiScale: 1.25 };
    const place = { x: 100, z: -50, zoom: 6, dim: "nether" as const };
    const bare = new URL(shareDialogLink("http://127.0.0.1:8080/site/index.html#here", place, view, false));
    expect(bare.origin + bare.pathname + bare.search).toBe("http://127.0.0.1:8080/site/index.html?x=100&z=-50&zoom=6&dim=nether");
    expect(bare.hash).toBe("");
    const withFilters = new URL(shareDialogLink("http://127.0.0.1:8080/site/index.html", place, view, true));
    const filters = JSON.parse(withFilters.searchParams.get("filters")!);
    expect(filters.showSlimeChunks).toBe(true);
    expect(filters).not.toHaveProperty("uiScale");
  });
});
