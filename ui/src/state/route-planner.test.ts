import { describe, expect, it } from "vitest";
import { manualLevelInfo, type Action } from "./reducers";
import { memoryStore } from "./storage";
import { createStore } from "./store";

function planner() {
  const store = createStore({ storage: memoryStore({}), now: () => 1000 });
  store.dispatch({ type: "SET_MANUAL_SEED", seed: "42", version: "MC_1_18", worldType: "default" });
  const route = () => {
    const v = store.getState().view;
    return { points: v.rulerWaypoints.map((p) => [p.x, p.z]), modes: v.rulerLegModes, placing: v.rulerPlacementMode, active: v.rulerActive, id: v.activeRouteId };
  };
  return { store, route };
}

describe("the route being planned", () => {
  it("gives each new leg the current mode and undoes the last point with its leg", () => {
    const { store, route } = planner();
    store.dispatch({ type: "RULER_NEW" });
    store.dispatch({ type: "RULER_ADD_WAYPOINT", x: 0, z: 0 });
    store.dispatch({ type: "RULER_SET_CURRENT_MODE", mode: "boat" });
    store.dispatch({ type: "RULER_ADD_WAYPOINT", x: 100, z: 0 });
    store.dispatch({ type: "RULER_SET_CURRENT_MODE", mode: "elytra" });
    store.dispatch({ type: "RULER_ADD_WAYPOINT", x: 100, z: 500 });
    expect(route()).toMatchObject({ points: [[0, 0], [100, 0], [100, 500]], modes: ["boat", "elytra"], placing: true });
    store.dispatch({ type: "RULER_UNDO" });
    expect(route()).toMatchObject({ points: [[0, 0], [100, 0]], modes: ["boat"] });
    store.dispatch({ type: "RULER_UNDO" });
    store.dispatch({ type: "RULER_UNDO" });
    expect(route()).toMatchObject({ points: [], modes: [] });
  });

  it("loads a saved route for viewing and re-enters placement to extend it", () => {
    const { store, route } = planner();
    const saved = { id: "route-7", name: "0,0 → 9,9", dimension: "overworld", waypoints: [{ x: 0, z: 0 }, { x: 9, z: 9 }], legModes: ["mounted"], createdAt: 7 };
    store.dispatch({ type: "RULER_LOAD_ROUTE", route: saved });
    expect(route()).toEqual({ points: [[0, 0], [9, 9]], modes: ["mounted"], placing: false, active: true, id: "route-7" });
    store.dispatch({ type: "RULER_START_EDITING" });
    store.dispatch({ type: "RULER_ADD_WAYPOINT", x: 20, z: 9 });
    expect(route()).toMatchObject({ points: [[0, 0], [9, 9], [20, 9]], modes: ["mounted", "walk"], placing: true, id: "route-7" });
  });

  it.each<[string, Action]>([
    ["opening a world", { type: "SET_SEED", path: "/saves/W/level.dat", data: manualLevelInfo("7", "default") }],
    ["entering another seed", { type: "SET_MANUAL_SEED", seed: "7", version: "MC_1_18", worldType: "default" }],
  ])("%s clears the route being drawn and closes its card, which would show nothing to view", (_name, action) => {
    const { store, route } = planner();
    store.dispatch({ type: "RULER_NEW" });
    store.dispatch({ type: "RULER_ADD_WAYPOINT", x: 1, z: 2 });
    store.dispatch({ type: "RULER_ADD_WAYPOINT", x: 3, z: 4 });
    store.dispatch({ type: "RULER_SET_ACTIVE_ROUTE", id: "route-1" });
    store.dispatch(action);
    expect(route()).toMatchObject({ points: [], modes: [], placing: false, active: false, id: null });
  });
});
