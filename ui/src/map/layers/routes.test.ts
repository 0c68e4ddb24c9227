import { describe, expect, it, vi } from "vitest";

// The drawing rules are tested without a DOM.
vi.mock("leaflet", () => ({ default: {} }));

import { buildLeg } from "../../state/route-legs";
import { defaultViewSettings, defaultWorldState, type PageState, type SavedRoute } from "../../state/types";
import { savedRoutesToDraw, segmentLines, segmentStyles } from "./routes";

const route = (id: string, dimension: string, points: number): SavedRoute => ({
  id,
  name: id,
  dimension,
  waypoints: Array.from({ length: points }, (_, i) => ({ x: i * 10, z: 0 })),
  legModes: Array.from({ length: Math.max(0, points - 1) }, () => "walk"),
  createdAt: 0,
});

const ROUTES = [route("a", "overworld", 3), route("b", "overworld", 2), route("single", "overworld", 1), route("n", "nether", 2)];

function state(rulerActive: boolean, activeRouteId: string | null, dimension = "overworld"): PageState {
  return {
    world: { ...defaultWorldState(), dimension, savedRoutes: ROUTES },
    view: { ...defaultViewSettings(), rulerActive, activeRouteId },
    hints: { actionCount: 0, seen: [] },
  };
}

describe("saved routes drawn as grey lines", () => {
  it.each([
    ["this dimension's routes with two points or more", state(false, null), ["a", "b"]],
    ["not the one the open planner shows", state(true, "a"), ["b"]],
    ["the active one again once the planner is closed", state(false, "a"), ["a", "b"]],
    ["only the Nether's in the Nether", state(false, null, "nether"), ["n"]],
  ])("%s", (_name, s, want) => {
    expect(savedRoutesToDraw(s).map((r) => r.id)).toEqual(want);
  });
});

describe("drawing a split leg", () => {
  it("lays its stretches end to end along the leg", () => {
    const leg = buildLeg({ x: 0, z: 0 }, { x: 0, z: 100 }, "walk", [
      { mode: "walk", distance: 25 },
      { mode: "swim", distance: 75 },
    ]);
    expect(segmentLines(leg).map((l) => [l.segment.mode, l.from.z, l.to.z])).toEqual([
      ["walk", 0, 25],
      ["swim", 25, 100],
    ]);
  });

  it.each([
    ["ice", "#ff6700", "#c8faff"],
    ["snow", "#ff6700", "#1e3a5f"],
    ["swim", "#e8e8e8", "#3a6b7d"],
  ])("%s: under-dash %s, dashes in %s", (mode, under, colour) => {
    const [casing, underDash, dashes] = segmentStyles(mode);
    expect(casing).toMatchObject({ color: "#000000", weight: 6, opacity: 0.45 });
    expect(underDash.color).toBe(under);
    expect(dashes.color).toBe(colour);
  });
});
