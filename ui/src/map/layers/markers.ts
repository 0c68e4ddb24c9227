// The marker layer: block entities (with points of interest and portal
// clusters) and entities drawn as markers over the tiles. Two viewport
// loaders, one per kind, follow the view: after each pan or zoom (debounced)
// they ask the program for the markers of the view's chunk box — one shared
// call at a time for both — and draw what the group and Y filters let
// through, records of one column as a stack that fans out when clicked.
//
// The loaders exist only while markers are on, a world is open and the zoom
// is at least the marker zoom; their marker objects live in layer groups they
// own. Everything runs on the page's script thread. Texts from the world go
// into the page only as text (textContent), never as markup.

import L from "leaflet";
import type { BlockEntityRecord, EntityRecord, RegionMarkers } from "../../data/markers";
import type { DataSource, MarkerChunkBox, WorldRef } from "../../data/source";
import { JobQueue, type Job } from "../../lib/job-queue";
import type { RegionChange } from "../../data/types";
import { el } from "../../lib/dom";
import { latLngOfBlock } from "../../lib/tiles";
import { yCentre } from "../../state/reducers";
import { caveZoomMin, worldOf } from "../../state/selectors";
import type { Store } from "../../state/store";
import type { PageState } from "../../state/types";
import {
  boxTooLarge,
  fanOffsets,
  filterBlockEntities,
  filterEntities,
  joinPortals,
  mergePoi,
  pearlChunks,
  stackByColumn,
  viewChunkBox,
  type MarkerFilter,
} from "../markers/arrange";
import {
  blockEntityMenuLabel,
  blockEntityPopup,
  blockEntitySummary,
  entityMenuLabel,
  entityPopup,
  entitySummary,
  type Popup,
  type PopupContext,
} from "../markers/popup";
import { CHECKING_TEXT, FAILED_TEXT, PortalLinks, type PortalLink } from "../markers/portal-link";
import { SharedMarkerFetch } from "../markers/shared-fetch";
import { blockEntityLook, entityLook, type MarkerLook } from "../markers/style";
import { quietTooltipWithPopup } from "../quiet-tooltip";

type Pos = { x: number; y: number; z: number };

/** How long a followed portal's pop-up waits for its marker to appear. */
export const FOLLOW_OPEN_MS = 30_000;

export const MARKER_DEBOUNCE_MS = 300;
export const REGION_RELOAD_MS = 600;
export const MARKER_PANE = "qm-markers";
export const FAN_PANE = "qm-marker-fan";
export const BACKDROP_PANE = "qm-marker-backdrop";
/** How far the fan's backdrop reaches past the view, so that a drag does not uncover the map. */
const BACKDROP_MARGIN = 2000;

/** The unlimited job queues the two loaders load through ("blockentity" and "entity"). */
export interface MarkerQueues {
  blockEntity: JobQueue;
  entity: JobQueue;
}

/** What a right-click on a marker hands to the context menu. */
export interface MarkerMenuTarget {
  kind: "Entity" | "Block Entity";
  label: string;
  x: number;
  y: number | null;
  z: number;
}

export interface MarkerLayerHooks {
  openMenu?(target: MarkerMenuTarget, clientX: number, clientY: number): void;
}

/** One drawable record: its key, look, summary, pop-up and menu label. */
interface Item {
  key: string;
  x: number;
  y: number;
  z: number;
  type: string;
  look: MarkerLook;
  summary: string;
  popup: () => Popup;
  menu: MarkerMenuTarget;
  /** A nether portal's blocks, for its link check. */
  portalCells?: Pos[];
}

interface Shown {
  marker: L.Marker;
  item: Item;
  members: Item[];
  /** What the icon shows, to redraw it when a kept marker's record changed. */
  iconKey: string;
}

const iconKeyOf = (members: Item[]) => JSON.stringify([members[0].look, members.length]);

function iconOf(members: Item[], fanned = false): L.DivIcon {
  const stack = members.length > 1;
  return L.divIcon({
    className: fanned ? "qm-marker qm-fanned" : "qm-marker",
    html: iconElement(members[0], stack ? members.length : null),
    iconSize: [16, 16],
    iconAnchor: [8, 8],
  });
}

/** Statistics of a loader for the debug overlay. */
export interface LoaderStats {
  visible: number;
  fetched: number;
  loads: number;
  totalMs: number;
  peakMs: number;
}

function iconElement(item: Item, count: number | null): HTMLElement {
  const { look } = item;
  const dot = el("div", { class: "qm-marker-dot", text: look.initial });
  dot.style.background = look.color;
  if (look.dashed) {
    dot.style.border = `2px dashed ${look.dashed}`;
    dot.style.opacity = "0.7";
  }
  if (look.ring) dot.style.boxShadow = `0 0 0 2px ${look.ring}`;
  const box = el("div", { class: "qm-marker-box", attrs: { "data-key": item.key, "data-type": item.type } }, [dot]);
  for (const b of look.badges) {
    const badge = el("span", { class: `qm-marker-badge ${b.place}`, text: b.text });
    badge.style.background = b.color;
    box.append(badge);
  }
  if (count !== null) {
    box.classList.add("qm-marker-stack");
    box.append(el("span", { class: "qm-marker-count", text: String(count) }));
  }
  return box;
}

/** The pop-up's DOM: every text is set as text. */
export function popupElement(p: Popup, follow: ((f: NonNullable<Popup["follow"]>) => void) | null): HTMLElement {
  const root = el("div", { class: "qm-popup" }, [el("div", { class: "qm-popup-title", text: p.title })]);
  if (p.subtitle) root.append(el("div", { class: "qm-popup-subtitle", text: p.subtitle }));
  root.append(el("div", { class: "qm-popup-coords", text: p.coords }));
  for (const line of p.lines) {
    const row = el("div", { class: `qm-popup-line${line.kind ? " " + line.kind : ""}`, text: line.text });
    if (line.indent) row.style.paddingLeft = `${line.indent * 12}px`;
    if (line.color) row.style.color = line.color;
    root.append(row);
  }
  if (p.follow && follow) {
    const f = p.follow;
    const b = el("button", { class: "qm-follow", attrs: { type: "button" } }, [
      `Follow → ${f.label}`,
      f.estimate ? el("span", { class: "qm-follow-note", text: " ≈ estimate" }) : null,
    ]);
    b.addEventListener("click", () => follow(f));
    root.append(b);
  }
  return root;
}

/** One loader: a kind of records, its layer group and its markers by key. */
class ViewportMarkerLoader {
  readonly group = L.layerGroup();
  private readonly shown = new Map<string, Shown>();
  private generation = 0;
  private data: RegionMarkers | null = null;
  /** The load waiting in or running through the kind's queue. */
  private job: Job | null = null;
  readonly stats: LoaderStats = { visible: 0, fetched: 0, loads: 0, totalMs: 0, peakMs: 0 };

  constructor(
    private readonly owner: MarkerLayer,
    private readonly kind: "blocks" | "entities",
    private readonly queue: JobQueue,
  ) {}

  /** Abandons the load in progress, if any. */
  cancel(): void {
    if (this.job) this.queue.cancel(this.job);
    this.job = null;
  }

  clear(): void {
    this.cancel();
    this.generation++;
    this.data = null;
    this.group.clearLayers();
    this.shown.clear();
    this.stats.visible = 0;
    this.stats.fetched = 0;
  }

  /**
   * Asks for the box through the kind's queue (which holds it while the page
   * is hidden); a newer load abandons this one, and an older answer that
   * arrives after a newer request is dropped.
   */
  load(world: WorldRef, box: MarkerChunkBox, fetch: SharedMarkerFetch): void {
    this.cancel();
    const gen = ++this.generation;
    const job: Job = this.queue.enqueue(0, (j) => {
      const started = performance.now();
      fetch
        .fetch(world, box)
        .then(
          (data) => {
            if (gen !== this.generation || j.cancelled) return;
            const ms = performance.now() - started;
            this.stats.loads++;
            this.stats.totalMs += ms;
            this.stats.peakMs = Math.max(this.stats.peakMs, ms);
            this.data = data;
            this.draw();
          },
          (err) => {
            // A failed load keeps the markers that are shown; the program's reason goes to the
            // error banner.
            if (gen === this.generation && !j.cancelled && typeof err === "string") this.owner.showError(err);
          },
        )
        .finally(() => {
          j.release();
          if (this.job === j) this.job = null;
        });
    });
    this.job = job;
  }

  /** Draws the last answer through the current filters; markers whose key stays keep their object. */
  draw(): void {
    if (!this.data) return;
    const items = this.kind === "blocks" ? this.blockItems(this.data) : this.entityItems(this.data);
    const next = new Map<string, Item[]>();
    for (const column of stackByColumn(items)) {
      const key = column.length === 1 ? column[0].key : `stack:${column.map((c) => c.key).join("|")}`;
      next.set(key, column);
    }
    for (const [key, s] of this.shown) {
      if (!next.has(key)) {
        this.group.removeLayer(s.marker);
        this.shown.delete(key);
      }
    }
    for (const [key, members] of next) {
      const existing = this.shown.get(key);
      if (existing) {
        existing.members = members;
        existing.item = members[0];
        const iconKey = iconKeyOf(members);
        if (iconKey !== existing.iconKey) {
          existing.iconKey = iconKey;
          existing.marker.setIcon(iconOf(members));
        }
        existing.marker.setTooltipContent(this.tooltipOf(members));
        continue;
      }
      this.shown.set(key, this.makeMarker(members));
    }
    this.stats.visible = items.length;
    this.owner.openPending((key) => this.shown.get(key)?.marker ?? null);
  }

  private tooltipOf(members: Item[]): HTMLElement {
    const text = members.length > 1 ? `${members.length} stacked here — click to expand` : members[0].summary;
    return el("span", { text });
  }

  private makeMarker(members: Item[]): Shown {
    const first = members[0];
    const stack = members.length > 1;
    const marker = L.marker(latLngOfBlock(first.x + 0.5, first.z + 0.5), { pane: MARKER_PANE, icon: iconOf(members), keyboard: false });
    const shown: Shown = { marker, item: first, members, iconKey: iconKeyOf(members) };
    marker.bindTooltip(this.tooltipOf(members), { direction: "top", offset: [0, -8] });
    if (stack) {
      marker.on("click", () => this.owner.openFan(marker, shown.members));
    } else {
      this.owner.bindItem(marker, () => shown.item);
    }
    marker.addTo(this.group);
    return shown;
  }

  private blockItems(d: RegionMarkers): Item[] {
    const f = this.owner.filter();
    const ctx = this.owner.popupContext();
    const merged = joinPortals(mergePoi(d.blockEntities, d.poi));
    this.stats.fetched = merged.length;
    return filterBlockEntities(merged, f).map((b: BlockEntityRecord) => ({
      key: `${b.x}:${b.y}:${b.z}:${b.type}`,
      x: b.x,
      y: b.y,
      z: b.z,
      type: b.type,
      look: blockEntityLook(b),
      summary: blockEntitySummary(b, ctx),
      popup: () => blockEntityPopup(b, this.owner.popupContext()),
      menu: { kind: "Block Entity", label: blockEntityMenuLabel(b), x: b.x, y: b.y, z: b.z },
      portalCells: b.type === "nether_portal" ? (b.portalCells ?? [{ x: b.x, y: b.y, z: b.z }]) : undefined,
    }));
  }

  private entityItems(d: RegionMarkers): Item[] {
    const f = this.owner.filter();
    this.stats.fetched = d.entities.length;
    const { shown, pearls } = filterEntities(d.entities, f);
    this.owner.drawPearls(pearls, this.group);
    return shown.map((e: EntityRecord) => ({
      key: `${e.x}:${e.y}:${e.z}:${e.type}`,
      x: e.x,
      y: e.y,
      z: e.z,
      type: e.type,
      look: entityLook(e),
      summary: entitySummary(e),
      popup: () => entityPopup(e),
      menu: { kind: "Entity", label: entityMenuLabel(e), x: e.x, y: e.y, z: e.z },
    }));
  }
}

export class MarkerLayer {
  private readonly source: DataSource;
  private readonly store: Store;
  private readonly fetcher: SharedMarkerFetch;
  private loaders: { blocks: ViewportMarkerLoader; entities: ViewportMarkerLoader } | null = null;
  private readonly pearls = L.layerGroup();
  private worldKey = "";
  private filterKey = "";
  private minZoom = Number.NaN;
  private debounce = 0;
  private regionTimer = 0;
  private fan: { group: L.LayerGroup; backdrop: HTMLElement } | null = null;
  private readonly links: PortalLinks;
  /** A followed portal whose pop-up opens once its marker appears. */
  private pendingOpen: { key: string; until: number } | null = null;

  private readonly queues: MarkerQueues;

  constructor(
    private readonly map: L.Map,
    services: { source: DataSource; store: Store; queues?: MarkerQueues },
    readonly hooks: MarkerLayerHooks = {},
  ) {
    this.source = services.source;
    this.store = services.store;
    this.queues = services.queues ?? { blockEntity: new JobQueue("blockentity"), entity: new JobQueue("entity") };
    this.fetcher = new SharedMarkerFetch(this.source);
    this.links = new PortalLinks((w, box) => this.source.getPoi(w, box));
    map.createPane(MARKER_PANE).style.zIndex = "600";
    map.createPane(BACKDROP_PANE).style.zIndex = "635";
    map.createPane(FAN_PANE).style.zIndex = "640";
    map.on("moveend", () => this.scheduleLoad());
    map.on("zoomstart", () => this.closeFan());
    map.on("click", () => this.closeFan());
  }

  /** Shows a failed load's reason in the page's error banner. */
  showError(text: string): void {
    this.store.dispatch({ type: "SET_ERROR", error: text });
  }

  /** The loaders' statistics (block entities, entities), while they exist. */
  stats(): { blocks: LoaderStats; entities: LoaderStats } | null {
    return this.loaders ? { blocks: this.loaders.blocks.stats, entities: this.loaders.entities.stats } : null;
  }

  filter(): MarkerFilter {
    const s = this.store.getState();
    const v = s.view;
    const centre = yCentre(s);
    return {
      y: v.markerYFilterEnabled && centre !== null ? { low: centre + v.yFilterLow, high: centre + v.yFilterHigh } : null,
      groups: v.markerGroupDefs,
      enabled: v.enabledMarkerGroups,
    };
  }

  popupContext(): PopupContext {
    const s = this.store.getState();
    const d = s.world.seedData;
    return { dimension: s.world.dimension, edition: d?.edition ?? "java", spawn: d ? { x: d.spawnX, z: d.spawnZ } : null };
  }

  /** Brings the loaders in line with the state; a region change reloads a little later. */
  sync(s: PageState, change: RegionChange | null): void {
    const world = worldOf(s);
    this.links.keepFor(JSON.stringify([world?.worldDir, s.world.worldLoadCount, s.world.changedRegions, s.world.lastUpdate]));
    const on = s.view.showMarkers && world !== null;
    const worldKey = on ? JSON.stringify([world, s.world.worldLoadCount]) : "";
    if (worldKey !== this.worldKey) {
      // A change of world or dimension clears the markers first.
      this.worldKey = worldKey;
      this.teardown();
      if (on) {
        this.loaders = {
          blocks: new ViewportMarkerLoader(this, "blocks", this.queues.blockEntity),
          entities: new ViewportMarkerLoader(this, "entities", this.queues.entity),
        };
        this.loaders.blocks.group.addTo(this.map);
        this.loaders.entities.group.addTo(this.map);
        this.pearls.addTo(this.map);
        this.minZoom = s.view.markerMinZoom;
        this.load();
      }
    }
    if (!this.loaders) return;
    const f = this.filter();
    const filterKey = JSON.stringify(f);
    if (filterKey !== this.filterKey) {
      this.filterKey = filterKey;
      this.closeFan();
      this.loaders.blocks.draw();
      this.loaders.entities.draw();
    }
    if (s.view.markerMinZoom !== this.minZoom) {
      this.minZoom = s.view.markerMinZoom;
      this.load();
    }
    // A Bedrock world's change names no regions ("*"): everything shown may have changed.
    if (change && (change.dimension === "*" || (change.dimension === s.world.dimension && change.regions.length > 0))) {
      clearTimeout(this.regionTimer);
      this.regionTimer = window.setTimeout(() => this.load(), REGION_RELOAD_MS);
    }
  }

  private teardown(): void {
    clearTimeout(this.debounce);
    clearTimeout(this.regionTimer);
    this.closeFan();
    if (this.loaders) {
      this.loaders.blocks.clear();
      this.loaders.entities.clear();
      this.map.removeLayer(this.loaders.blocks.group);
      this.map.removeLayer(this.loaders.entities.group);
    }
    this.loaders = null;
    this.pearls.clearLayers();
    this.map.removeLayer(this.pearls);
    this.filterKey = "";
  }

  private scheduleLoad(): void {
    if (!this.loaders) return;
    clearTimeout(this.debounce);
    this.debounce = window.setTimeout(() => this.load(), MARKER_DEBOUNCE_MS);
  }

  private load(): void {
    const loaders = this.loaders;
    if (!loaders) return;
    const s = this.store.getState();
    const world = worldOf(s);
    if (!world) return;
    if (this.map.getZoom() < s.view.markerMinZoom) {
      loaders.blocks.clear();
      loaders.entities.clear();
      this.pearls.clearLayers();
      return;
    }
    const b = this.map.getBounds();
    const box = viewChunkBox({ west: b.getWest(), east: b.getEast(), north: b.getNorth(), south: b.getSouth() });
    if (boxTooLarge(box, s.view.markerMinZoom)) return;
    loaders.blocks.load(world, box, this.fetcher);
    loaders.entities.load(world, box, this.fetcher);
  }

  /** Ender-pearl chunks as squares: held chunks strong, their neighbours within 2 faint. */
  drawPearls(pearls: EntityRecord[], _group: L.LayerGroup): void {
    this.pearls.clearLayers();
    const { held, near } = pearlChunks(pearls);
    const square = ([cx, cz]: [number, number], fillOpacity: number, weight: number, opacity: number) =>
      L.rectangle(L.latLngBounds(latLngOfBlock(cx * 16, cz * 16), latLngOfBlock(cx * 16 + 16, cz * 16 + 16)), {
        color: "#22d3ee",
        fillColor: "#22d3ee",
        fillOpacity,
        weight,
        opacity,
        interactive: false,
        pane: MARKER_PANE,
      }).addTo(this.pearls);
    for (const c of near) square(c, 0.07, 1, 0.3);
    for (const c of held) square(c, 0.3, 2, 0.95);
  }

  /** A single marker's pop-up (built afresh on each opening) and its context menu. */
  bindItem(marker: L.Marker, item: () => Item): void {
    marker.bindPopup(
      () => {
        const it = item();
        const root = popupElement(it.popup(), (f) => this.follow(f, null));
        if (it.portalCells) this.attachLink(root, it.portalCells, marker);
        return root;
      },
      { className: "qm-marker-popup", maxWidth: 360 },
    );
    quietTooltipWithPopup(marker);
    marker.on("contextmenu", (ev: L.LeafletMouseEvent) => {
      L.DomEvent.stop(ev);
      ev.originalEvent.preventDefault();
      this.hooks.openMenu?.(item().menu, ev.originalEvent.clientX, ev.originalEvent.clientY);
    });
  }

  /** Fans a stack's markers out around it over a dark backdrop; only one fan is open. */
  openFan(centre: L.Marker, members: Item[]): void {
    this.closeFan();
    const offsets = fanOffsets(members.length);
    const reach = Math.max(...offsets.map((o) => Math.hypot(o.x, o.y))) + 8 + 24;
    // Pan (without animation) so that the fan fits in the view.
    const size = this.map.getSize();
    const p = this.map.latLngToContainerPoint(centre.getLatLng());
    const dx = p.x - reach < 0 ? p.x - reach : p.x + reach > size.x ? p.x + reach - size.x : 0;
    const dy = p.y - reach < 0 ? p.y - reach : p.y + reach > size.y ? p.y + reach - size.y : 0;
    if (dx !== 0 || dy !== 0) this.map.panBy([dx, dy], { animate: false });
    const c = this.map.latLngToContainerPoint(centre.getLatLng());
    // The backdrop lies in a pane of its own between the markers and the fan, past the view on every side.
    const backdrop = el("div", { class: "qm-fan-backdrop" });
    L.DomUtil.setPosition(backdrop, this.map.containerPointToLayerPoint([-BACKDROP_MARGIN, -BACKDROP_MARGIN]));
    backdrop.style.width = `${size.x + 2 * BACKDROP_MARGIN}px`;
    backdrop.style.height = `${size.y + 2 * BACKDROP_MARGIN}px`;
    backdrop.addEventListener("click", () => this.closeFan());
    L.DomEvent.disableClickPropagation(backdrop);
    this.map.getPane(BACKDROP_PANE)!.append(backdrop);
    const group = L.layerGroup().addTo(this.map);
    members.forEach((item, i) => {
      const at = this.map.containerPointToLatLng([c.x + offsets[i].x, c.y + offsets[i].y]);
      L.polyline([centre.getLatLng(), at], { color: "#e5e7eb", weight: 1, opacity: 0.8, interactive: false, pane: FAN_PANE }).addTo(group);
      const m = L.marker(at, { pane: FAN_PANE, icon: iconOf([item], true), keyboard: false });
      m.bindTooltip(el("span", { text: item.summary }), { direction: "top", offset: [0, -8] });
      this.bindItem(m, () => item);
      m.addTo(group);
    });
    this.fan = { group, backdrop };
  }

  closeFan(): void {
    if (!this.fan) return;
    this.map.removeLayer(this.fan.group);
    this.fan.backdrop.remove();
    this.fan = null;
  }

  /** The nether-portal link check of a Java overworld or Nether portal, shown below its pop-up's lines. */
  private attachLink(root: HTMLElement, cells: Pos[], marker: L.Marker): void {
    const s = this.store.getState();
    const world = worldOf(s);
    if (!world || world.edition !== "java" || (world.dimension !== "overworld" && world.dimension !== "nether")) return;
    const box = el("div", { class: "qm-link", text: CHECKING_TEXT });
    root.append(box);
    const done = () => marker.getPopup()?.update();
    this.links.check(world, cells).then(
      (link: PortalLink) => {
        const f = link.follow;
        const b = el("button", { class: "qm-follow", attrs: { type: "button" } }, [
          `Follow → ${f.label}`,
          f.estimate ? el("span", { class: "qm-follow-note", text: " ≈ estimate" }) : null,
        ]);
        b.addEventListener("click", () => this.follow(f, f.portal));
        box.replaceChildren(...link.lines.map((l) => el("div", { class: "qm-popup-line", text: l })), b);
        done();
      },
      () => {
        box.textContent = FAILED_TEXT;
        done();
      },
    );
  }

  /** Opens the pop-up of a followed portal once its marker is drawn (within 30 seconds). */
  openPending(markerOf: (key: string) => L.Marker | null): void {
    const p = this.pendingOpen;
    if (!p) return;
    if (Date.now() > p.until) {
      this.pendingOpen = null;
      return;
    }
    const m = markerOf(p.key);
    if (m) {
      this.pendingOpen = null;
      m.openPopup();
    }
  }

  /** Moves the map to a follow target, switching dimension when needed. */
  private follow(f: { dimension: string; x: number; z: number }, portal: Pos | null): void {
    this.pendingOpen = portal ? { key: `${portal.x}:${portal.y}:${portal.z}:nether_portal`, until: Date.now() + FOLLOW_OPEN_MS } : null;
    const s = this.store.getState();
    if (f.dimension !== s.world.dimension) this.store.dispatch({ type: "SET_DIMENSION", dimension: f.dimension });
    const after = this.store.getState();
    let zoom = Math.max(this.map.getZoom(), 3);
    if (after.view.caveMode) zoom = Math.max(zoom, caveZoomMin(after));
    this.map.setView(latLngOfBlock(f.x + 0.5, f.z + 0.5), zoom);
  }
}
