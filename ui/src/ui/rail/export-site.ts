// The World panel's "Export as website" section: the dimensions and layers to
// bake, the output folder (the folder dialog, or a typed path where the
// program shows no dialog; each world remembers its own, and another world
// starts with none chosen), and the confirmation dialog that runs the export
// with its progress bar, cancelling, completion and failure; a folder that
// holds another world's site is replaced only once the user says so.
// Subscriptions live from the start of one export to the start of the next or
// the section's end; the dialog goes with the section.

import { SITE_VIEWING_TEXT, siteServeCommand } from "../../data/site-viewing";
import { isDialogUnavailable, type Unlisten } from "../../data/source";
import { button, el } from "../../lib/dom";
import { errorText, folderName } from "../../lib/paths";
import { seedHalves, toSeed } from "../../lib/seed";
import { mcVersionOf, worldFlagsOf } from "../../lib/versions";
import { KEYS, lastSiteFolder, loadSiteFolder, readJson, saveSiteFolder, saveSiteOwner, siteOwnerOf, type SiteOwner } from "../../state/storage";
import type { PageState } from "../../state/types";
import { editionReason, type LayerControl } from "../layer-availability";
import type { RailContext } from "./context";
import {
  DEFAULT_SITE_LAYERS,
  SITE_DIMENSIONS,
  alwaysIncludedText,
  caveTilesLabel,
  otherWorldsSite,
  readSiteProgress,
  readUnreadable,
  siteExportParams,
  siteProgressFraction,
  siteProgressLabel,
  type SiteLayers,
  type SiteProgress,
} from "./export-plan";
import type { WorldSection } from "./export-tiff";
import { checkbox, collapsible, outputPathForm } from "./world-dom";

/** Each layer's check box, and the map control whose layer it bakes (a world that lacks that layer cannot bake it). */
const LAYER_LABELS: [keyof SiteLayers, string, LayerControl | null][] = [
  ["includeBiomeTiles", "Biome tiles", "biomes"],
  ["includeUndergroundTiles", "Underground biome tiles (overworld only)", "underground"],
  ["includeChunkTiles", "Real block-color tiles", null],
  ["includeChunkHideWaterTiles", "Block-color tiles (water hidden)", null],
  // Its count of presets follows the world and the dimensions checked (caveTilesLabel).
  ["includeCaveTiles", "Cave-mode tiles", null],
  ["includeOreVeins", "Ore veins (overworld only)", "oreVeins"],
  ["includeCarvers", "Carvers", "carvers"],
  ["includeLocalDifficulty", "Local difficulty (java worlds only)", "localDifficulty"],
  ["includeStructureLoot", "Structure chest loot (as the map's pop-ups list it)", "structures"],
];

/** Why the world cannot bake a layer (the reason its map control gives), or null. */
function layerUnavailable(s: PageState, control: LayerControl | null): string | null {
  return control === null ? null : editionReason(s, control);
}

type RunState =
  | { kind: "idle" }
  | { kind: "running"; progress: SiteProgress | null }
  | { kind: "done"; folder: string }
  | { kind: "failed"; error: string };

/** The world an export was made from: its level.dat and the name it is shown by (its folder's: level names repeat). */
interface ExportWorld {
  path: string | null;
  name: string;
}

function exportWorldOf(s: PageState): ExportWorld {
  return { path: s.world.levelDatPath, name: folderName(s.world.worldDir ?? "") };
}

/** The output folder chosen for the open world, or null. */
function folderOf(ctx: RailContext, s: PageState): string | null {
  return s.world.worldDir ? loadSiteFolder(ctx.storage, s.world.worldDir) : null;
}

export function mountSiteExport(ctx: RailContext): WorldSection {
  const section = collapsible("Export as website", "site-export");
  const dims = new Set<string>(SITE_DIMENSIONS);
  const layers: SiteLayers = { ...DEFAULT_SITE_LAYERS };
  let state: PageState = ctx.store.getState();
  let folder = folderOf(ctx, state);
  /** The other world whose site the confirmed folder holds, when it holds one. */
  let replaces: SiteOwner | null = null;
  let run: RunState = { kind: "idle" };
  let unreadable: string | null = null;
  /** The world the export (running or ended) belongs to. */
  let runWorld: ExportWorld = exportWorldOf(state);
  let runId = 0;
  let listeners: Unlisten[] = [];
  let dialog: HTMLElement | null = null;
  /** Another world's export, still running, is labelled with that world's name. */
  const ofOtherWorld = () => runWorld.path !== state.world.levelDatPath;

  // The user's choice stays while a layer is unavailable; the box then shows it off and says why.
  const layerBoxes = LAYER_LABELS.map(([key, label, control]) => {
    const box = checkbox(label, layers[key], (on) => {
      layers[key] = on;
    });
    box.input.dataset.layer = key;
    // Why a layer cannot be baked is written beside it, not only in a tooltip.
    const reason = el("span", { class: "layer-reason" });
    reason.hidden = true;
    box.element.append(reason);
    return { ...box, key, control, reason };
  });
  const bakedLayers = (s: PageState): SiteLayers => {
    const out = { ...layers };
    for (const b of layerBoxes) if (layerUnavailable(s, b.control) !== null) out[b.key] = false;
    return out;
  };
  const folderText = el("span", { class: "site-folder" });
  const alwaysIncluded = el("p", { class: "world-hint site-always" });
  const typed = el("div", { class: "site-typed-path" });
  const exportButton = button("Export", () => openConfirmation(), { class: "site-export-start" });
  section.body.append(
    el("p", {
      class: "world-hint",
      text: "Bakes a self-contained folder of tiles + data that runs in any browser with no Quillmere backend — every zoom, for the dimensions and layers picked below. Can be slow for a large explored area.",
    }),
    el("fieldset", { class: "site-dimensions" }, [
      el("legend", { text: "Dimensions" }),
      ...SITE_DIMENSIONS.map((d) =>
        checkbox(d, true, (on) => {
          if (on) dims.add(d);
          else dims.delete(d);
          render();
        }).element,
      ),
    ]),
    el("fieldset", { class: "site-layers" }, [el("legend", { text: "Layers" }), ...layerBoxes.map((b) => b.element)]),
    alwaysIncluded,
    el("p", { class: "site-output" }, ["Output folder ", folderText]),
    typed,
    el("div", { class: "world-buttons" }, [button("Choose folder…", () => void chooseFolder(), { class: "site-choose" }), exportButton]),
  );

  const dropListeners = () => {
    for (const off of listeners) off();
    listeners = [];
  };

  function setFolder(path: string): void {
    folder = path;
    if (state.world.worldDir) saveSiteFolder(ctx.storage, state.world.worldDir, path);
    render();
  }

  async function chooseFolder(): Promise<void> {
    typed.replaceChildren();
    try {
      // The dialog starts at this world's folder, else at the one chosen last.
      const answer = await ctx.source.selectExportDir(folder ?? lastSiteFolder(ctx.storage));
      if (isDialogUnavailable(answer)) {
        typed.append(
          outputPathForm(answer.unavailable, "Path of the output folder", folder ?? "", (p) => {
            typed.replaceChildren();
            setFolder(p);
          }, () => typed.replaceChildren()),
        );
        typed.querySelector("input")?.focus();
      } else if (answer) {
        setFolder(answer);
      }
    } catch (err) {
      ctx.showError(errorText(err));
    }
  }

  function chosenDimensions(): string[] {
    return SITE_DIMENSIONS.filter((d) => dims.has(d));
  }

  function render(): void {
    renderSection();
    if (dialog) renderDialog();
  }

  /** The section alone: the dialog keeps its elements while the page's state changes around it. */
  function renderSection(): void {
    folderText.textContent = folder ?? "not chosen";
    // The texts say what the export of this world and these dimensions really holds.
    alwaysIncluded.textContent = alwaysIncludedText(state.world.seedData?.edition);
    for (const b of layerBoxes) {
      if (b.key === "includeCaveTiles") b.text.textContent = caveTilesLabel(chosenDimensions(), state.world.seedData);
      const reason = layerUnavailable(state, b.control);
      b.input.disabled = reason !== null;
      b.input.checked = reason === null && layers[b.key];
      if (reason !== null) b.element.title = reason;
      else b.element.removeAttribute("title");
      b.reason.textContent = reason ?? "";
      b.reason.hidden = reason === null;
    }
    exportButton.disabled = folder === null || dims.size === 0 || !state.world.worldDir || run.kind === "running";
    section.setStatus(run.kind === "running" ? "exporting…" : run.kind === "done" && !ofOtherWorld() ? "done" : "");
  }

  function closeDialog(): void {
    dialog?.remove();
    dialog = null;
    document.removeEventListener("keydown", onDialogKey, true);
  }

  /** Escape closes the dialog, except while the export runs: closing it then would cancel the export. */
  function onDialogKey(ev: KeyboardEvent): void {
    if (ev.key !== "Escape" || !dialog) return;
    ev.stopPropagation();
    if (run.kind !== "running") closeDialog();
  }

  function openConfirmation(): void {
    if (folder === null || dims.size === 0) return;
    closeDialog();
    if (run.kind !== "running") run = { kind: "idle" };
    replaces = otherWorldsSite(siteOwnerOf(ctx.storage, folder), state.world.worldDir);
    dialog = el("div", { class: "site-export-dialog", attrs: { role: "dialog", "aria-modal": "true", "aria-label": "Export as website" } });
    document.body.append(dialog);
    document.addEventListener("keydown", onDialogKey, true);
    renderDialog();
  }

  function renderDialog(): void {
    if (!dialog) return;
    const box = el("div", { class: "site-export-box" });
    if (run.kind === "idle" && replaces !== null) {
      const list = chosenDimensions();
      box.append(
        el("h2", { text: "Replace another world's site?" }),
        el("p", { class: "site-confirm-replace", attrs: { role: "alert" } }, [
          el("code", { text: folder ?? "" }),
          ` holds the site of ${replaces.name} (`,
          el("code", { text: replaces.worldDir }),
          `). Exporting ${exportWorldOf(state).name} there replaces it.`,
        ]),
        el("p", { class: "site-confirm-target" }, [(list.length > 0 ? list.join(", ") : "no dimensions") + " · output to ", el("code", { text: folder ?? "" })]),
        el("div", { class: "world-buttons" }, [button("Cancel", closeDialog), button("Replace it", () => void runExport(), { class: "site-do-it" })]),
      );
    } else if (run.kind === "idle") {
      const list = chosenDimensions();
      box.append(
        el("h2", { text: "Export this world to a website?" }),
        el("p", { class: "site-confirm-target" }, [(list.length > 0 ? list.join(", ") : "no dimensions") + " · output to ", el("code", { text: folder ?? "" })]),
        el("p", {
          class: "world-hint",
          text: "This is an atomic, potentially long-running operation — closing this dialog while it's running cancels it. The app stays responsive but slower while it works in the background.",
        }),
        el("div", { class: "world-buttons" }, [button("Cancel", closeDialog), button("Do it", () => void runExport(), { class: "site-do-it" })]),
      );
    } else if (run.kind === "running") {
      const bar = el("progress", { class: "site-bar", attrs: { max: "1" } });
      bar.value = siteProgressFraction(run.progress);
      box.append(
        el("h2", { text: `Exporting ${runWorld.name}…` }),
        bar,
        el("p", { class: "site-progress", attrs: { role: "status" }, text: siteProgressLabel(run.progress) }),
        ...unreadableNote(),
        el("div", { class: "world-buttons" }, [
          button("Cancel", () => {
            void ctx.source.cancelStaticExport().catch(() => {});
            closeDialog();
          }),
        ]),
      );
    } else if (run.kind === "done") {
      // Opened from its folder the site cannot load its files: the dialog says how to view it.
      box.append(
        el("h2", { text: "Export complete" }),
        el("p", {}, [el("code", { text: run.folder })]),
        ...unreadableNote(),
        el("p", { class: "site-viewing", text: SITE_VIEWING_TEXT }),
        el("pre", { class: "site-serve" }, [el("code", { text: siteServeCommand(run.folder) })]),
        el("div", { class: "world-buttons" }, [button("Close", closeDialog)]),
      );
    } else {
      box.append(
        el("h2", { text: "Export failed" }),
        el("p", { class: "export-error", attrs: { role: "alert" }, text: run.error }),
        el("div", { class: "world-buttons" }, [button("Close", closeDialog)]),
      );
    }
    dialog.replaceChildren(box);
  }

  /** What the export could not read of the world (damaged Bedrock tables or log), said while it runs and once it is done. */
  function unreadableNote(): HTMLElement[] {
    return unreadable === null ? [] : [el("p", { class: "export-unreadable", text: unreadable })];
  }

  async function runExport(): Promise<void> {
    const s = state;
    const info = s.world.seedData;
    const seed = toSeed(info?.seed);
    if (!info || seed === null || !s.world.worldDir || folder === null || run.kind === "running") return;
    const outputDir = folder;
    dropListeners();
    const id = ++runId;
    const mine = () => id === runId && run.kind === "running";
    const fail = (error: string) => {
      if (!mine()) return;
      run = { kind: "failed", error };
      render();
    };
    run = { kind: "running", progress: null };
    unreadable = null;
    const noteUnreadable = (raw: unknown) => {
      unreadable = readUnreadable(raw) ?? unreadable;
    };
    runWorld = exportWorldOf(s);
    // From now on the folder holds this world's site (its work folder is cleared first).
    saveSiteOwner(ctx.storage, outputDir, { worldDir: s.world.worldDir, name: runWorld.name });
    listeners.push(
      ctx.source.on("static-export:progress", (raw) => {
        const p = readSiteProgress(raw);
        if (!mine() || !p) return;
        noteUnreadable(raw);
        run = { kind: "running", progress: p };
        render();
      }),
      ctx.source.on("static-export:done", (raw) => {
        if (!mine()) return;
        noteUnreadable(raw);
        run = { kind: "done", folder: outputDir };
        render();
      }),
      ctx.source.on("static-export:error", (raw) => fail(errorText(raw))),
    );
    render();
    const params = siteExportParams({
      worldDir: s.world.worldDir,
      outputDir,
      info,
      ...seedHalves(seed),
      mcVersion: mcVersionOf(s.world.selectedVersion),
      worldFlags: worldFlagsOf(s.world.worldType),
      worldType: s.world.worldType,
      dimensions: chosenDimensions(),
      layers: bakedLayers(s),
      defaultSettings: readJson(ctx.storage, KEYS.session) ?? {},
      markerGroups: s.view.markerGroupDefs,
    });
    try {
      const answer = await ctx.source.exportStaticSite(params);
      if (id !== runId) return;
      noteUnreadable(answer);
      if (run.kind === "running") run = { kind: "done", folder: outputDir };
      render();
    } catch (err) {
      fail(errorText(err));
    }
  }

  render();

  return {
    element: section.element,
    update(s) {
      const before = state;
      state = s;
      if (s.world.worldDir !== before.world.worldDir) {
        // The output folder belongs to the world it was chosen for.
        folder = folderOf(ctx, s);
        typed.replaceChildren();
      }
      if (s.world.levelDatPath !== before.world.levelDatPath && run.kind !== "running") {
        // Another world: what was done, failed or being confirmed belonged to the one before.
        run = { kind: "idle" };
        unreadable = null;
        typed.replaceChildren();
        closeDialog();
      }
      renderSection();
      if (dialog && run.kind === "running") renderDialog();
    },
    destroy() {
      dropListeners();
      runId++;
      closeDialog();
    },
  };
}
