// The Settings panel: the zoom ruler and the zoom thresholds of each layer,
// the route planner's minimum crossing and the interface scale.

import { button, el } from "../../lib/dom";
import { MAX_ZOOM, MIN_ZOOM } from "../../map/zoom";
import type { Action } from "../../state/reducers";
import type { PageState } from "../../state/types";
import type { PanelHandle, RailContext } from "./context";
import { Binder, section, stepperRow } from "./widgets";

export const UI_SCALES: [number, string][] = [
  [0.8, "80 %"],
  [1, "100 %"],
  [1.25, "125 %"],
  [1.5, "150 %"],
];

export type ZoomZone = "biome" | "chunk" | "cave";

/** What renders at a zoom: the cave range from its minimum in cave mode, chunk data from its threshold, else biome colours. */
export function zoomZone(zoom: number, chunkMin: number, caveMin: number | null): ZoomZone {
  if (caveMin !== null && zoom >= caveMin) return "cave";
  return zoom >= chunkMin ? "chunk" : "biome";
}

const caveMinOf = (s: PageState) => (s.world.dimension === "nether" ? s.view.caveZoomMinNether : s.view.caveZoomMinOverworld);

/** The table of what renders from which zoom. */
export function zoomTable(s: PageState): [string, string][] {
  const v = s.view;
  const dimension = s.world.dimension === "nether" ? "Nether" : "Overworld";
  const m = v.structureMinZoom;
  return [
    ["Biome colors", `< ${v.chunkDataMinZoom}`],
    ["Chunk data (.mca)", `≥ ${v.chunkDataMinZoom}`],
    [`Cave mode (${dimension})`, `${caveMinOf(s)}–${MAX_ZOOM}`],
    ["Chunk grid lines", "≥ 1"],
    ["Structures", `C ≥ ${m.common} · U ≥ ${m.uncommon} · R ≥ ${m.rare}`],
    ["Entities & POI", `≥ ${v.markerMinZoom}`],
    ["Block name labels", "> 6"],
  ];
}

export function mountSettingsPanel(ctx: RailContext): PanelHandle {
  const { store } = ctx;
  const dispatch = (a: Action) => store.dispatch(a);
  const binder = new Binder();

  const ruler = el("div", {
    class: "zoom-ruler",
    title: "What renders at each zoom — click to jump there. The amber zone starts at your chunk-data threshold; purple is the cave-mode range.",
  });
  for (let z = MIN_ZOOM; z <= MAX_ZOOM; z++) {
    const cell = button(String(z), () => ctx.map()?.map.setZoom(z), { attrs: { "data-zoom": String(z), "aria-label": `Zoom ${z}` } });
    binder.on((s) => {
      const caveMin = caveMinOf(s);
      cell.dataset.zone = zoomZone(z, s.view.chunkDataMinZoom, caveMin);
      cell.disabled = ctx.map() === null || (s.view.caveMode && z < caveMin);
      cell.classList.toggle("current", s.view.zoom === z);
    });
    ruler.append(cell);
  }

  const table = el("table", { class: "rail-table" });
  binder.on((s) => {
    const rows = zoomTable(s).map(([k, v]) => el("tr", {}, [el("td", { text: k }), el("td", { text: v })]));
    table.replaceChildren(...rows);
  });

  const rarities: ["common" | "uncommon" | "rare", string][] = [
    ["common", "Common"],
    ["uncommon", "Uncommon"],
    ["rare", "Rare"],
  ];

  const crossing = el("input", { attrs: { type: "range", min: "0", max: "200", step: "8", "aria-label": "Min. terrain crossing" } });
  const crossingValue = el("span", { class: "rail-value" });
  crossing.addEventListener("input", () => dispatch({ type: "SET_BOAT_MIN_SEGMENT", blocks: Number(crossing.value) }));
  binder.on((s) => {
    if (Number(crossing.value) !== s.view.boatMinSegmentBlocks) crossing.value = String(s.view.boatMinSegmentBlocks);
    crossingValue.textContent = `${s.view.boatMinSegmentBlocks} blk`;
  });
  const crossingInfo =
    "Ocean, frozen-ocean, and snowy-land stretches shorter than this fall back to plain On Foot speed — not worth switching mode, or flagging the alert, for a short crossing.";

  const scales = el("div", { class: "rail-choice", attrs: { role: "radiogroup", "aria-label": "UI scale" } });
  for (const [scale, label] of UI_SCALES) {
    const b = button(label, () => dispatch({ type: "SET_UI_SCALE", scale }), { attrs: { role: "radio", "data-scale": String(scale) } });
    binder.on((s) => {
      b.classList.toggle("active", s.view.uiScale === scale);
      b.setAttribute("aria-checked", String(s.view.uiScale === scale));
    });
    scales.append(b);
  }

  const element = el("div", { class: "rail-panel-body settings-panel" }, [
    section("Zoom & Layers", [
      ruler,
      stepperRow(binder, "Chunk data from zoom", MIN_ZOOM, MAX_ZOOM, (s) => s.view.chunkDataMinZoom, (zoom) => dispatch({ type: "SET_CHUNK_DATA_MIN_ZOOM", zoom })),
      stepperRow(binder, "Markers from zoom", MIN_ZOOM, MAX_ZOOM, (s) => s.view.markerMinZoom, (zoom) => dispatch({ type: "SET_MARKER_MIN_ZOOM", zoom })),
      ...rarities.map(([rarity, label]) =>
        stepperRow(binder, `${label} structures from zoom`, MIN_ZOOM, MAX_ZOOM, (s) => s.view.structureMinZoom[rarity], (zoom) => dispatch({ type: "SET_STRUCTURE_MIN_ZOOM", rarity, zoom })),
      ),
      stepperRow(binder, "Cave mode from zoom (Overworld)", MIN_ZOOM, MAX_ZOOM - 1, (s) => s.view.caveZoomMinOverworld, (min) => dispatch({ type: "SET_CAVE_ZOOM_MIN", dimension: "overworld", min })),
      stepperRow(binder, "Cave mode from zoom (Nether)", MIN_ZOOM, MAX_ZOOM - 1, (s) => s.view.caveZoomMinNether, (min) => dispatch({ type: "SET_CAVE_ZOOM_MIN", dimension: "nether", min })),
      table,
    ]),
    section("Route Planner", [
      el("label", { class: "rail-slider", title: crossingInfo }, [
        el("span", { class: "rail-label", text: "Min. terrain crossing" }),
        crossing,
        crossingValue,
        el("span", { class: "rail-info", text: "i", title: crossingInfo }),
      ]),
    ]),
    section("Interface", [el("div", { class: "rail-row-with-hint rail-wrap-row" }, [el("span", { class: "rail-label", text: "UI scale" }), scales])]),
  ]);
  binder.run(store.getState());
  const unsubscribe = store.subscribe((s) => binder.run(s));
  return { element, destroy: unsubscribe };
}
