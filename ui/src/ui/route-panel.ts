// The route planner's panel over the map: its title, the buttons to save or
// update, undo, clear, edit and close, the hints, the mode of the next leg,
// one row per leg (points, distance, time, mode, and the stretches of a leg
// split by biome) and the totals. Shown while the planner is open. It reads
// the page state and the route layer's legs and changes the route only
// through actions. Runs on the page's script thread.

import { button, el } from "../lib/dom";
import { formatDistance, formatDuration, routeName, routeTotals, type Leg } from "../state/route-legs";
import { SELECTABLE_MODES, travelMode } from "../lib/travel-modes";
import type { MapView } from "../map/map-view";
import type { Store } from "../state/store";
import type { PageState } from "../state/types";

export const HINT_FIRST = "Click on the map to place waypoints";
export const HINT_SECOND = "Click again to measure distance";
export const HINT_VIEWING = 'Viewing — click "Edit" or right-click the map to extend this route.';

function modeChoice(value: string, onChange: (mode: string) => void, attrs: Record<string, string> = {}): HTMLSelectElement {
  const select = el(
    "select",
    { attrs },
    SELECTABLE_MODES.map((m) => el("option", { text: m.label, attrs: { value: m.id } })),
  );
  // A leg loaded with a mode that cannot be chosen still shows it.
  if (!SELECTABLE_MODES.some((m) => m.id === value)) select.append(el("option", { text: travelMode(value).label, attrs: { value } }));
  select.value = value;
  select.addEventListener("change", () => onChange(select.value));
  return select;
}

function legRow(leg: Leg, index: number, placing: boolean, store: Store): HTMLElement {
  const mode = placing
    ? modeChoice(leg.mode, (m) => store.dispatch({ type: "RULER_SET_LEG_MODE", index, mode: m }), { "aria-label": `Mode of leg ${index + 1}` })
    : el("span", { class: "route-leg-mode", text: travelMode(leg.mode).label });
  const row = el("div", { class: "route-leg", attrs: { "data-leg": String(index) } }, [
    el("span", { class: "route-leg-points", text: `${index + 1} → ${index + 2}` }),
    el("span", { class: "route-leg-distance", text: `${formatDistance(leg.distance)} blocks` }),
    el("span", { class: "route-leg-time", text: formatDuration(leg.time) }),
    mode,
  ]);
  if (leg.segments.length > 1) {
    row.append(
      el(
        "div",
        { class: "route-leg-segments" },
        leg.segments.map((s) =>
          el("span", { class: "route-segment", attrs: { "data-mode": s.mode } }, [`${formatDistance(s.distance)} ${travelMode(s.mode).label.toLowerCase()}`]),
        ),
      ),
    );
  }
  return row;
}

function totalRow(label: string, value: string, cls: string): HTMLElement {
  return el("div", { class: `route-total ${cls}` }, [el("span", { text: label }), el("span", { class: "route-total-value", text: value })]);
}

export interface RoutePanel {
  element: HTMLElement;
}

export function mountRoutePanel(parent: HTMLElement, view: MapView, store: Store): RoutePanel {
  const panel = el("section", { class: "route-panel", attrs: { id: "route-panel", "aria-label": "Routes" } });
  panel.hidden = true;
  parent.append(panel);
  const dispatch = store.dispatch;

  const save = (s: PageState) => {
    const v = s.view;
    if (v.activeRouteId && s.world.savedRoutes.some((r) => r.id === v.activeRouteId)) {
      dispatch({ type: "UPDATE_ROUTE", id: v.activeRouteId, changes: { waypoints: v.rulerWaypoints.map((p) => ({ ...p })), legModes: [...v.rulerLegModes] } });
      return;
    }
    const now = Date.now();
    const id = `route-${now}`;
    dispatch({
      type: "ADD_ROUTE",
      route: { id, name: routeName(v.rulerWaypoints), dimension: s.world.dimension, waypoints: v.rulerWaypoints.map((p) => ({ ...p })), legModes: [...v.rulerLegModes], createdAt: now },
    });
    dispatch({ type: "RULER_SET_ACTIVE_ROUTE", id });
  };

  function render(): void {
    const s = store.getState();
    const v = s.view;
    panel.hidden = !v.rulerActive;
    if (!v.rulerActive) {
      panel.replaceChildren();
      return;
    }
    const placing = v.rulerPlacementMode;
    const active = v.activeRouteId ? s.world.savedRoutes.find((r) => r.id === v.activeRouteId) : undefined;
    const buttons: HTMLElement[] = [];
    if (placing) {
      const saveButton = button(active ? "Update" : "Save", () => save(store.getState()), { class: "route-save" });
      saveButton.disabled = v.rulerWaypoints.length < 2;
      const undo = button("↩", () => dispatch({ type: "RULER_UNDO" }), { title: "Undo last point (Escape)", class: "route-undo" });
      undo.disabled = v.rulerWaypoints.length === 0;
      buttons.push(saveButton, undo, button("Clear", () => dispatch({ type: "RULER_CLEAR" }), { class: "route-clear" }));
    } else {
      buttons.push(button("Edit", () => dispatch({ type: "RULER_START_EDITING" }), { class: "route-edit" }));
    }
    buttons.push(button("✕", () => dispatch({ type: "RULER_TOGGLE" }), { title: "Close routes panel (R)", class: "route-close" }));

    const children: HTMLElement[] = [
      el("div", { class: "route-head" }, [el("h2", { class: "route-title", text: active ? `Routes — ${active.name}` : "Routes", attrs: active ? { title: active.name } : {} }), el("div", { class: "route-buttons" }, buttons)]),
    ];
    if (placing && v.rulerWaypoints.length === 0) children.push(el("p", { class: "route-hint", text: HINT_FIRST }));
    else if (placing && v.rulerWaypoints.length === 1) children.push(el("p", { class: "route-hint", text: HINT_SECOND }));
    else if (!placing) children.push(el("p", { class: "route-hint", text: HINT_VIEWING }));
    if (placing) {
      children.push(
        el("label", { class: "route-next" }, [
          el("span", { text: "Next leg" }),
          modeChoice(v.rulerCurrentMode, (m) => dispatch({ type: "RULER_SET_CURRENT_MODE", mode: m }), { "aria-label": "Next leg" }),
        ]),
      );
    }
    const legs = view.routes.legs();
    if (legs.length > 0) {
      children.push(el("div", { class: "route-legs" }, legs.map((leg, i) => legRow(leg, i, placing, store))));
      const t = routeTotals(legs);
      const totals: HTMLElement[] = [];
      if (legs.length >= 2) totals.push(totalRow("Total", `${formatDistance(t.distance)} blocks`, "distance"));
      if (s.world.dimension === "overworld") totals.push(totalRow("Nether equiv.", `${formatDistance(t.distance / 8)} blocks`, "nether"));
      totals.push(totalRow("Total time", formatDuration(t.time), "time"));
      children.push(el("div", { class: "route-totals" }, totals));
    }
    panel.replaceChildren(...children);
  }

  let last: unknown[] = [];
  store.subscribe((s) => {
    const v = s.view;
    const inputs = [v.rulerActive, v.rulerPlacementMode, v.rulerCurrentMode, v.activeRouteId, s.world.savedRoutes, s.world.dimension];
    if (inputs.every((x, i) => x === last[i])) return;
    last = inputs;
    render();
  });
  view.routes.onChange(render);
  render();
  return { element: panel };
}
