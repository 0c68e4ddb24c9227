// The Y-window gauge at the top left of the map, shown while cave mode or the
// marker Y filter is on: the window on a vertical scale, dragged by its band,
// ceiling or floor, a lock to follow the player, presets and a zoom stepper.
// In an exported site the window cannot be dragged and has no player to
// follow: only the export's presets choose it. In a world without a player
// the window can be dragged and preset, but not locked to anyone.

import type { DataSource } from "../data/source";
import { button, el } from "../lib/dom";
import { dragWindow, outsideHeightsText, presetOfWindow, shortLabel, windowEnds, windowText, worldCavePresets, worldHeights, yScale, type DragPart } from "../lib/y-window";
import type { MapView } from "../map/map-view";
import { MAX_ZOOM } from "../map/zoom";
import { caveZoomMin } from "../state/selectors";
import { localPlayer } from "../state/local-player";
import { yCentre } from "../state/reducers";
import type { Store } from "../state/store";
import type { PageState } from "../state/types";
import { icon } from "./icons";
import { exportCavePresets } from "./layer-availability";

const HEIGHT = 240;

export function mountYGauge(parent: HTMLElement, view: MapView, store: Store, source?: DataSource): HTMLElement {
  const dispatch = store.dispatch;
  // A source that cannot render any window holds tiles for a few fixed ones.
  const fixedWindows = source !== undefined && !source.capabilities().generates;
  const box = el("div", { class: "y-gauge", attrs: { id: "y-gauge" } });
  box.hidden = true;

  const markers = el("input", { attrs: { type: "checkbox" } });
  markers.addEventListener("change", () => dispatch({ type: "SET_MARKER_Y_FILTER", enabled: markers.checked }));
  const zoomOut = button("−", () => view.map.setZoom(Math.max(caveZoomMin(store.getState()), view.map.getZoom() - 1)), { title: "Zoom out" });
  const zoomText = el("span", { class: "zoom-level", title: "Zoom level" });
  const zoomIn = button("+", () => view.map.setZoom(Math.min(MAX_ZOOM, view.map.getZoom() + 1)), { title: "Zoom in" });
  const stepper = el("span", { class: "stepper" }, [zoomOut, zoomText, zoomIn]);
  const header = el("div", { class: "gauge-header" }, [
    el("label", { title: "Filter markers (entities, block entities) to this Y range" }, [markers, " Markers"]),
    stepper,
  ]);

  const scale = el("div", { class: "gauge-scale" });
  const ticks = el("div", { class: "gauge-ticks" });
  const band = el("div", { class: "gauge-band", ...(fixedWindows ? {} : { title: "Drag to shift the window" }) });
  const ceiling = el("div", { class: "gauge-edge ceiling", ...(fixedWindows ? {} : { title: "Drag the ceiling" }) });
  const floor = el("div", { class: "gauge-edge floor", ...(fixedWindows ? {} : { title: "Drag the floor" }) });
  const player = el("div", { class: "gauge-player" });
  scale.append(ticks, band, ceiling, floor, player);
  const values = el("div", { class: "gauge-values" });
  const lock = button("", () => {
    const s = store.getState();
    const locked = s.view.yFilterLockedToPlayer;
    dispatch({ type: "SET_CAVE_LOCK", locked: !locked, anchorY: locked ? yCentre(s) : null });
  }, { class: "gauge-lock" });
  const presets = el("div", { class: "gauge-presets" });
  // A window wholly outside the world's heights shows nothing: the gauge says why.
  const outside = el("div", { class: "gauge-outside", attrs: { role: "status" } });
  outside.hidden = true;
  box.append(header, scale, values, outside, lock, presets);
  parent.append(box);

  // While dragging, the window shown is the dragged one; it is dispatched on release.
  let drag: { part: DragPart; startY: number; low: number; high: number; current: { low: number; high: number } } | null = null;

  const startDrag = (part: DragPart) => (ev: PointerEvent) => {
    const v = store.getState().view;
    ev.preventDefault();
    (ev.target as HTMLElement).setPointerCapture?.(ev.pointerId);
    drag = { part, startY: ev.clientY, low: v.yFilterLow, high: v.yFilterHigh, current: { low: v.yFilterLow, high: v.yFilterHigh } };
  };
  if (!fixedWindows) {
    band.addEventListener("pointerdown", startDrag("band"));
    ceiling.addEventListener("pointerdown", startDrag("ceiling"));
    floor.addEventListener("pointerdown", startDrag("floor"));
  }
  box.classList.toggle("fixed-windows", fixedWindows);
  window.addEventListener("pointermove", (ev) => {
    if (!drag) return;
    const s = store.getState();
    const centre = yCentre(s);
    if (centre === null) return;
    const sc = yScale(s.world.dimension, s.world.seedData);
    const blocks = ((drag.startY - ev.clientY) * (sc.top - sc.bottom)) / HEIGHT;
    drag.current = dragWindow(drag.part, { low: drag.low, high: drag.high }, centre, blocks, sc);
    render(s);
  });
  window.addEventListener("pointerup", () => {
    if (!drag) return;
    const { current, low, high } = drag;
    drag = null;
    if (current.low !== low || current.high !== high) dispatch({ type: "SET_CAVE_SCAN_RANGE", low: current.low, high: current.high });
    else render(store.getState());
  });

  let presetDim = "";
  function render(s: PageState): void {
    const v = s.view;
    const centre = yCentre(s);
    box.hidden = !((v.caveMode || v.markerYFilterEnabled) && centre !== null);
    if (box.hidden || centre === null) return;
    const sc = yScale(s.world.dimension, s.world.seedData);
    const toPx = (y: number) => ((sc.top - Math.max(sc.bottom, Math.min(sc.top, y))) / (sc.top - sc.bottom)) * HEIGHT;
    const scaleKey = `${s.world.dimension} ${sc.top} ${sc.bottom}`;
    if (ticks.dataset.dim !== scaleKey) {
      ticks.dataset.dim = scaleKey;
      ticks.replaceChildren();
      for (let y = sc.top; y >= sc.bottom; y -= 64) {
        const t = el("span", { class: "tick", text: String(y) });
        t.style.top = `${toPx(y)}px`;
        ticks.append(t);
      }
    }
    const w = drag ? drag.current : { low: v.yFilterLow, high: v.yFilterHigh };
    const preset = presetOfWindow(s.world.dimension, { locked: v.yFilterLockedToPlayer, anchorY: v.yFilterAnchorY, ...w });
    const top = toPx(centre + w.high);
    const bottom = toPx(centre + w.low);
    band.style.top = `${top}px`;
    band.style.height = `${Math.max(2, bottom - top)}px`;
    ceiling.style.top = `${top}px`;
    floor.style.top = `${bottom}px`;
    const py = localPlayer(s.world.seedData)?.y;
    player.hidden = py == null;
    if (py != null) {
      player.style.top = `${toPx(py)}px`;
      player.title = `Player · Y ${Math.floor(py)}`;
    }
    const heights = worldHeights(s.world.dimension, s.world.seedData);
    const ends = windowEnds({ low: centre + w.low, high: centre + w.high }, heights);
    values.replaceChildren(
      el("div", { class: "gauge-ceiling", text: `Ceiling Y ${ends.ceiling}` }),
      el("div", { class: "gauge-window", text: py != null ? `Player · Y ${Math.floor(py)}` : windowText(preset, centre) }),
      el("div", { class: "gauge-floor", text: `Floor Y ${ends.floor}` }),
    );
    // Without a player there is nothing to follow: the window stays where the user puts it.
    lock.hidden = fixedWindows || py == null;
    lock.replaceChildren(icon(v.yFilterLockedToPlayer ? "unlock" : "lock"), v.yFilterLockedToPlayer ? " Following player" : " Frozen");
    lock.title = v.yFilterLockedToPlayer
      ? "Following player — the window moves with them. Click to freeze it in place."
      : "Window frozen in place. Click to follow the player again.";
    const outsideText = v.caveMode ? outsideHeightsText({ low: centre + w.low, high: centre + w.high }, heights) : null;
    outside.hidden = outsideText === null;
    outside.textContent = outsideText ?? "";
    markers.checked = v.markerYFilterEnabled;
    stepper.hidden = !v.caveMode;
    zoomText.textContent = String(v.zoom);
    const presetKey = `${scaleKey} ${fixedWindows}`;
    if (presetDim !== presetKey) {
      presetDim = presetKey;
      presets.replaceChildren(
        ...(fixedWindows && source ? exportCavePresets(source, s) : worldCavePresets(s.world.dimension, s.world.seedData)).map((p) =>
          button(shortLabel(p), () => {
            dispatch({ type: "SET_CAVE_LOCK", locked: false, anchorY: 0 });
            dispatch({ type: "SET_CAVE_SCAN_RANGE", low: p.low, high: p.high });
          }, { title: p.label, attrs: { "data-preset": p.id } }),
        ),
      );
    }
    // The preset in use stands out among the buttons.
    for (const b of presets.querySelectorAll<HTMLButtonElement>("button[data-preset]")) {
      const on = preset !== null && b.dataset.preset === preset.id;
      b.classList.toggle("active", on);
      b.setAttribute("aria-pressed", String(on));
    }
  }

  store.subscribe((s) => render(s));
  render(store.getState());
  return box;
}
