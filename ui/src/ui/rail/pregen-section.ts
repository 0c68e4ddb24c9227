// The World panel's "Pre-generate tiles" section: the radius and the two kinds
// of tiles, the estimate, and a run that renders the biome tiles around the
// spawn and then the chunk tiles of every region, four at a time, with its
// progress, cancelling and retry. The settings and the time of the last
// completed run are kept per world folder; a seed alone keeps them only while
// the page lives. A run still going when the section ends is cancelled.

import type { WorldRef } from "../../data/source";
import { button, el } from "../../lib/dom";
import { toSeed } from "../../lib/seed";
import { mcVersionOf, worldFlagsOf } from "../../lib/versions";
import { worldOf } from "../../state/selectors";
import { defaultWorldSettings, loadWorldSettings, saveWorldSettings, type WorldSettings } from "../../state/storage";
import type { PageState } from "../../state/types";
import type { RailContext } from "./context";
import type { WorldSection } from "./export-tiff";
import {
  PREGEN_PARALLEL,
  RADIUS_MAX,
  RADIUS_MIN,
  biomeJobs,
  chunkJobs,
  pregenEstimate,
  pregenLabel,
  pregenRadius,
  runLimited,
  type PregenPhase,
  type TileJob,
} from "./pregen-plan";
import { checkbox, collapsible } from "./world-dom";

type RunState =
  | { kind: "idle" }
  | { kind: "running"; phase: PregenPhase; done: number; total: number }
  | { kind: "done"; done: number }
  | { kind: "cancelled"; done: number; total: number };

/** The stored settings of a world, each member checked. */
export function settingsOf(ctx: Pick<RailContext, "storage">, worldDir: string | null): WorldSettings {
  const def = defaultWorldSettings();
  if (!worldDir) return def;
  const s = loadWorldSettings(ctx.storage, worldDir);
  const p = s.pregen as Partial<WorldSettings["pregen"]>;
  return {
    ...s,
    pregen: {
      radiusBlocks: pregenRadius(typeof p.radiusBlocks === "number" ? p.radiusBlocks : ""),
      includeChunks: typeof p.includeChunks === "boolean" ? p.includeChunks : def.pregen.includeChunks,
      includeBiomes: typeof p.includeBiomes === "boolean" ? p.includeBiomes : def.pregen.includeBiomes,
    },
  };
}

const dateText = (ms: number) => new Date(ms).toLocaleString();

export function mountPregen(ctx: RailContext, now: () => number = Date.now): WorldSection {
  const section = collapsible("Pre-generate tiles", "pregen");
  const radius = el("input", { class: "pregen-radius", attrs: { type: "number", min: String(RADIUS_MIN), max: String(RADIUS_MAX), step: "1000", "aria-label": "Biome radius" } });
  const chunks = checkbox("Chunk tiles (all loaded regions, zoom 3–4)", true, (v) => change({ includeChunks: v }));
  const biomes = checkbox("Biome tiles (spawn ± radius, zoom 0–1)", true, (v) => change({ includeBiomes: v }));
  const estimate = el("p", { class: "pregen-estimate" });
  const lastRun = el("p", { class: "pregen-last" });
  const bar = el("progress", { class: "pregen-bar", attrs: { max: "1", value: "0" } });
  const label = el("p", { class: "pregen-label", attrs: { role: "status" } });
  const start = button("Start", () => void startRun(), { class: "pregen-start" });
  const cancel = button("Cancel", () => {
    cancelled = true;
  }, { class: "pregen-cancel" });
  section.body.append(
    el("label", { class: "world-field" }, ["Biome radius", radius, " blocks"]),
    chunks.element,
    biomes.element,
    estimate,
    lastRun,
    bar,
    label,
    el("div", { class: "world-buttons" }, [start, cancel]),
  );
  radius.addEventListener("change", () => {
    const r = pregenRadius(radius.value);
    radius.value = String(r);
    change({ radiusBlocks: r });
  });

  let state: PageState = ctx.store.getState();
  let worldDir: string | null = null;
  let settings = settingsOf(ctx, null);
  let regionCount: number | null = null;
  let regionsRequest = 0;
  let run: RunState = { kind: "idle" };
  let cancelled = false;
  let alive = true;

  function change(p: Partial<WorldSettings["pregen"]>): void {
    settings = { ...settings, pregen: { ...settings.pregen, ...p } };
    if (worldDir) saveWorldSettings(ctx.storage, worldDir, { ...loadWorldSettings(ctx.storage, worldDir), pregen: settings.pregen });
    render();
  }

  function canStart(): boolean {
    const hasSeed = toSeed(state.world.seedData?.seed) !== null;
    const kinds = settings.pregen.includeBiomes || (settings.pregen.includeChunks && worldOf(state) !== null);
    return hasSeed && kinds;
  }

  function render(): void {
    const world = worldOf(state);
    biomes.input.checked = settings.pregen.includeBiomes;
    chunks.input.checked = settings.pregen.includeChunks && world !== null;
    chunks.input.disabled = world === null;
    const n = pregenEstimate(settings.pregen.radiusBlocks, regionCount ?? 0, settings.pregen.includeBiomes, settings.pregen.includeChunks && world !== null);
    estimate.textContent = `~${n} tiles`;
    lastRun.textContent = settings.pregenCompletedAt !== null ? "Last run: " + dateText(settings.pregenCompletedAt) : "";
    lastRun.hidden = settings.pregenCompletedAt === null;
    const running = run.kind === "running";
    for (const input of [radius, biomes.input]) input.disabled = running;
    if (running) chunks.input.disabled = true;
    bar.hidden = run.kind === "idle";
    label.hidden = run.kind === "idle";
    if (run.kind !== "idle") {
      const total = run.kind === "done" ? run.done : run.total;
      bar.value = total > 0 ? Math.min(1, run.done / total) : run.kind === "done" ? 1 : 0;
      label.textContent = pregenLabel(
        run.kind === "running"
          ? { status: "running", phase: run.phase, done: run.done, total: run.total }
          : run.kind === "done"
            ? { status: "done", done: run.done }
            : { status: "cancelled", done: run.done, total: run.total },
      );
    }
    start.textContent = run.kind === "done" ? "Re-generate" : run.kind === "cancelled" ? "Retry" : "Start";
    start.hidden = running;
    start.disabled = !canStart();
    cancel.hidden = !running;
    section.setStatus(running ? "running…" : settings.pregenCompletedAt !== null ? "last run " + dateText(settings.pregenCompletedAt) : "");
  }

  function loadRegionCount(): void {
    const world = worldOf(state);
    regionCount = null;
    const request = ++regionsRequest;
    if (!world) return;
    ctx.source.listRegions(world).then(
      (list) => {
        if (request !== regionsRequest) return;
        regionCount = list.length;
        render();
      },
      () => {
        if (request === regionsRequest) regionCount = 0;
        render();
      },
    );
  }

  async function startRun(): Promise<void> {
    const slot = ctx.map()?.slotSet();
    const s = state;
    const data = s.world.seedData;
    if (!data || run.kind === "running") return;
    if (!slot) {
      label.hidden = false;
      label.textContent = "The world generator is not ready yet — try again in a moment.";
      return;
    }
    const world: WorldRef | null = worldOf(s);
    const p = settings.pregen;
    const bJobs = p.includeBiomes ? biomeJobs(data.spawnX, data.spawnZ, p.radiusBlocks) : [];
    let cJobs: TileJob[] = [];
    if (p.includeChunks && world) {
      let regions: [number, number][] = [];
      try {
        regions = await ctx.source.listRegions(world);
      } catch {
        regions = [];
      }
      cJobs = chunkJobs(regions);
    }
    if (!alive) return;
    const total = bJobs.length + cJobs.length;
    cancelled = false;
    let done = 0;
    run = { kind: "running", phase: "Biomes", done, total };
    render();
    const finished = () => {
      done++;
      if (run.kind === "running") run = { ...run, done };
      if (alive) render();
    };
    const stop = () => cancelled || !alive;
    const biomeArgs = { slot: slot.slot, seed: slot.seed, mcVersion: mcVersionOf(s.world.selectedVersion), worldFlags: worldFlagsOf(s.world.worldType), dimension: s.world.dimension };
    let complete = await runLimited(bJobs, PREGEN_PARALLEL, (j) => ctx.source.renderBiomeTile({ ...biomeArgs, tileX: j.tileX, tileY: j.tileY, zoom: j.zoom }), finished, stop);
    if (complete && world) {
      run = { kind: "running", phase: "Chunks", done, total };
      if (alive) render();
      const hideWater = s.view.hideWater;
      complete = await runLimited(
        cJobs,
        PREGEN_PARALLEL,
        (j) => ctx.source.renderTile({ ...world, tileX: j.tileX, tileY: j.tileY, zoom: j.zoom, hideWater, caveY: null, caveScanLow: s.view.yFilterLow, caveScanHigh: s.view.yFilterHigh }),
        finished,
        stop,
      );
    }
    if (!alive) return;
    if (complete) {
      run = { kind: "done", done };
      settings = { ...settings, pregenCompletedAt: now() };
      if (world) saveWorldSettings(ctx.storage, world.worldDir, { ...loadWorldSettings(ctx.storage, world.worldDir), pregen: settings.pregen, pregenCompletedAt: settings.pregenCompletedAt });
    } else {
      run = { kind: "cancelled", done, total };
    }
    render();
  }

  function take(s: PageState, force: boolean): void {
    const prev = state;
    state = s;
    const dir = worldOf(s)?.worldDir ?? null;
    if (force || dir !== worldDir) {
      worldDir = dir;
      settings = settingsOf(ctx, dir);
      radius.value = String(settings.pregen.radiusBlocks);
      if (run.kind !== "running") run = { kind: "idle" };
      loadRegionCount();
    } else if (s.world.dimension !== prev.world.dimension || s.world.changedRegions !== prev.world.changedRegions) {
      loadRegionCount();
    }
    render();
  }

  take(state, true);

  return {
    element: section.element,
    update: (s) => take(s, false),
    destroy() {
      alive = false;
      cancelled = true;
    },
  };
}
