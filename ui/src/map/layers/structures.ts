// The structure layer: the structures the seed commands predict around the
// view, as 22-pixel markers with the type's glyph, a variant badge and chest
// badges, spawn-radius circles from zoom 2, and a pop-up with the structure's
// rolled loot and "Mark as useless".
//
// A scan runs at once when what it depends on changes and 200 ms after each
// pan or zoom ends; a newer scan voids an older one's answer. A wide view is
// asked for in pieces, nearest its centre first, and each piece's markers are
// shown as it answers; the scan's progress is public for the rendering
// indicator. Markers whose hit stays in the answer keep their object; rarer
// structures are drawn above common ones. Chest lists, loot and failed
// notable-loot tests are kept for the page visit, per generator. The layer
// owns its Leaflet objects and runs on the page's script thread; texts go
// into the page only as text.

import L from "leaflet";
import type { DataSource, SlotSet } from "../../data/source";
import type { LootItem, StructureChest, StructureHit } from "../../data/structures";
import { el } from "../../lib/dom";
import { JobQueue, type Job } from "../../lib/job-queue";
import { toSeed } from "../../lib/seed";
import { structureSummary, structureType, variantBadgeLetter, type StructureType } from "../../data/structure-catalogue";
import { latLngOfBlock } from "../../lib/tiles";
import { mcVersionOf, worldFlagsOf } from "../../lib/versions";
import { dismissStructure, loadDismissed } from "../../state/dismissed";
import type { KeyValueStore } from "../../state/storage";
import type { Store } from "../../state/store";
import type { PageState } from "../../state/types";
import { chestBadges, passesNotableTest, wantsChests, type ChestBadge } from "../structures/badges";
import { structureGlyph } from "../structures/glyphs";
import { chestRows, LOADING_LOOT_TEXT, NO_LOOT_TEXT } from "../structures/loot-text";
import {
  hitKey,
  inNotableMode,
  keepHit,
  ScanGate,
  scanPieces,
  scanTypes,
  structureMenuLabel,
  structureZOffset,
  viewBlockBounds,
} from "../structures/scan";
import { quietTooltipWithPopup } from "../quiet-tooltip";

export const STRUCTURE_DEBOUNCE_MS = 200;
export const STRUCTURE_PANE = "qm-structures";
export const MARKER_SIZE = 22;
/** Spawn-radius circles are drawn from this zoom up. */
export const CIRCLE_MIN_ZOOM = 2;
/** New markers added between two yields to the page. */
const YIELD_EVERY = 50;
/** Pieces of one scan asked for at a time. */
const SCAN_PARALLEL = 2;

/** What a right-click on a structure hands to the context menu. */
export interface StructureMenuTarget {
  kind: "Structure";
  label: string;
  x: number;
  y: null;
  z: number;
}

export interface StructureLayerServices {
  source: DataSource;
  store: Store;
  storage: KeyValueStore;
  /** The generator slot set of the current seed and dimension, once set up. */
  slotSet(): SlotSet | null;
  /** The unlimited "structure" queue the scans run through (held while the page is hidden). */
  queue?: JobQueue;
}

export interface StructureLayerHooks {
  openMenu?(target: StructureMenuTarget, clientX: number, clientY: number): void;
}

/** Statistics for the debug overlay. */
export interface StructureStats {
  visible: number;
  candidates: number;
  scans: number;
  totalMs: number;
  peakMs: number;
}

interface Shown {
  hit: StructureHit;
  info: StructureType;
  marker: L.Marker;
  circle: L.Circle | null;
  badges: ChestBadge[];
  /** The seed the hit belongs to (for "Mark as useless"). */
  seed: bigint;
  /** The content of the open pop-up, built once per opening; null while it is closed. */
  popupRoot: HTMLElement | null;
}

interface LootAnswer {
  items: LootItem[];
  chests: StructureChest[];
}

function markerColor(info: StructureType, hit: StructureHit): string {
  if (!hit.variantTag) return info.color;
  return hit.variantColor ?? info.variants.find((v) => v.tag === hit.variantTag)?.color ?? info.color;
}

function iconElement(info: StructureType, hit: StructureHit, badges: ChestBadge[]): HTMLElement {
  const dot = el("div", { class: "qm-structure-dot" }, [structureGlyph(hit.type)]);
  dot.style.background = markerColor(info, hit);
  const box = el("div", { class: "qm-structure-box", attrs: { "data-key": hitKey(hit), "data-type": hit.type } }, [dot]);
  if (hit.variantTag) {
    const v = el("span", { class: "qm-structure-variant", text: variantBadgeLetter(hit.variantTag), attrs: { "data-variant": hit.variantTag } });
    box.append(v);
  }
  if (badges.length > 0) {
    const row = el("div", { class: "qm-structure-chips" });
    for (const b of badges) {
      // A chest kind the structure lacks stays as a faint, struck-out chip, so the present ones stand out.
      const chip = el("span", { class: `qm-structure-chip${b.filled ? " filled" : " absent"}`, text: b.letter, title: b.tooltip, attrs: { "data-filled": String(b.filled) } });
      chip.style.borderColor = b.color;
      if (b.filled) chip.style.background = b.color;
      else chip.style.color = b.color;
      row.append(chip);
    }
    box.append(row);
  }
  return box;
}

function iconOf(info: StructureType, hit: StructureHit, badges: ChestBadge[]): L.DivIcon {
  return L.divIcon({
    className: "qm-structure",
    html: iconElement(info, hit, badges),
    iconSize: [MARKER_SIZE, MARKER_SIZE],
    iconAnchor: [MARKER_SIZE / 2, MARKER_SIZE / 2],
  });
}

const pause = () => new Promise<void>((resolve) => window.setTimeout(resolve, 0));

export class StructureLayer {
  private readonly group = L.layerGroup();
  private readonly shown = new Map<string, Shown>();
  private readonly gate = new ScanGate();
  private readonly queue: JobQueue;
  /** The scan waiting in or running through the queue. */
  private job: Job | null = null;
  private key = "";
  private debounce = 0;
  /** The generator identity the remembered chests, loot and test failures belong to. */
  private memoryKey = "";
  private readonly chests = new Map<string, Promise<StructureChest[]>>();
  private readonly loot = new Map<string, Promise<LootAnswer>>();
  private readonly notableFailed = new Set<string>();
  readonly statistics: StructureStats = { visible: 0, candidates: 0, scans: 0, totalMs: 0, peakMs: 0 };
  /** The pieces of the running scan: answered and in all, for the rendering indicator; null between scans. */
  progress: { done: number; total: number } | null = null;

  constructor(
    private readonly map: L.Map,
    private readonly services: StructureLayerServices,
    readonly hooks: StructureLayerHooks = {},
  ) {
    this.queue = services.queue ?? new JobQueue("structure");
    map.createPane(STRUCTURE_PANE).style.zIndex = "590";
    this.group.addTo(map);
    map.on("moveend", () => this.schedule());
    map.on("zoomend", () => this.drawCircles());
  }

  /** Whether structures are shown in this state: a Java world or a seed alone, with structures on. */
  static isOn(s: PageState): boolean {
    const d = s.world.seedData;
    return s.view.showStructures && d !== null && d.edition !== "bedrock" && toSeed(d.seed) !== null;
  }

  /** Brings the layer in line with the state: a change of anything a scan depends on scans at once. */
  sync(s: PageState): void {
    const on = StructureLayer.isOn(s);
    const slot = this.services.slotSet();
    const w = s.world;
    const memoryKey = on ? JSON.stringify([w.seedData?.seed, w.selectedVersion, w.worldType, w.dimension]) : "";
    if (memoryKey !== this.memoryKey) {
      this.memoryKey = memoryKey;
      this.chests.clear();
      this.loot.clear();
      this.notableFailed.clear();
      // Another seed, version or dimension: no structure (nor its pop-up) of the one before stays
      // on the map while the new scan runs.
      this.clear();
    }
    const key = on
      ? JSON.stringify([
          memoryKey,
          w.enabledStructures,
          w.disabledStructureVariants,
          w.notableLootOnly,
          s.view.structureMinZoom,
          s.view.structureRevision,
          slot?.slot ?? null,
        ])
      : "";
    if (key === this.key) return;
    this.key = key;
    if (!on) {
      clearTimeout(this.debounce);
      this.gate.voidAll();
      this.cancelScan();
      this.clear();
      return;
    }
    this.startScan();
  }

  /** The number of markers on the map. */
  get size(): number {
    return this.shown.size;
  }

  private schedule(): void {
    if (!this.key) return;
    clearTimeout(this.debounce);
    this.debounce = window.setTimeout(() => this.startScan(), STRUCTURE_DEBOUNCE_MS);
  }

  /** Abandons the queued or running scan (its answers are voided separately). */
  private cancelScan(): void {
    if (this.job) this.queue.cancel(this.job);
    this.job = null;
    this.progress = null;
  }

  /** Queues a scan of the view as it is when the scan starts; it voids and abandons the scan before it. */
  private startScan(): void {
    this.cancelScan();
    this.gate.voidAll();
    const job: Job = this.queue.enqueue(0, (j) => {
      void this.scan().finally(() => {
        j.release();
        if (this.job === j) this.job = null;
      });
    });
    this.job = job;
  }

  private clear(): void {
    this.group.clearLayers();
    this.shown.clear();
    this.statistics.visible = 0;
    this.statistics.candidates = 0;
  }

  private remove(key: string): void {
    const s = this.shown.get(key);
    if (!s) return;
    this.group.removeLayer(s.marker);
    if (s.circle) this.group.removeLayer(s.circle);
    this.shown.delete(key);
    this.statistics.visible = this.shown.size;
  }

  private async scan(): Promise<void> {
    const scan = this.gate.start();
    const s = this.services.store.getState();
    const seed = toSeed(s.world.seedData?.seed);
    if (!StructureLayer.isOn(s) || seed === null) return;
    const zoom = this.map.getZoom();
    const b = this.map.getBounds();
    const view = viewBlockBounds({ west: b.getWest(), east: b.getEast(), north: b.getNorth(), south: b.getSouth() });
    const types = scanTypes(s.world.dimension, s.world.enabledStructures, s.view.structureMinZoom, zoom);
    if (types.length === 0) {
      this.clear();
      return;
    }
    const w = s.world;
    const rules = {
      view,
      disabledVariants: new Set(w.disabledStructureVariants),
      dismissed: new Set(loadDismissed(this.services.storage, seed)),
      notableFailed: this.notableFailed,
      notableLootOnly: w.notableLootOnly,
    };
    const request = {
      seed,
      mcVersion: mcVersionOf(w.selectedVersion),
      dimension: w.dimension,
      worldFlags: worldFlagsOf(w.worldType),
      enabled: types,
    };
    // A wide view is scanned piece by piece from its centre outwards, its markers
    // shown as each piece answers; markers of the previous scan stay until the last.
    const pieces = scanPieces(view);
    const progress = { done: 0, total: pieces.length };
    this.progress = progress;
    const started = performance.now();
    const candidates = new Set<string>();
    const kept = new Set<string>();
    let failed = false;
    let next = 0;
    let added = 0;
    const current = () => this.gate.isCurrent(scan) && !failed;
    const work = async (): Promise<void> => {
      while (next < pieces.length && current()) {
        const piece = pieces[next++];
        let hits: StructureHit[];
        try {
          hits = await this.services.source.findAllStructures({ ...request, ...piece, scan });
        } catch {
          // A failed scan removes nothing: the markers of the pieces before it stay.
          failed = true;
          return;
        }
        if (!current()) return;
        for (const h of hits) {
          const key = hitKey(h);
          candidates.add(key);
          if (!types.includes(h.type) || !structureType(h.type) || !keepHit(h, rules) || kept.has(key)) continue;
          kept.add(key);
          if (this.shown.has(key)) continue;
          this.add(key, h, seed, w.notableLootOnly);
          if (++added % YIELD_EVERY === 0) {
            await pause();
            if (!current()) return;
          }
        }
        progress.done++;
        this.statistics.visible = this.shown.size;
        this.drawCircles();
      }
    };
    try {
      await Promise.all(Array.from({ length: Math.min(SCAN_PARALLEL, pieces.length) }, work));
    } finally {
      if (this.progress === progress) this.progress = null;
    }
    if (!current()) return;
    const ms = performance.now() - started;
    const st = this.statistics;
    st.scans++;
    st.totalMs += ms;
    st.peakMs = Math.max(st.peakMs, ms);
    st.candidates = candidates.size;
    for (const key of [...this.shown.keys()]) if (!kept.has(key)) this.remove(key);
    this.statistics.visible = this.shown.size;
    this.drawCircles();
  }

  private add(key: string, hit: StructureHit, seed: bigint, notableLootOnly: boolean): void {
    const info = structureType(hit.type)!;
    const marker = L.marker(latLngOfBlock(hit.x + 0.5, hit.z + 0.5), {
      pane: STRUCTURE_PANE,
      icon: iconOf(info, hit, []),
      keyboard: false,
      zIndexOffset: structureZOffset(info.rarity),
    });
    const shown: Shown = { hit, info, marker, circle: null, badges: [], seed, popupRoot: null };
    marker.bindTooltip(el("span", { text: `${info.label} · ${structureSummary(hit.type, hit.variantTag)}` }), {
      direction: "top",
      offset: [0, -MARKER_SIZE / 2],
    });
    // One content per opening: a re-layout (loot arrived) shows the same content again, and a
    // closing builds nothing, so it neither asks for loot nor moves the map to this structure.
    marker.bindPopup(() => (shown.popupRoot ??= this.popup(shown)), { className: "qm-structure-popup", maxWidth: 380 });
    marker.on("popupclose", () => {
      shown.popupRoot = null;
    });
    quietTooltipWithPopup(marker);
    marker.on("contextmenu", (ev: L.LeafletMouseEvent) => {
      L.DomEvent.stop(ev);
      ev.originalEvent.preventDefault();
      this.hooks.openMenu?.(
        { kind: "Structure", label: structureMenuLabel(info, hit), x: hit.x, y: null, z: hit.z },
        ev.originalEvent.clientX,
        ev.originalEvent.clientY,
      );
    });
    marker.addTo(this.group);
    this.shown.set(key, shown);
    if (wantsChests(hit.type, notableLootOnly)) this.badgesFor(key, shown, notableLootOnly);
  }

  /** Asks for a structure's chests once per page visit; null without a generator slot. */
  private chestsOf(hit: StructureHit): Promise<StructureChest[]> | null {
    const slot = this.services.slotSet();
    const number = structureType(hit.type)?.structNumber ?? null;
    if (!slot || number === null) return null;
    const key = hitKey(hit);
    let p = this.chests.get(key);
    if (!p) {
      p = this.services.source.getStructureChests(slot, number, hit.x, hit.z);
      this.chests.set(key, p);
      p.catch(() => this.chests.delete(key));
    }
    return p;
  }

  private badgesFor(key: string, shown: Shown, notableLootOnly: boolean): void {
    const asked = this.chestsOf(shown.hit);
    if (!asked) return;
    const memory = this.memoryKey;
    asked.then(
      (chests) => {
        if (memory !== this.memoryKey || this.shown.get(key) !== shown) return;
        if (inNotableMode(shown.hit.type, notableLootOnly) && !passesNotableTest(shown.hit.type, chests)) {
          this.notableFailed.add(key);
          this.remove(key);
          return;
        }
        shown.badges = chestBadges(shown.hit.type, chests);
        if (shown.badges.length > 0) shown.marker.setIcon(iconOf(shown.info, shown.hit, shown.badges));
      },
      () => {
        // A failed chest request leaves the marker without badges.
      },
    );
  }

  /** Circles of the spawn radius from zoom 2 up; below it they are removed. */
  private drawCircles(): void {
    const on = this.map.getZoom() >= CIRCLE_MIN_ZOOM;
    for (const s of this.shown.values()) {
      const radius = s.info.spawnRadius;
      if (radius === null) continue;
      if (on && !s.circle) {
        s.circle = L.circle(latLngOfBlock(s.hit.x + 0.5, s.hit.z + 0.5), {
          radius: radius / 16,
          color: s.info.color,
          weight: 1,
          opacity: 0.35,
          fillOpacity: 0.05,
          interactive: false,
        }).addTo(this.group);
      } else if (!on && s.circle) {
        this.group.removeLayer(s.circle);
        s.circle = null;
      }
    }
  }

  private popup(shown: Shown): HTMLElement {
    const { hit, info } = shown;
    const title = el("div", { class: "qm-popup-title", text: info.label });
    const root = el("div", { class: "qm-popup qm-structure-info" }, [title]);
    if (hit.variantTag) {
      const variant = info.variants.find((v) => v.tag === hit.variantTag);
      const pill = el("span", { class: "qm-structure-pill", text: variant?.label ?? hit.variantTag });
      pill.style.background = markerColor(info, hit);
      root.append(pill);
    }
    root.append(el("div", { class: "qm-popup-coords", text: `X: ${hit.x}, Z: ${hit.z}` }));
    if (info.structNumber !== null) root.append(this.lootSection(shown, root));
    const box = el("input", { attrs: { type: "checkbox" } });
    box.addEventListener("change", () => {
      if (!box.checked) return;
      dismissStructure(this.services.storage, shown.seed, hit.type, hit.x, hit.z);
      shown.marker.closePopup();
      this.remove(hitKey(hit));
      this.services.store.dispatch({ type: "CLEAR_STRUCTURE_CACHE" });
    });
    root.append(el("label", { class: "qm-structure-useless" }, [box, " Mark as useless"]));
    return root;
  }

  /** Re-lays out an open pop-up whose content grew (its content stays the one built for this opening). */
  private relayout(shown: Shown, root: HTMLElement): void {
    const popup = shown.marker.getPopup();
    if (!popup || !popup.isOpen() || shown.popupRoot !== root || !root.isConnected) return;
    popup.update();
  }

  private lootSection(shown: Shown, root: HTMLElement): HTMLElement {
    const section = el("div", { class: "qm-structure-loot" }, [el("div", { class: "qm-popup-line muted", text: LOADING_LOOT_TEXT })]);
    const key = hitKey(shown.hit);
    let answer = this.loot.get(key);
    if (!answer) {
      const slot = this.services.slotSet();
      const chests = this.chestsOf(shown.hit);
      answer =
        slot && chests
          ? Promise.all([this.services.source.getStructureLoot(slot, shown.info.structNumber!, shown.hit.x, shown.hit.z), chests]).then(
              ([items, chestList]) => ({ items, chests: chestList }),
            )
          : Promise.reject(new Error("no generator for this seed yet"));
      this.loot.set(key, answer);
      answer.catch(() => this.loot.delete(key));
    }
    answer
      .then((a) => {
        const rows = chestRows(a.items, a.chests);
        if (rows.length === 0) {
          section.replaceChildren(el("div", { class: "qm-popup-line muted", text: NO_LOOT_TEXT }));
        } else {
          section.replaceChildren(
            ...rows.map((r) =>
              el("details", { class: "qm-loot-chest" }, [
                el("summary", {}, [el("span", { class: "qm-loot-title", text: r.title }), " ", el("span", { class: "qm-loot-count", text: r.countText })]),
                ...r.lines.map((line) => el("div", { class: "qm-loot-item", text: line })),
              ]),
            ),
          );
        }
        this.relayout(shown, root);
      })
      .catch((err) => {
        console.warn("Structure loot fetch/render failed:", err);
        section.replaceChildren();
        this.relayout(shown, root);
      });
    return section;
  }
}
