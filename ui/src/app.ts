// The page: start-up, the start screen until a world or seed is open, then
// the map with its toolbar, hover bar and context menu; events from the
// program; the error banner and the keyboard shortcuts.

import type { DataSource } from "./data/source";
import type { LevelInfo } from "./data/types";
import { button, el, isTyping } from "./lib/dom";
import { decodesInFlight } from "./map/grid-layer";
import { MapView, queues } from "./map/map-view";
import type { KeyValueStore } from "./state/storage";
import { createStore, type Store } from "./state/store";
import type { PageState } from "./state/types";
import { mountContextMenu, type ContextMenu } from "./ui/context-menu";
import { mountHoverBar } from "./ui/hover-bar";
import { mountStartScreen } from "./ui/start-screen";
import { mountToolbar, type Toolbar } from "./ui/toolbar";
import { mountYGauge } from "./ui/y-gauge";
import { mcaMetrics, mountDebugOverlay } from "./ui/debug-overlay";
import { isAtLeast118 } from "./lib/versions";
import { droppedLevelDat, errorText } from "./lib/paths";

export const DAY_TIME_POLL_MS = 20_000;
export const ERROR_BANNER_MS = 8_000;

export interface App {
  store: Store;
  /** The map, once a world or seed is open. */
  map(): MapView | null;
}

export function startApp(root: HTMLElement, source: DataSource, storage: KeyValueStore): App {
  const store = createStore({ storage, now: Date.now });
  const dispatch = store.dispatch;

  const main = el("main", { class: "map-area", attrs: { id: "map-area" } });
  const banner = el("div", { class: "error-banner", attrs: { id: "error-banner", role: "alert" } });
  banner.hidden = true;
  const indicator = el("div", { class: "render-indicator", attrs: { id: "render-indicator" } });
  indicator.hidden = true;
  const tag = el("span", { class: "version-tag", attrs: { id: "version-tag" } });
  tag.hidden = true;
  root.replaceChildren(main, banner, indicator, tag);

  // ---- loading worlds ----
  function showWorld(path: string, data: LevelInfo): void {
    dispatch({ type: "SET_SEED", path, data });
    source.watchWorld(path).catch(() => {});
  }
  async function openWorld(path: string, opts: { silent: boolean }): Promise<void> {
    try {
      showWorld(path, await source.readLevelDat(path));
    } catch (err) {
      if (!opts.silent) dispatch({ type: "SET_ERROR", error: errorText(err) });
    }
  }
  async function openLevelDatDialog(): Promise<void> {
    try {
      const path = await source.selectLevelDat();
      if (path) await openWorld(path, { silent: false });
    } catch (err) {
      dispatch({ type: "SET_ERROR", error: errorText(err) });
    }
  }

  // ---- start screen, then the map ----
  const startScreen = mountStartScreen(main, source, {
    openWorld: (path, opts) => void openWorld(path, opts),
    openLevelDatDialog: () => void openLevelDatDialog(),
    enterSeed: (seed, version, worldType) => dispatch({ type: "SET_MANUAL_SEED", seed, version, worldType }),
  });
  let mapView: MapView | null = null;
  let toolbar: Toolbar | null = null;
  let menu: ContextMenu | null = null;

  function showMap(): void {
    startScreen.remove();
    toolbar = null;
    const mapBox = el("div", { class: "map", attrs: { id: "map" } });
    main.classList.add("with-map");
    main.append(mapBox);
    mapView = new MapView(mapBox, source, store);
    toolbar = mountToolbar(main, mapView, source, store);
    main.prepend(toolbar.element);
    mountHoverBar(main, mapView, source, store);
    mountYGauge(main, mapView, store);
    mountDebugOverlay(main, mapView, source, store);
    menu = mountContextMenu(mapView, source, store);
    mapView.map.invalidateSize();
  }

  // ---- error banner ----
  let bannerTimer = 0;
  function renderBanner(s: PageState, prev: PageState | null): void {
    if (prev && s.world.error === prev.world.error) return;
    clearTimeout(bannerTimer);
    if (s.world.error === null) {
      banner.hidden = true;
      banner.replaceChildren();
      return;
    }
    banner.replaceChildren(el("span", { class: "error-text", text: s.world.error }), button("✕", () => dispatch({ type: "SET_ERROR", error: null }), { attrs: { "aria-label": "Close" } }));
    banner.hidden = false;
    bannerTimer = window.setTimeout(() => dispatch({ type: "SET_ERROR", error: null }), ERROR_BANNER_MS);
  }

  store.subscribe((s, prev, action) => {
    if (s.world.seedData && !mapView) showMap();
    renderBanner(s, prev);
    if (action.type === "SET_DIMENSION" && s.world.dimension !== prev.world.dimension && s.world.isWatching && s.world.levelDatPath) {
      source.watchWorld(s.world.levelDatPath).catch(() => {});
    }
  });

  // ---- events from the program ----
  source.on("seed:changed", (data) => dispatch({ type: "SEED_UPDATED", data }));
  source.on("seed:error", (text) => dispatch({ type: "SET_ERROR", error: text }));
  source.on("region:changed", (change) => {
    dispatch({ type: "REGION_CHANGED", dimension: change.dimension, regions: change.regions });
    const w = store.getState().world;
    if (w.worldDir) source.invalidateMarkerCache(w.worldDir, change.dimension, change.regions).catch(() => {});
  });
  source.on("metrics:mca", (m) => {
    mcaMetrics.colorCacheHits = Number(m?.colorCacheHits) || 0;
    mcaMetrics.colorCacheMisses = Number(m?.colorCacheMisses) || 0;
    mcaMetrics.pngCacheHits = Number(m?.pngCacheHits) || 0;
  });

  source.getAutoLoadData().then(
    (auto) => {
      if (auto) showWorld(auto.path, auto.data);
    },
    (err) => console.warn("Reading the start-up world failed:", err),
  );
  source.appVersion().then(
    (version) => {
      tag.textContent = `v${version}`;
      tag.hidden = false;
    },
    (err) => console.warn("Could not read the program's version:", err),
  );
  source.onFileDrop((paths) => {
    const path = droppedLevelDat(paths);
    if (path) void openWorld(path, { silent: true });
  });

  // The world's day time, read again every 20 seconds while watched.
  window.setInterval(() => {
    const w = store.getState().world;
    if (!w.isWatching || !w.levelDatPath) return;
    source.readLevelDat(w.levelDatPath).then(
      (data) => {
        if (data.dayTime !== null && store.getState().world.levelDatPath === w.levelDatPath) dispatch({ type: "SYNC_DAY_TIME", dayTime: data.dayTime });
      },
      () => {},
    );
  }, DAY_TIME_POLL_MS);

  // ---- rendering indicator ----
  let busySince = 0;
  window.setInterval(() => {
    const s = store.getState();
    const parts: string[] = [];
    const biome = queues.biomeSurface.activeCount + queues.biomeSurface.pendingCount + queues.biomeUnderground.activeCount + queues.biomeUnderground.pendingCount;
    const chunk = queues.chunk.activeCount + queues.chunk.pendingCount;
    const ld = queues.localDifficulty.activeCount + queues.localDifficulty.pendingCount;
    if (biome) parts.push(`${biome} biome`);
    if (chunk) parts.push(`${chunk} chunk`);
    if (decodesInFlight) parts.push(`${decodesInFlight} decode`);
    if (ld) parts.push(`${ld} local difficulty`);
    if (parts.length === 0 || s.view.debugOverlayOpen) {
      busySince = 0;
      indicator.hidden = true;
      return;
    }
    busySince ||= Date.now();
    const slow = Date.now() - busySince > 7000;
    indicator.classList.toggle("slow", slow);
    indicator.replaceChildren(el("span", { class: "dot" }), (slow ? "Still rendering… " : "") + parts.join(" · "));
    indicator.hidden = false;
  }, 250);

  // ---- keyboard ----
  document.addEventListener("keydown", (ev) => {
    if ((ev.ctrlKey || ev.metaKey) && ev.key.toLowerCase() === "o") {
      ev.preventDefault();
      void openLevelDatDialog();
      return;
    }
    if (ev.key === "Escape") {
      menu?.close();
      toolbar?.closeFlyouts();
      const v = store.getState().view;
      if (v.rulerActive) dispatch(v.rulerWaypoints.length > 0 && v.rulerPlacementMode ? { type: "RULER_UNDO" } : { type: "RULER_TOGGLE" });
      return;
    }
    if (ev.key === "F3") {
      ev.preventDefault();
      dispatch({ type: "TOGGLE_DEBUG_OVERLAY" });
      return;
    }
    if (ev.ctrlKey || ev.metaKey || ev.altKey || isTyping(ev.target)) return;
    const s = store.getState();
    if (!s.world.seedData) return;
    const w = s.world;
    switch (ev.key.toLowerCase()) {
      case "b":
        dispatch({ type: "TOGGLE_BIOMES" });
        break;
      case "h":
        dispatch({ type: "TOGGLE_HIDE_WATER" });
        break;
      case "s":
        if (w.dimension === "overworld") dispatch({ type: "TOGGLE_SLIME_CHUNKS" });
        break;
      case "g":
        ev.preventDefault();
        toolbar?.focusJump();
        break;
      case "p":
        mapView?.flyToPlayer();
        break;
      case "c":
        if (w.seedData?.playerY != null) dispatch({ type: "TOGGLE_CAVE_MODE" });
        break;
      case "d":
        if (w.levelDatPath) dispatch({ type: "TOGGLE_CHUNK_DATA" });
        break;
      case "v":
        if (w.dimension === "overworld" && isAtLeast118(w.selectedVersion)) dispatch({ type: "TOGGLE_ORE_VEINS" });
        break;
      case "r":
        dispatch({ type: "RULER_TOGGLE" });
        break;
      default:
        return;
    }
  });

  document.addEventListener("visibilitychange", () => {
    if (document.hidden) store.flush();
  });
  window.addEventListener("pagehide", () => store.flush());

  return { store, map: () => mapView };
}
