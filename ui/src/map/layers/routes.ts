// Routes on the map: the saved routes of the current dimension as grey lines
// that load on a click, and the route being planned with its legs split by
// biome, each stretch drawn in its travel mode's dashes, the leg lengths, the
// numbered points and, while placing, a preview leg to the pointer. While
// placing, a plain click on the map adds a point (Ctrl+click adds a pin).
//
// The layer owns its drawings; the route itself lives in the page state and
// its legs and times come from the page's RouteTimes. Runs on the page's
// script thread.

import L from "leaflet";
import { el } from "../../lib/dom";
import { buildLeg, formatLegLabel, type Leg, type Segment } from "../../state/route-legs";
import { blockAtLatLng, latLngOfBlock } from "../../lib/tiles";
import { dashPattern, travelMode } from "../../lib/travel-modes";
import type { Store } from "../../state/store";
import type { PageState, SavedRoute, Waypoint } from "../../state/types";
import type { RouteTimes } from "../route-times";
import { isPinClick } from "./pins";

export const SAVED_ROUTE_STYLE = { color: "#8b949e", weight: 2.5, opacity: 0.55 };
export const SAVED_ROUTE_HOVER = { weight: 3.5, opacity: 0.9 };

/** The saved routes drawn as grey lines: this dimension's with two points or more, but not the one shown as the active route. */
export function savedRoutesToDraw(s: PageState): SavedRoute[] {
  const active = s.view.rulerActive ? s.view.activeRouteId : null;
  return s.world.savedRoutes.filter((r) => r.dimension === s.world.dimension && r.waypoints.length >= 2 && r.id !== active);
}

/** The part of a leg each segment covers, as block points along it. */
export function segmentLines(leg: Leg): { segment: Segment; from: Waypoint; to: Waypoint }[] {
  const total = leg.segments.reduce((d, s) => d + s.distance, 0) || 1;
  const at = (f: number) => ({ x: leg.from.x + (leg.to.x - leg.from.x) * f, z: leg.from.z + (leg.to.z - leg.from.z) * f });
  let done = 0;
  return leg.segments.map((segment) => {
    const from = at(done / total);
    done += segment.distance;
    return { segment, from, to: at(done / total) };
  });
}

/** Path options of a stretch: the dark casing, the under-dash and the mode's own dashes. */
export function segmentStyles(mode: string): L.PolylineOptions[] {
  const { dash, gap } = dashPattern(mode);
  const warm = mode === "ice" || mode === "snow";
  return [
    { color: "#000000", weight: 6, opacity: 0.45 },
    { color: warm ? "#ff6700" : "#e8e8e8", weight: 4, opacity: 0.85, dashArray: `${gap} ${dash}`, dashOffset: `${gap}` },
    { color: travelMode(mode).color, weight: 4, opacity: 0.95, dashArray: `${dash} ${gap}` },
  ];
}

const centre = (p: Waypoint): L.LatLngExpression => latLngOfBlock(p.x + 0.5, p.z + 0.5);

export interface RouteLayerServices {
  store: Store;
  times: RouteTimes;
}

/** The dimension the planned route is timed in: its saved route's when it is one, else the one shown. */
export function plannedRouteDimension(s: PageState): string {
  const active = s.view.activeRouteId ? s.world.savedRoutes.find((r) => r.id === s.view.activeRouteId) : undefined;
  return active?.dimension ?? s.world.dimension;
}

export class RouteLayer {
  private readonly saved = L.layerGroup();
  private readonly planned = L.layerGroup();
  private readonly preview = L.layerGroup();
  private readonly listeners = new Set<() => void>();
  private savedDrawn: unknown[] = [];
  private plannedDrawn: unknown[] = [];
  private currentLegs: Leg[] = [];
  private pointer: Waypoint | null = null;

  constructor(
    private readonly map: L.Map,
    private readonly services: RouteLayerServices,
  ) {
    this.saved.addTo(map);
    this.planned.addTo(map);
    this.preview.addTo(map);
    map.on("click", (ev: L.LeafletMouseEvent) => this.onClick(ev));
    map.on("mousemove", (ev: L.LeafletMouseEvent) => {
      this.pointer = blockAtLatLng(ev.latlng.lat, ev.latlng.lng);
      this.drawPreview(this.services.store.getState());
    });
    map.on("mouseout", () => {
      this.pointer = null;
      this.preview.clearLayers();
    });
    services.times.onChange(() => this.drawPlanned(this.services.store.getState(), true));
  }

  /** The legs of the route being planned, with the biome splits known so far. */
  legs(): Leg[] {
    return this.currentLegs;
  }

  /** Calls `cb` whenever the legs change (a point, a mode or a biome split). */
  onChange(cb: () => void): () => void {
    this.listeners.add(cb);
    return () => this.listeners.delete(cb);
  }

  sync(s: PageState): void {
    this.map.getContainer().classList.toggle("qm-route-placing", s.view.rulerActive && s.view.rulerPlacementMode);
    this.drawSaved(s);
    this.drawPlanned(s);
    this.drawPreview(s);
  }

  // ---- saved routes ----

  private drawSaved(s: PageState): void {
    const inputs = [s.world.savedRoutes, s.world.dimension, s.view.rulerActive, s.view.activeRouteId];
    if (inputs.every((v, i) => v === this.savedDrawn[i])) return;
    this.savedDrawn = inputs;
    this.saved.clearLayers();
    for (const route of savedRoutesToDraw(s)) {
      const line = L.polyline(route.waypoints.map(centre), { ...SAVED_ROUTE_STYLE, bubblingMouseEvents: false, className: "qm-saved-route" });
      // Route names are the user's text: shown as text, never as markup.
      line.bindTooltip(el("span", { text: route.name }), { sticky: true });
      line.on("mouseover", () => line.setStyle(SAVED_ROUTE_HOVER));
      line.on("mouseout", () => line.setStyle(SAVED_ROUTE_STYLE));
      line.on("click", (ev: L.LeafletMouseEvent) => {
        L.DomEvent.stop(ev);
        this.services.store.dispatch({ type: "RULER_LOAD_ROUTE", route });
      });
      line.addTo(this.saved);
      line.getElement()?.setAttribute("data-route", route.id);
    }
  }

  // ---- the planned route ----

  private drawPlanned(s: PageState, force = false): void {
    const v = s.view;
    const w = s.world;
    const dimension = plannedRouteDimension(s);
    const inputs = [v.rulerActive, v.rulerWaypoints, v.rulerLegModes, v.boatMinSegmentBlocks, dimension, w.seedData?.seed, w.selectedVersion, w.worldType];
    if (!force && inputs.every((x, i) => x === this.plannedDrawn[i])) return;
    this.plannedDrawn = inputs;
    const points = v.rulerActive ? v.rulerWaypoints : [];
    this.currentLegs = this.services.times.legs({ waypoints: points, legModes: v.rulerLegModes, dimension });
    this.planned.clearLayers();
    for (const leg of this.currentLegs) {
      for (const { segment, from, to } of segmentLines(leg)) {
        for (const style of segmentStyles(segment.mode)) L.polyline([centre(from), centre(to)], { ...style, interactive: false }).addTo(this.planned);
      }
      const mid = { x: (leg.from.x + leg.to.x) / 2, z: (leg.from.z + leg.to.z) / 2 };
      L.marker(centre(mid), {
        icon: L.divIcon({ className: "qm-route-length", html: `<span>${formatLegLabel(leg.distance)}</span>`, iconSize: [0, 0] }),
        interactive: false,
        keyboard: false,
      }).addTo(this.planned);
    }
    points.forEach((p, i) => {
      L.marker(centre(p), {
        icon: L.divIcon({ className: "qm-route-point", html: `<span>${i + 1}</span>`, iconSize: [18, 18], iconAnchor: [9, 9] }),
        interactive: false,
        keyboard: false,
      }).addTo(this.planned);
    });
    for (const cb of this.listeners) cb();
  }

  private drawPreview(s: PageState): void {
    this.preview.clearLayers();
    const v = s.view;
    const last = v.rulerWaypoints[v.rulerWaypoints.length - 1];
    if (!v.rulerActive || !v.rulerPlacementMode || !last || !this.pointer) return;
    const leg = buildLeg(last, this.pointer, v.rulerCurrentMode);
    for (const style of segmentStyles(leg.mode)) L.polyline([centre(last), centre(this.pointer)], { ...style, interactive: false, opacity: (style.opacity ?? 1) * 0.6 }).addTo(this.preview);
  }

  private onClick(ev: L.LeafletMouseEvent): void {
    const v = this.services.store.getState().view;
    if (!v.rulerActive || !v.rulerPlacementMode || isPinClick(ev.originalEvent)) return;
    const { x, z } = blockAtLatLng(ev.latlng.lat, ev.latlng.lng);
    this.services.store.dispatch({ type: "RULER_ADD_WAYPOINT", x, z });
  }
}
