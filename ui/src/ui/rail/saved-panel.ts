// The Saved panel: the world's pins (rename, go to, cross-dimensional, remove)
// and its saved routes (rename, make active and view, delete, "+ New").

import L from "leaflet";
import { crossDimensionBlock } from "../../lib/coords";
import { button, el } from "../../lib/dom";
import { latLngOfBlock } from "../../lib/tiles";
import type { Action } from "../../state/reducers";
import type { PageState, Pin, SavedRoute } from "../../state/types";
import type { PanelHandle, RailContext } from "./context";
import { isOwOrNether, pinIn } from "./pin-place";
import { renamable } from "./rename";
import { Binder, dynamic, section } from "./widgets";

const DIM_BADGES: Record<string, string> = { overworld: "OW", nether: "NT", end: "End" };

export function mountSavedPanel(ctx: RailContext): PanelHandle {
  const { store } = ctx;
  const dispatch = (a: Action) => store.dispatch(a);
  const binder = new Binder();
  const fly = (x: number, z: number) => {
    const map = ctx.map();
    if (map) map.flyToBlock(x, z, Math.max(map.map.getZoom(), 3));
  };

  const pinRow = (s: PageState, pin: Pin): HTMLElement => {
    const target = pinIn(pin, s.world.dimension);
    const go = button("→", () => target && fly(target.x, target.z), {
      class: "rail-small",
      title: target ? "Go to pin" : "Pin is in another dimension",
      attrs: { "aria-label": "Go to pin" },
    });
    go.disabled = target === null;
    const coords: (HTMLElement | null)[] = [];
    if (pin.crossDimensional && isOwOrNether(pin.dimension)) {
      const ow = pin.dimension === "overworld" ? pin : crossDimensionBlock(pin.x, pin.z, false);
      const nt = pin.dimension === "nether" ? pin : crossDimensionBlock(pin.x, pin.z, true);
      coords.push(el("span", { class: "rail-hint", text: `OW ${ow.x}, ${ow.z} · NT ${nt.x}, ${nt.z}` }));
    } else {
      coords.push(el("span", { class: "rail-hint", text: `${pin.x}, ${pin.z}` }));
    }
    let cross: HTMLElement | null = null;
    if (isOwOrNether(pin.dimension)) {
      const cb = el("input", { attrs: { type: "checkbox" } });
      cb.checked = pin.crossDimensional;
      cb.addEventListener("change", () => dispatch({ type: "UPDATE_PIN", id: pin.id, changes: { crossDimensional: cb.checked } }));
      cross = el("label", { class: "rail-check", title: "Show in both Overworld and Nether with converted coordinates" }, [cb, el("span", { text: "Cross-dim" })]);
    }
    return el("li", { attrs: { "data-pin": pin.id } }, [
      el("div", { class: "rail-item" }, [
        el("div", { class: "rail-item-head" }, [
          renamable(pin.label, "Click to rename", (label) => dispatch({ type: "UPDATE_PIN", id: pin.id, changes: { label } })),
          el("span", { class: "rail-badge", text: DIM_BADGES[pin.dimension] ?? pin.dimension }),
          go,
          button("✕", () => dispatch({ type: "REMOVE_PIN", id: pin.id }), { class: "rail-small", title: "Remove pin", attrs: { "aria-label": "Remove pin" } }),
        ]),
        el("div", { class: "rail-item-foot" }, [...coords, cross]),
      ]),
    ]);
  };

  const routeRow = (s: PageState, route: SavedRoute): HTMLElement => {
    const view = () => {
      dispatch({ type: "RULER_LOAD_ROUTE", route });
      const map = ctx.map();
      if (map && route.waypoints.length > 0) {
        map.map.fitBounds(L.latLngBounds(route.waypoints.map((p) => latLngOfBlock(p.x, p.z))), { padding: [60, 60] });
      }
    };
    const li = el("li", { attrs: { "data-route": route.id } }, [
      el("div", { class: "rail-item" }, [
        el("div", { class: "rail-item-head" }, [
          renamable(route.name, "Click to rename", (name) => dispatch({ type: "UPDATE_ROUTE", id: route.id, changes: { name } })),
          el("span", { class: "rail-badge", text: DIM_BADGES[route.dimension] ?? route.dimension }),
          button("→", view, { class: "rail-small", title: "Make active and view on map", attrs: { "aria-label": "Make active and view on map" } }),
          button("✕", () => dispatch({ type: "REMOVE_ROUTE", id: route.id }), { class: "rail-small", title: "Delete route", attrs: { "aria-label": "Delete route" } }),
        ]),
        el("div", { class: "rail-item-foot rail-hint route-summary", text: ctx.routeTimes.summary(route) }),
      ]),
    ]);
    li.classList.toggle("active", s.view.activeRouteId === route.id);
    return li;
  };

  const pinsTitle = el("span", { text: "Pins" });
  const pins = dynamic(
    binder,
    el("div", { class: "saved-pins" }),
    (s) => JSON.stringify([s.world.pins, s.world.dimension]),
    (s) => {
      pinsTitle.textContent = `Pins (${s.world.pins.length})`;
      if (s.world.pins.length === 0) return [el("p", { class: "rail-empty", text: "Ctrl+click on the map to add a pin." })];
      return [el("ul", { class: "rail-list" }, s.world.pins.map((p) => pinRow(s, p)))];
    },
  );
  const routesTitle = el("span", { text: "Saved Routes" });
  const routes = dynamic(
    binder,
    el("div", { class: "saved-routes" }),
    // A route's time changes once the biomes along its legs are known.
    (s) => JSON.stringify([s.world.savedRoutes, s.view.activeRouteId, s.view.boatMinSegmentBlocks, s.world.seedData?.seed, s.world.selectedVersion, s.world.worldType, ctx.routeTimes.version]),
    (s) => {
      routesTitle.textContent = `Saved Routes (${s.world.savedRoutes.length})`;
      if (s.world.savedRoutes.length === 0) return [el("p", { class: "rail-empty", text: 'Click "+ New" above, or right-click the map, to start a route.' })];
      return [el("ul", { class: "rail-list" }, s.world.savedRoutes.map((r) => routeRow(s, r)))];
    },
  );
  const element = el("div", { class: "rail-panel-body saved-panel" }, [
    section("", [pins], [pinsTitle]),
    section("", [routes], [routesTitle, button("+ New", () => dispatch({ type: "RULER_NEW" }), { class: "rail-small" })]),
  ]);
  binder.run(store.getState());
  const unsubscribe = store.subscribe((s) => binder.run(s));
  const unlisten = ctx.routeTimes.onChange(() => binder.run(store.getState()));
  return {
    element,
    destroy() {
      unsubscribe();
      unlisten();
    },
  };
}
