// The World panel's "Export map as TIFF" section: the current dimension's
// regions, the resolution with the image's size estimate, then the save dialog
// (or a typed path where the program shows no dialog) and the export with its
// progress, completion, cancelling and errors. The program reports the
// export's end through "export:done" and its failures only by rejecting the
// command, so those are what the section follows. Subscriptions live from the
// start of one export to the start of the next or the section's end.

import { isDialogUnavailable, type Unlisten } from "../../data/source";
import { button, el } from "../../lib/dom";
import { errorText, folderName } from "../../lib/paths";
import { toSeed } from "../../lib/seed";
import { mcVersionOf, worldFlagsOf } from "../../lib/versions";
import { worldOf } from "../../state/selectors";
import type { PageState } from "../../state/types";
import type { RailContext } from "./context";
import {
  RESOLUTIONS,
  imageEstimate,
  imageEstimateText,
  mapExportProgressText,
  proposedImageName,
  proposedImagePath,
  readMapExportProgress,
  readUnreadable,
  regionsFoundText,
  resolutionLabel,
  type MapExportProgress,
} from "./export-plan";
import { collapsible, outputPathForm } from "./world-dom";

export interface WorldSection {
  element: HTMLElement;
  /** Called with every new page state. */
  update(s: PageState): void;
  destroy(): void;
}

type RunState = { kind: "idle" } | { kind: "running"; progress: MapExportProgress | null } | { kind: "done" } | { kind: "failed"; error: string };

export function mountTiffExport(ctx: RailContext, now: () => Date = () => new Date()): WorldSection {
  const section = collapsible("Export map as TIFF", "tiff-export");
  const dimension = el("dd", { class: "tiff-dimension" });
  const regionsText = el("dd", { class: "tiff-regions", text: "…" });
  const resolution = el(
    "select",
    { class: "tiff-resolution", attrs: { "aria-label": "Resolution" } },
    RESOLUTIONS.map((r) => el("option", { text: resolutionLabel(r), attrs: { value: String(r) } })),
  );
  const estimate = el("p", { class: "tiff-estimate" });
  const errorLine = el("p", { class: "export-error", attrs: { role: "alert" } });
  const progressLine = el("p", { class: "tiff-progress", attrs: { role: "status" } });
  // What the export could not read of the world (damaged Bedrock tables or log): left out of the image.
  const unreadableLine = el("p", { class: "export-unreadable" });
  const typed = el("div", { class: "tiff-typed-path" });
  const start = button("Choose file & export…", () => void choose(), { class: "tiff-start" });
  const cancel = button("Cancel", () => void ctx.source.cancelExport().catch(() => {}), { class: "tiff-cancel" });
  section.body.append(
    el("dl", { class: "world-facts" }, [el("dt", { text: "Dimension" }), dimension, el("dt", { text: "Regions found" }), regionsText]),
    el("label", { class: "world-field" }, ["Resolution", resolution]),
    estimate,
    errorLine,
    progressLine,
    unreadableLine,
    typed,
    el("div", { class: "world-buttons" }, [start, cancel]),
  );

  let regions: [number, number][] | null = null;
  let regionsFor = "";
  let regionsRequest = 0;
  let run: RunState = { kind: "idle" };
  let unreadable: string | null = null;
  /** The world the export (running or ended) was made from, and the name it is shown by: its folder's. */
  let runWorld: { path: string | null; name: string } = { path: null, name: "" };
  let runId = 0;
  let listeners: Unlisten[] = [];
  let state: PageState = ctx.store.getState();

  const dropListeners = () => {
    for (const off of listeners) off();
    listeners = [];
  };

  function render(): void {
    const world = worldOf(state);
    dimension.textContent = state.world.dimension;
    regionsText.textContent = regionsFoundText(regions === null ? null : regions.length);
    const e = regions ? imageEstimate(regions, Number(resolution.value)) : null;
    estimate.textContent = e ? imageEstimateText(e) : "";
    const running = run.kind === "running";
    errorLine.textContent = run.kind === "failed" ? (runWorld.path !== state.world.levelDatPath ? `${runWorld.name}: ` : "") + run.error : "";
    errorLine.hidden = run.kind !== "failed";
    // An export of the world open before keeps showing its progress, under that world's name.
    const other = runWorld.path !== state.world.levelDatPath ? `${runWorld.name}: ` : "";
    progressLine.textContent = other + (run.kind === "running" ? mapExportProgressText(run.progress) : run.kind === "done" ? "Export complete." : "");
    if (run.kind === "idle") progressLine.textContent = "";
    progressLine.hidden = run.kind === "idle" || run.kind === "failed";
    unreadableLine.textContent = unreadable ?? "";
    unreadableLine.hidden = unreadable === null || run.kind === "idle";
    start.disabled = running || !world || !regions || regions.length === 0;
    start.hidden = running;
    cancel.hidden = !running;
    resolution.disabled = running;
    section.setStatus(running ? "exporting…" : run.kind === "done" && runWorld.path === state.world.levelDatPath ? "done" : "");
  }

  function loadRegions(): void {
    const world = worldOf(state);
    const key = world ? `${world.worldDir}|${world.edition}|${world.dimension}` : "";
    if (key === regionsFor) return;
    regionsFor = key;
    regions = null;
    const request = ++regionsRequest;
    if (!world) return;
    ctx.source.listRegions(world).then(
      (list) => {
        if (request !== regionsRequest) return;
        regions = list;
        render();
      },
      () => {
        if (request !== regionsRequest) return;
        regions = [];
        render();
      },
    );
  }

  async function choose(): Promise<void> {
    const world = worldOf(state);
    if (!world) return;
    typed.replaceChildren();
    const name = proposedImageName(world.worldDir, now());
    let answer;
    try {
      answer = await ctx.source.selectExportPath(name);
    } catch (err) {
      run = { kind: "failed", error: errorText(err) };
      render();
      return;
    }
    if (isDialogUnavailable(answer)) {
      typed.append(
        outputPathForm(answer.unavailable, "Path of the TIFF file", proposedImagePath(world.worldDir, name), (path) => {
          typed.replaceChildren();
          void exportTo(path);
        }, () => typed.replaceChildren()),
      );
      typed.querySelector("input")?.focus();
      return;
    }
    if (answer) await exportTo(answer);
  }

  async function exportTo(outputPath: string): Promise<void> {
    const world = worldOf(state);
    const seed = toSeed(state.world.seedData?.seed);
    if (!world || seed === null || run.kind === "running") return;
    dropListeners();
    const id = ++runId;
    run = { kind: "running", progress: null };
    unreadable = null;
    runWorld = { path: state.world.levelDatPath, name: folderName(world.worldDir) };
    const mine = () => id === runId && run.kind === "running";
    const noteUnreadable = (raw: unknown) => {
      unreadable = readUnreadable(raw) ?? unreadable;
    };
    listeners.push(
      ctx.source.on("export:progress", (raw) => {
        const p = readMapExportProgress(raw);
        if (!mine() || !p) return;
        noteUnreadable(raw);
        run = { kind: "running", progress: p };
        render();
      }),
      ctx.source.on("export:done", (raw) => {
        if (!mine()) return;
        noteUnreadable(raw);
        run = { kind: "done" };
        render();
      }),
    );
    render();
    try {
      const answer = await ctx.source.exportWorldMap({
        ...world,
        outputPath,
        hideWater: state.view.hideWater,
        blocksPerPixel: Number(resolution.value),
        seed,
        mcVersion: mcVersionOf(state.world.selectedVersion),
        worldFlags: worldFlagsOf(state.world.worldType),
      });
      if (id === runId) noteUnreadable(answer);
      if (mine()) run = { kind: "done" };
    } catch (err) {
      if (id === runId) run = { kind: "failed", error: errorText(err) };
    }
    render();
  }

  resolution.addEventListener("change", render);
  loadRegions();
  render();

  return {
    element: section.element,
    update(s) {
      const before = state;
      state = s;
      if (s.world.changedRegions !== before.world.changedRegions) regionsFor = "";
      if (s.world.levelDatPath !== before.world.levelDatPath && run.kind !== "running") {
        // Another world: what was done or failed belonged to the one before.
        run = { kind: "idle" };
        unreadable = null;
        typed.replaceChildren();
      }
      loadRegions();
      render();
    },
    destroy() {
      dropListeners();
      runId++;
    },
  };
}
