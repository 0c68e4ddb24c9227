// The page: one app instance per page that owns the store, the data source,
// the tile work (job queues and statistics), the request ids and the
// program's counters, and mounts the page in named steps: the frame, the
// program's events, the start-up world, the version tag and file drops, the
// start screen until a world or seed is open and then the map with its
// controls, the error banner, the day-time poll, the rendering indicator, the
// keyboard and the hooks that keep state across hiding the page.
//
// Everything runs on the page's single script thread.

import L from "leaflet";
import type { DataSource } from "./data/source";
import { isDialogUnavailable, RequestIds } from "./data/source";
import type { LevelInfo } from "./data/types";
import { button, el, isTyping } from "./lib/dom";
import { droppedLevelDat, droppedTextPaths, errorText, levelDatOfTypedPath, openWorldErrorText } from "./lib/paths";
import { latLngOfBlock } from "./lib/tiles";
import { isAtLeast118 } from "./lib/versions";
import { MapView } from "./map/map-view";
import { RouteTimes } from "./map/route-times";
import { structureScanText } from "./map/structures/scan";
import { TileWork } from "./map/tile-work";
import { localPlayer } from "./state/local-player";
import type { ShareLink } from "./state/share-link";
import { rememberOpenWorld, tabStore, worldToReopen, type KeyValueStore } from "./state/storage";
import { createStore, type Store } from "./state/store";
import type { PageState } from "./state/types";
import { mountContextMenu, type ContextMenu } from "./ui/context-menu";
import { mountDebugOverlay } from "./ui/debug-overlay";
import { mountHoverBar } from "./ui/hover-bar";
import { caveWindowActions, settingsBeyondExport, unavailableReason } from "./ui/layer-availability";
import { mountRail, type Rail } from "./ui/rail/rail";
import { mountRoutePanel } from "./ui/route-panel";
import { mountStartScreen, pathEntryForm, type StartScreen } from "./ui/start-screen";
import { mountToolbar, type Toolbar } from "./ui/toolbar";
import { mountYGauge } from "./ui/y-gauge";

export const DAY_TIME_POLL_MS = 20_000;
const DIMENSION_NAMES: Record<string, string> = { overworld: "The Overworld", nether: "The Nether", end: "The End" };
export const ERROR_BANNER_MS = 8_000;
/** Said when a browser drop carries a file but not where it lies. */
export const DROP_WITHOUT_PATH =
  "The browser does not tell the page where a dropped file lies: type or paste the path of the world folder or its level.dat instead.";
/** How often the rendering indicator looks at the queues. */
const INDICATOR_MS = 250;
/** Continuous activity longer than this marks the indicator slow. */
const SLOW_AFTER_MS = 7_000;
/**
 * A world whose level.dat cannot be read is read once more after this pause
 * before it counts as gone: the game replaces the file while it saves.
 */
export const WORLD_CHECK_RETRY_MS = 1_500;
/** The program's answer for a world whose folder was deleted: "The world folder PATH no longer exists". */
const FOLDER_GONE = /^The world folder (.*) no longer exists/;
/** Errors that say a world's files can no longer be reached (rather than that one of them is being written). */
const WORLD_GONE = /no longer exists|no such file|not a directory|holds no level\.dat|holds worlds, not a world|permission denied|access denied|not permitted/i;
/** Said while another world's watch has taken the place of the open world's. */
export const WATCH_TAKEN_TEXT =
  "This world is no longer watched: another page or program asked to watch another world, and the game's changes to this one are not shown.";
/** Said beside the program's words when part of a world could not be read. */
export const PART_UNREADABLE = "Part of this world could not be read; the rest of the map is shown.";

export interface App {
  store: Store;
  /** The map, once a world or seed is open. */
  map(): MapView | null;
  /** Settles once the program has answered the latest request to watch the world. */
  watched(): Promise<void>;
}

interface Frame {
  main: HTMLElement;
  /** The column of messages over the map: the error banner and the map's notices. */
  messages: HTMLElement;
  banner: HTMLElement;
  indicator: HTMLElement;
  tag: HTMLElement;
}

export class PageApp implements App {
  readonly store: Store;
  readonly work = new TileWork();
  readonly requestIds = new RequestIds();
  /** Every route's legs and travel time, for the route card and the Saved panel alike. */
  readonly routeTimes: RouteTimes;
  private mapView: MapView | null = null;
  private toolbar: Toolbar | null = null;
  private menu: ContextMenu | null = null;
  private frame: Frame | null = null;
  private startScreen: StartScreen | null = null;
  private lastWatch: Promise<void> = Promise.resolve();
  /** The rail of panels, once mounted. */
  rail: Rail | null = null;

  constructor(
    readonly source: DataSource,
    readonly storage: KeyValueStore,
    /** The tab's session storage: what a reload of the page keeps. */
    readonly tab: KeyValueStore = tabStore(),
  ) {
    this.store = createStore({ storage, now: Date.now });
    this.routeTimes = new RouteTimes(source, this.store);
  }

  map(): MapView | null {
    return this.mapView;
  }

  watched(): Promise<void> {
    return this.lastWatch;
  }

  private get dispatch() {
    return this.store.dispatch;
  }

  /**
   * Shows a share link's place once the map and the world exist: switches
   * the dimension, applies the link's filters, jumps without animation and
   * removes the query from the address.
   */
  openShareLinkWhenReady(link: ShareLink, replaceAddress: (url: string) => void): void {
    let done = false;
    const tryOpen = () => {
      const view = this.mapView;
      if (done || !view || !this.store.getState().world.seedData) return;
      done = true;
      unsubscribe();
      // After the map's own first fit to the spawn, which runs on the same state change.
      queueMicrotask(() => {
        this.dispatch({ type: "SET_DIMENSION", dimension: link.dimension });
        if (Object.keys(link.filters).length > 0) this.dispatch({ type: "APPLY_SHARE_LINK_FILTERS", filters: link.filters });
        view.map.setView(latLngOfBlock(link.x + 0.5, link.z + 0.5), link.zoom, { animate: false });
        replaceAddress(location.pathname);
      });
    };
    const unsubscribe = this.store.subscribe(tryOpen);
    tryOpen();
  }

  // ---- mount steps ----

  /** The map area, the error banner, the rendering indicator and the version tag. */
  mountFrame(root: HTMLElement): void {
    const main = el("main", { class: "map-area", attrs: { id: "map-area" } });
    const banner = el("div", { class: "error-banner", attrs: { id: "error-banner", role: "alert" } });
    banner.hidden = true;
    const indicator = el("div", { class: "render-indicator", attrs: { id: "render-indicator" } });
    indicator.hidden = true;
    const tag = el("span", { class: "version-tag", attrs: { id: "version-tag" } });
    tag.hidden = true;
    // Over the map the messages sit above the hover bar at the bottom, where they hide no control.
    const messages = el("div", { class: "map-messages" }, [banner]);
    main.append(messages);
    root.replaceChildren(main, indicator, tag);
    this.frame = { main, messages, banner, indicator, tag };
  }

  /** The start screen now; the map and its controls as soon as a seed exists. */
  mountStartScreenThenMap(): void {
    const startScreen = mountStartScreen(this.frame!.main, this.source, {
      openWorld: (path) => void this.openWorld(path),
      tryOpenWorld: (path) => this.tryOpenWorld(path),
      showError: (error) => this.dispatch({ type: "SET_ERROR", error }),
      enterSeed: (seed, version, worldType) => this.dispatch({ type: "SET_MANUAL_SEED", seed, version, worldType }),
    });
    this.startScreen = startScreen;
    this.store.subscribe((s) => {
      if (s.world.seedData && !this.mapView) {
        startScreen.element.remove();
        this.startScreen = null;
        this.mountMap();
      }
    });
  }

  private mountMap(): void {
    const { main } = this.frame!;
    const { source, store } = this;
    const mapBox = el("div", { class: "map", attrs: { id: "map" } });
    main.classList.add("with-map");
    main.append(mapBox);
    const view = new MapView(mapBox, { source, store, work: this.work, requestIds: this.requestIds, storage: this.storage, routeTimes: this.routeTimes });
    this.mapView = view;
    this.toolbar = mountToolbar(main, view, source, store);
    main.prepend(this.toolbar.element);
    this.keepBelowToolbar(main, this.toolbar.element);
    mountHoverBar(main, view, source, store);
    mountYGauge(main, view, store, source);
    mountDebugOverlay(main, view, { source, store, work: this.work });
    this.menu = mountContextMenu(view, source, store, this.requestIds);
    mountRoutePanel(main, view, store);
    view.map.invalidateSize();
  }

  /**
   * What floats over the map's top (the route card, the Y gauge) starts below
   * the toolbar, however many rows a narrow window wraps it onto: the map
   * area's --toolbar-height follows the toolbar's height.
   */
  private keepBelowToolbar(main: HTMLElement, toolbar: HTMLElement): void {
    const follow = () => main.style.setProperty("--toolbar-height", `${toolbar.offsetHeight}px`);
    follow();
    if (typeof ResizeObserver !== "undefined") new ResizeObserver(follow).observe(toolbar);
  }

  /** The rail of panels on the left of the map area. */
  mountRail(root: HTMLElement): void {
    this.rail = mountRail({
      store: this.store,
      source: this.source,
      storage: this.storage,
      map: () => this.mapView,
      routeTimes: this.routeTimes,
      openWorld: (path) => this.openWorld(path),
      tryOpenWorld: (path) => this.tryOpenWorld(path),
      showError: (error) => this.dispatch({ type: "SET_ERROR", error }),
      chunkTilesLoading: () => this.work.chunk.activeCount + this.work.chunk.pendingCount > 0,
    });
    root.classList.add("with-rail");
    root.prepend(this.rail.element);
  }

  /**
   * The error banner: the latest error with a close button, gone 8 seconds
   * after the last one. While the open world can no longer be read it stays,
   * with a button that opens the world again.
   */
  mountErrorBanner(): void {
    const { banner } = this.frame!;
    let timer = 0;
    const render = (s: PageState, prev: PageState | null) => {
      if (prev && s.world.error === prev.world.error && s.world.unavailable === prev.world.unavailable) return;
      clearTimeout(timer);
      if (s.world.error === null) {
        banner.hidden = true;
        banner.replaceChildren();
        return;
      }
      const parts: Node[] = [el("span", { class: "error-text", text: s.world.error })];
      const gone = s.world.unavailable !== null ? s.world.levelDatPath : null;
      if (gone) parts.push(button("Open again", () => void this.openWorld(gone), { class: "banner-reopen" }));
      parts.push(button("✕", () => this.dispatch({ type: "SET_ERROR", error: null }), { attrs: { "aria-label": "Close" } }));
      banner.replaceChildren(...parts);
      banner.hidden = false;
      if (!gone) timer = window.setTimeout(() => this.dispatch({ type: "SET_ERROR", error: null }), ERROR_BANNER_MS);
    };
    this.store.subscribe((s, prev) => render(s, prev));
  }

  /**
   * Notices over the map that block nothing: a dimension without explored
   * chunks, and the part of a world that could not be read (closable).
   */
  mountMapNotices(): void {
    const { messages } = this.frame!;
    const notice = el("div", { class: "map-notice", attrs: { id: "map-notice", role: "status" } });
    notice.hidden = true;
    messages.append(notice);
    let dismissed: string | null = null;
    let shown = "";
    this.store.subscribe((s) => {
      const w = s.world;
      const status = w.unavailable === null && w.regionStatus?.dimension === w.dimension ? w.regionStatus : null;
      let text: string | null = null;
      let closable = false;
      if (status?.unreadable) {
        text = `${status.unreadable}\n${PART_UNREADABLE}`;
        closable = true;
      } else if (status && status.count === 0 && s.view.showChunkData) {
        text = `${DIMENSION_NAMES[w.dimension] ?? w.dimension} of this world has no explored chunks yet.`;
      }
      const key = text === null ? "" : `${w.worldLoadCount}|${text}`;
      if (key !== "" && key === dismissed) text = null;
      if ((text === null ? "" : key) === shown) return;
      shown = text === null ? "" : key;
      notice.hidden = text === null;
      notice.classList.toggle("warning", closable);
      notice.replaceChildren();
      if (text === null) return;
      notice.append(el("span", { class: "map-notice-text", text }));
      if (closable) {
        notice.append(
          button("✕", () => {
            dismissed = key;
            shown = "";
            notice.hidden = true;
          }, { attrs: { "aria-label": "Close notice" } }),
        );
      }
    });
  }

  /**
   * While another world's watch has taken the place of the open world's, a
   * notice says so, with a button that watches the open world again (taking
   * the watch back).
   */
  mountWatchTakenNotice(): void {
    const { messages } = this.frame!;
    const notice = el("div", { class: "map-notice warning", attrs: { id: "watch-notice", role: "status" } }, [
      el("span", { class: "map-notice-text", text: WATCH_TAKEN_TEXT }),
      button("Watch again", () => {
        const w = this.store.getState().world;
        if (w.levelDatPath && w.isWatching) this.watch(w.levelDatPath);
      }, { class: "watch-again" }),
    ]);
    notice.hidden = true;
    messages.append(notice);
    this.store.subscribe((s) => {
      notice.hidden = !s.world.watchTaken;
    });
  }

  /** The watch is renewed on every dimension change. */
  renewWatchOnDimensionChange(): void {
    this.store.subscribe((s, prev, action) => {
      if (action.type === "SET_DIMENSION" && s.world.dimension !== prev.world.dimension && s.world.isWatching && s.world.levelDatPath) {
        this.watch(s.world.levelDatPath);
      }
    });
  }

  /**
   * A world that goes away while open: after an error (of a command, of the
   * watch, of the day-time poll) the page reads the world's level.dat; when
   * that fails twice, the world counts as unavailable: it is no longer watched
   * or shown, and the banner and the World panel offer to open it again.
   */
  followWorldHealth(): void {
    if (!this.source.capabilities().opensWorlds) return;
    this.store.subscribe((s, prev) => {
      const error = s.world.error;
      if (error === null || error === prev.world.error || !s.world.levelDatPath) return;
      // The program's own word that the folder is gone needs no second look.
      const gone = FOLDER_GONE.exec(error);
      const trim = (p: string) => p.replace(/[\\/]+$/, "");
      if (gone && s.world.worldDir !== null && trim(gone[1]) === trim(s.world.worldDir)) {
        if (s.world.unavailable !== error) this.dispatch({ type: "SET_WORLD_UNAVAILABLE", path: s.world.levelDatPath, error });
      } else {
        this.checkWorld(error);
      }
    });
  }

  private checking: string | null = null;

  /** Reads the open world's level.dat (twice, a pause apart, before giving up on it). `hint` is the error that raised the doubt. */
  checkWorld(hint: string | null): void {
    const w = this.store.getState().world;
    const path = w.levelDatPath;
    if (!path || w.unavailable !== null || this.checking === path) return;
    this.checking = path;
    const stillOpen = () => {
      const now = this.store.getState().world;
      return now.levelDatPath === path && now.unavailable === null;
    };
    const read = () => this.source.readLevelDat(path).then(() => null, (err) => errorText(err));
    void (async () => {
      try {
        if ((await read()) === null) return;
        await new Promise((r) => window.setTimeout(r, WORLD_CHECK_RETRY_MS));
        const error = await read();
        // A level.dat that reads but does not parse is being written by the game: the world is still there.
        if (error === null || !WORLD_GONE.test(error) || !stillOpen()) return;
        // The program's own words on a vanished folder say it best.
        const text = hint !== null && FOLDER_GONE.test(hint) ? hint : error;
        this.dispatch({ type: "SET_WORLD_UNAVAILABLE", path, error: text });
      } finally {
        if (this.checking === path) this.checking = null;
      }
    })();
  }

  /** Whether the program's watch events are of the world open here (and not of one open before it). */
  private watchIsOfOpenWorld(): boolean {
    const path = this.store.getState().world.levelDatPath;
    return path !== null && path === this.source.watchedLevelDat();
  }

  subscribeProgramEvents(): void {
    const { source, store } = this;
    source.on("seed:changed", (data) => {
      if (this.watchIsOfOpenWorld()) this.dispatch({ type: "SEED_UPDATED", data });
    });
    source.on("seed:error", (text) => {
      if (this.watchIsOfOpenWorld()) this.dispatch({ type: "SET_ERROR", error: text });
    });
    source.on("region:changed", (change) => {
      if (!this.watchIsOfOpenWorld()) return;
      this.dispatch({ type: "REGION_CHANGED", dimension: change.dimension, regions: change.regions });
      const w = store.getState().world;
      if (w.worldDir) source.invalidateMarkerCache(w.worldDir, change.dimension, change.regions).catch(() => {});
    });
    // The program keeps one watch for all its pages: another page (or program) that watches
    // another world takes it from this one, which then hears nothing of its world's changes.
    source.on("watch:changed", (change) => {
      if (this.watchIsOfOpenWorld()) this.dispatch({ type: "SET_WATCH_TAKEN", taken: !change.ours });
    });
  }

  /**
   * The world named on the command line, if any, is loaded and watched; one
   * that cannot be read shows its error. Without one, a reload of the page
   * opens the world the tab had open again (silently dropped when it can no
   * longer be read).
   */
  loadStartupWorld(): void {
    this.source.getAutoLoadData().then(
      (auto) => {
        if (auto) this.showWorld(auto.path, auto.data);
        else this.reopenAfterReload();
      },
      (err) => this.dispatch({ type: "SET_ERROR", error: errorText(err) }),
    );
  }

  private reopenAfterReload(): void {
    if (!this.source.capabilities().opensWorlds) return;
    const path = worldToReopen(this.tab);
    if (!path) return;
    this.source.readLevelDat(path).then(
      (data) => {
        if (!this.store.getState().world.seedData) this.showWorld(path, data);
      },
      () => rememberOpenWorld(this.tab, null),
    );
  }

  /** The tab remembers the open world, so that a reload opens it again. */
  rememberWorldForReload(): void {
    if (!this.source.capabilities().opensWorlds) return;
    this.store.subscribe((s, prev) => {
      if (s.world.seedData && (s.world.levelDatPath !== prev.world.levelDatPath || !prev.world.seedData)) rememberOpenWorld(this.tab, s.world.levelDatPath);
    });
  }

  showVersionTag(): void {
    const { tag } = this.frame!;
    this.source.appVersion().then(
      (version) => {
        tag.textContent = `v${version}`;
        tag.hidden = false;
      },
      (err) => console.warn("Could not read the program's version:", err),
    );
  }

  /**
   * A level.dat dropped on the window opens that world. In a browser a drop
   * carries a path only as text (a file manager's file URL); a drop without
   * one asks for the path instead of letting the browser leave the page.
   */
  openDroppedFiles(): void {
    this.source.onFileDrop((paths) => {
      const path = droppedLevelDat(paths);
      if (path) void this.openWorld(path);
    });
    if (this.source.windowDrops) return;
    document.addEventListener("dragover", (ev) => ev.preventDefault());
    document.addEventListener("drop", (ev) => {
      ev.preventDefault();
      const dt = ev.dataTransfer;
      if (!dt) return;
      const paths = droppedTextPaths(dt.getData("text/uri-list"), dt.getData("text/plain"));
      const levelDat = paths.length > 0 ? levelDatOfTypedPath(paths[0]) : null;
      if (levelDat) void this.openWorld(levelDat);
      else if (dt.files.length > 0 || dt.types.includes("Files")) this.askForPath(DROP_WITHOUT_PATH);
    });
  }

  /** The world's day time, read again every 20 seconds while watched. */
  pollDayTime(): void {
    const { source, store } = this;
    window.setInterval(() => {
      const w = store.getState().world;
      if (!w.isWatching || !w.levelDatPath) return;
      source.readLevelDat(w.levelDatPath).then(
        (data) => {
          if (data.dayTime !== null && store.getState().world.levelDatPath === w.levelDatPath) this.dispatch({ type: "SYNC_DAY_TIME", dayTime: data.dayTime });
        },
        // A world that can no longer be read is found out here even when nothing else asks it.
        (err) => this.checkWorld(errorText(err)),
      );
    }, DAY_TIME_POLL_MS);
  }

  /** The small bar that lists busy tile queues, decodes and a running structure scan. */
  mountRenderIndicator(): void {
    const { indicator } = this.frame!;
    const work = this.work;
    const busy = (...queues: { activeCount: number; pendingCount: number }[]) => queues.reduce((n, q) => n + q.activeCount + q.pendingCount, 0);
    let busySince = 0;
    window.setInterval(() => {
      const parts: string[] = [];
      const biome = busy(work.biomeSurface, work.biomeUnderground);
      const chunk = busy(work.chunk);
      if (biome) parts.push(`${biome} biome`);
      if (chunk) parts.push(`${chunk} chunk`);
      if (work.stats.decodesInFlight) parts.push(`${work.stats.decodesInFlight} decode`);
      const layers: [number, string][] = [
        [busy(work.oreVein, work.oreVeinStatic), "ore veins"],
        [busy(work.oreFeature), "ore deposits"],
        [busy(work.carver, work.carverStatic), "caves and ravines"],
        [busy(work.localDifficulty, work.localDifficultyStatic), "local difficulty"],
      ];
      for (const [n, name] of layers) if (n) parts.push(`${n} ${name}`);
      // A structure scan of a wide view runs long: the share of its pieces answered.
      const scan = this.mapView?.structures.progress;
      if (scan) parts.push(structureScanText(scan));
      if (parts.length === 0 || this.store.getState().view.debugOverlayOpen) {
        busySince = 0;
        indicator.hidden = true;
        return;
      }
      busySince ||= Date.now();
      const slow = Date.now() - busySince > SLOW_AFTER_MS;
      indicator.classList.toggle("slow", slow);
      indicator.replaceChildren(el("span", { class: "dot" }), (slow ? "Still rendering… " : "") + parts.join(" · "));
      indicator.hidden = false;
    }, INDICATOR_MS);
  }

  /**
   * In an exported site, a setting whose layer the export lacks for the
   * current dimension is switched off, one action at a time (each change runs
   * this again), whatever switched it on: stored settings, a share link or a
   * change of dimension. In cave mode the window stays on one of the
   * exported presets.
   */
  keepToExport(): void {
    if (this.source.capabilities().generates) return;
    this.store.subscribe((s, prev) => {
      const [first] = settingsBeyondExport(this.source, s);
      if (first) this.dispatch(first);
      else for (const a of caveWindowActions(this.source, s, prev)) this.dispatch(a);
    });
  }

  /**
   * Entering the Nether of a world without a player turns cave mode on as it
   * does with one (the Nether's surface is its roof), on a window frozen at
   * Y 0; an exported site keeps to the layers it holds.
   */
  caveInNetherWithoutPlayer(): void {
    if (!this.source.capabilities().generates) return;
    this.store.subscribe((s, prev, action) => {
      const w = s.world;
      if (action.type !== "SET_DIMENSION" || w.dimension !== "nether" || prev.world.dimension === "nether") return;
      if (!s.view.caveMode && w.levelDatPath && localPlayer(w.seedData)?.y == null) this.dispatch({ type: "TOGGLE_CAVE_MODE" });
    });
  }

  bindKeyboard(): void {
    document.addEventListener("keydown", (ev) => this.onKey(ev));
  }

  /** Job queues pause while the page is hidden; state is stored when it is hidden or left. */
  followPageVisibility(): void {
    document.addEventListener("visibilitychange", () => {
      this.work.setPaused(document.hidden);
      if (document.hidden) this.store.flush();
    });
    window.addEventListener("pagehide", () => this.store.flush());
  }

  // ---- loading worlds ----

  private showWorld(path: string, data: LevelInfo): void {
    this.dispatch({ type: "SET_SEED", path, data });
    this.watch(path);
  }

  /** Asks the program to watch a world; a failure is ignored. */
  private watch(levelDatPath: string): void {
    this.lastWatch = this.source.watchWorld(levelDatPath).catch(() => {});
  }

  /** Opens a world; any failure shows the reader's error text in the banner. */
  private async openWorld(path: string): Promise<void> {
    const error = await this.tryOpenWorld(path);
    if (error !== null) this.dispatch({ type: "SET_ERROR", error: openWorldErrorText(path, error) });
  }

  /** Opens a world: null once it shows, else the reader's error text, shown by the caller. */
  private async tryOpenWorld(path: string): Promise<string | null> {
    try {
      this.showWorld(path, await this.source.readLevelDat(path));
      return null;
    } catch (err) {
      return errorText(err);
    }
  }

  private async openLevelDatDialog(): Promise<void> {
    if (this.startScreen) return this.startScreen.openFromDialog(() => this.source.selectLevelDat());
    try {
      const answer = await this.source.selectLevelDat();
      if (isDialogUnavailable(answer)) this.askForPath(answer.unavailable);
      else if (answer) await this.openWorld(answer);
    } catch (err) {
      this.dispatch({ type: "SET_ERROR", error: errorText(err) });
    }
  }

  /** Offers a field for a path: on the start screen while it shows, else in a box over the map. */
  private askForPath(reason: string): void {
    if (this.startScreen) {
      this.startScreen.askForPath(reason);
      return;
    }
    const { main } = this.frame!;
    main.querySelector(".path-prompt")?.remove();
    const box = el("div", { class: "path-prompt", attrs: { role: "dialog", "aria-label": "Open a world" } });
    const close = () => box.remove();
    box.append(
      pathEntryForm(
        reason,
        async (levelDat) => {
          const error = await this.tryOpenWorld(levelDat);
          if (error === null) close();
          return error;
        },
        [el("div", { class: "start-buttons" }, [button("Cancel", close)])],
      ),
    );
    main.append(box);
    box.querySelector("input")?.focus();
  }

  // ---- keyboard ----

  /** Closes the map's open pop-up; whether one was open. */
  private closeOpenPopup(map: L.Map): boolean {
    let closed = false;
    map.eachLayer((layer) => {
      if (layer instanceof L.Popup && layer.isOpen()) {
        map.closePopup(layer);
        closed = true;
      }
    });
    return closed;
  }

  private onKey(ev: KeyboardEvent): void {
    const dispatch = this.dispatch;
    if ((ev.ctrlKey || ev.metaKey) && ev.key.toLowerCase() === "o") {
      ev.preventDefault();
      void this.openLevelDatDialog();
      return;
    }
    if (ev.key === "Escape") {
      this.menu?.close();
      this.toolbar?.closeFlyouts();
      // An open pop-up closes, wherever the focus is, unless a dialog is open: Escape is the dialog's.
      const map = this.mapView?.map;
      if (map && !document.querySelector('[aria-modal="true"]') && this.closeOpenPopup(map)) return;
      const v = this.store.getState().view;
      if (v.rulerActive) dispatch(v.rulerWaypoints.length > 0 && v.rulerPlacementMode ? { type: "RULER_UNDO" } : { type: "RULER_TOGGLE" });
      return;
    }
    if (ev.key === "F3") {
      ev.preventDefault();
      dispatch({ type: "TOGGLE_DEBUG_OVERLAY" });
      return;
    }
    if (ev.ctrlKey || ev.metaKey || ev.altKey || isTyping(ev.target)) return;
    const w = this.store.getState().world;
    if (!w.seedData) return;
    switch (ev.key.toLowerCase()) {
      case "b":
        if (unavailableReason(this.source, this.store.getState(), "biomes") === null) dispatch({ type: "TOGGLE_BIOMES" });
        break;
      case "h":
        if (unavailableReason(this.source, this.store.getState(), "hideWater") === null) dispatch({ type: "TOGGLE_HIDE_WATER" });
        break;
      case "s":
        if (w.dimension === "overworld" && unavailableReason(this.source, this.store.getState(), "slime") === null) dispatch({ type: "TOGGLE_SLIME_CHUNKS" });
        break;
      case "g":
        ev.preventDefault();
        this.toolbar?.focusJump();
        break;
      case "p":
        this.mapView?.flyToPlayer();
        break;
      case "c":
        if (unavailableReason(this.source, this.store.getState(), "cave") === null) dispatch({ type: "TOGGLE_CAVE_MODE" });
        break;
      case "d":
        if (w.levelDatPath) dispatch({ type: "TOGGLE_CHUNK_DATA" });
        break;
      case "v":
        if (w.dimension === "overworld" && isAtLeast118(w.selectedVersion) && unavailableReason(this.source, this.store.getState(), "oreVeins") === null) {
          dispatch({ type: "TOGGLE_ORE_VEINS" });
        }
        break;
      case "r":
        dispatch({ type: "RULER_TOGGLE" });
        break;
      default:
        return;
    }
  }
}

/** Builds the page's app in `root` and runs its start-up steps in order. */
export function startApp(root: HTMLElement, source: DataSource, storage: KeyValueStore): PageApp {
  const app = new PageApp(source, storage);
  app.rememberWorldForReload();
  app.mountFrame(root);
  app.subscribeProgramEvents();
  app.loadStartupWorld();
  app.showVersionTag();
  app.openDroppedFiles();
  app.mountStartScreenThenMap();
  app.mountErrorBanner();
  app.mountMapNotices();
  app.mountWatchTakenNotice();
  app.followWorldHealth();
  app.renewWatchOnDimensionChange();
  app.keepToExport();
  app.caveInNetherWithoutPlayer();
  app.pollDayTime();
  app.mountRenderIndicator();
  app.bindKeyboard();
  app.followPageVisibility();
  app.mountRail(root);
  return app;
}
