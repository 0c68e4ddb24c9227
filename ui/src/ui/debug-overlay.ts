// The debug overlay (F3): tile statistics, the job queues, cache sizes and
// buttons that reset statistics and empty caches.

import type { DataSource } from "../data/source";
import { button, el } from "../lib/dom";
import { toSeed } from "../lib/seed";
import type { MapView } from "../map/map-view";
import type { LayerStats, TileWork } from "../map/tile-work";
import type { Store } from "../state/store";

const REFRESH_MS = 2000;

export interface DebugOverlayDeps {
  source: DataSource;
  store: Store;
  work: TileWork;
}

const ms = (v: number) => v.toFixed(1);

/** "average / peak ms" over `count` timings, "–" before the first. */
const avgPeak = (totalMs: number, peakMs: number, count: number) => (count ? `${ms(totalMs / count)} / ${ms(peakMs)} ms` : "–");

type MarkerStats = ReturnType<MapView["markers"]["stats"]>;

/** The chunk tiles' request and decode times, each averaged over its own count. */
export function chunkTimingRows(st: LayerStats): [string, string][] {
  return [
    ["Invoke avg / peak", avgPeak(st.invokeMs, st.invokePeakMs, st.invokes)],
    ["Decode avg / peak", avgPeak(st.decodeMs, st.decodePeakMs, st.decodes)],
  ];
}

/** The "Markers" rows: visible / fetched and load times per kind, or why nothing is loaded. */
export function markerRows(stats: MarkerStats, zoom: number, minZoom: number): [string, string][] {
  if (zoom < minZoom) return [["Markers", `Zoom ≥ ${minZoom >= 0 ? "+" : ""}${minZoom} to load`]];
  if (!stats || stats.blocks.loads + stats.entities.loads === 0) return [["Markers", "None loaded"]];
  const rows = (name: string, st: NonNullable<MarkerStats>["blocks"]): [string, string][] => [
    [`${name} visible / fetched`, `${st.visible} / ${st.fetched}`],
    [`${name} load avg / peak`, avgPeak(st.totalMs, st.peakMs, st.loads)],
  ];
  return [...rows("Block entities", stats.blocks), ...rows("Entities", stats.entities)];
}

/** The "Structures" rows: markers shown of the last scan's candidates, and scan times. */
export function structureRows(st: { visible: number; candidates: number; scans: number; totalMs: number; peakMs: number }): [string, string][] {
  return [
    ["Visible / candidates", `${st.visible} / ${st.candidates}`],
    ["Scan avg / peak", avgPeak(st.totalMs, st.peakMs, st.scans)],
  ];
}

/** The marks of a queue line, drawn by the overlay's style sheet (the page's fonts lack the pictographs). */
const QUEUE_MARKS = { active: "active", pending: "pending", cancelled: "cancelled", paused: "paused" } as const;

/** One queue's line: active ▶, pending ⏳, completed / started, cancelled ✕, and ⏸ when paused. */
export function queueLine(n: { active: number; pending: number; completed: number; started: number; cancelled: number; paused: boolean }): HTMLElement {
  const mark = (kind: keyof typeof QUEUE_MARKS) => el("i", { class: `queue-mark ${kind}`, title: QUEUE_MARKS[kind], attrs: { "aria-label": QUEUE_MARKS[kind] } });
  return el("span", { class: "queue-line" }, [
    mark("active"),
    ` ${n.active} `,
    mark("pending"),
    ` ${n.pending} ${n.completed} / ${n.started} `,
    mark("cancelled"),
    ` ${n.cancelled}`,
    ...(n.paused ? [" ", mark("paused")] : []),
  ]);
}

export function mountDebugOverlay(parent: HTMLElement, view: MapView, deps: DebugOverlayDeps): HTMLElement {
  const { source, store, work } = deps;
  const box = el("div", { class: "debug-overlay", attrs: { id: "debug-overlay" } });
  box.hidden = true;
  const body = el("div", { class: "debug-body" });
  const dispatch = store.dispatch;

  const seedOf = () => toSeed(store.getState().world.seedData?.seed);
  const worldDir = () => store.getState().world.worldDir;
  const actions = {
    stats: () => work.stats.reset(),
    biome: () => {
      view.biomes.cache.clear();
      view.biomes.undergroundCache.clear();
      const seed = seedOf();
      if (seed !== null) void source.clearBiomeTileCache(seed).catch(() => {});
      dispatch({ type: "CLEAR_TILE_CACHE" });
    },
    chunk: () => {
      view.surface.cache.clear();
      const dir = worldDir();
      if (dir) void source.deleteTileCache(dir).catch(() => {});
      dispatch({ type: "CLEAR_TILE_CACHE" });
    },
    structs: () => {
      const seed = seedOf();
      if (seed !== null) void source.clearStructureCache(seed).catch(() => {});
      dispatch({ type: "CLEAR_STRUCTURE_CACHE" });
    },
    overlays: () => {
      view.oreVeins.cache.clear();
      view.oreFeatures.cache.clear();
      view.carvers.cache.clear();
      dispatch({ type: "CLEAR_OVERLAY_CACHE" });
    },
    reload: () => {
      view.surface.cache.clear();
      const dir = worldDir();
      if (dir) void source.invalidateTileCache(dir).catch(() => {});
      dispatch({ type: "CLEAR_TILE_CACHE" });
    },
  };
  const act = (label: string, run: () => void) => {
    const b = button(label, () => {
      run();
      b.textContent = "✓";
      window.setTimeout(() => (b.textContent = label), 1500);
    });
    return b;
  };
  const buttons = el("div", { class: "debug-buttons" }, [
    act("Reset stats", actions.stats),
    act("Clear biome", actions.biome),
    act("Clear chunk", actions.chunk),
    act("Clear structs", actions.structs),
    act("Clear overlays", actions.overlays),
    act("Reload world", actions.reload),
    act("Clear all", () => {
      actions.stats();
      actions.biome();
      actions.chunk();
      actions.structs();
      actions.overlays();
    }),
  ]);
  box.append(body, buttons);
  parent.append(box);

  const section = (title: string, rows: [string, string | Node][]) =>
    el("section", {}, [
      el("h3", { text: title }),
      ...rows.map(([k, v]) => el("div", { class: "debug-row" }, [el("span", { text: k }), typeof v === "string" ? el("span", { text: v }) : v])),
    ]);

  function refresh(): void {
    const s = store.getState();
    if (box.hidden) return;
    const biome = work.stats.of("biomes");
    const chunk = work.stats.of("chunk");
    const chunkTotal = chunk.rendered + chunk.cached;
    const chunkState = !s.world.levelDatPath
      ? "No world open"
      : s.view.zoom < s.view.chunkDataMinZoom
        ? "Zoom in to load"
        : chunkTotal === 0
          ? "Loading…"
          : `${chunk.rendered} / ${chunk.cached} (${Math.round((100 * chunk.cached) / chunkTotal)}% cached)`;
    const overlays = ["ore veins", "ore deposits", "caves and ravines", "local difficulty"].map((name) => {
      const st = work.stats.of(name);
      return section(name[0].toUpperCase() + name.slice(1), [
        ["Rendered", String(st.rendered)],
        ["Avg / peak", avgPeak(st.invokeMs, st.invokePeakMs, st.invokes)],
      ]);
    });
    body.replaceChildren(
      section("Biome tiles", [
        ["Rendered", String(biome.rendered)],
        ["Avg / peak", avgPeak(biome.invokeMs, biome.invokePeakMs, biome.invokes)],
        ["JS cache", `${view.biomes.cache.size} / 1600`],
      ]),
      section("Chunk tiles", [
        ["Rendered / cached", chunkState],
        ...chunkTimingRows(chunk),
      ]),
      section("Markers", markerRows(view.markers.stats(), s.view.zoom, s.view.markerMinZoom)),
      section("Structures", structureRows(view.structures.statistics)),
      ...overlays,
      section(
        "Queues",
        work.all().map((q) => {
          const n = q.snapshot();
          return [n.name, queueLine(n)];
        }),
      ),
      section("Memory", [
        ["Surface tiles", String(view.surface.cache.size)],
        ["Biome tiles", String(view.biomes.cache.size + view.biomes.undergroundCache.size)],
        [
          "Overlay tiles",
          String(view.oreVeins.cache.size + view.oreFeatures.cache.size + view.carvers.cache.size + view.staticOverlays.reduce((n, l) => n + l.cache.size, 0)),
        ],
      ]),
    );
  }

  store.subscribe((s, prev) => {
    if (s.view.debugOverlayOpen === prev.view.debugOverlayOpen) return;
    box.hidden = !s.view.debugOverlayOpen;
    refresh();
  });
  box.hidden = !store.getState().view.debugOverlayOpen;
  window.setInterval(refresh, REFRESH_MS);
  refresh();
  return box;
}
