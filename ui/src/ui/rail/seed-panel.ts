// The Seed panel: the seed (click copies it), the reading and live-watching
// indicators, the generator version and world type with their warnings, the
// manual seed entry, the structure types to show with their forms and the
// notable-loot filter, and the structures dismissed for this seed.

import { button, copyText, el } from "../../lib/dom";
import { parseSeedText, randomSeed, toSeed } from "../../lib/seed";
import { structuresForPanel, structureType, variantKey, type StructureType } from "../../data/structure-catalogue";
import { VERSION_ROWS, WORLD_TYPES } from "../../lib/versions";
import { listDismissed, restoreAllDismissed, restoreDismissed } from "../../state/dismissed";
import type { Action } from "../../state/reducers";
import type { PageState } from "../../state/types";
import { icon } from "../icons";
import { unavailableReason } from "../layer-availability";
import type { PanelHandle, RailContext } from "./context";
import { Binder, checkRow, collapsible, dynamic, section } from "./widgets";

export const INVALID_SEED = "Invalid seed — enter a signed 64-bit integer";
const COPIED_MS = 1500;

/** Warnings of world types whose structure positions cannot be trusted. */
export const WORLD_TYPE_WARNINGS: Record<string, string> = {
  flat: "Structure positions are not meaningful in flat worlds.",
  single_biome: "Structure positions may be inaccurate — biome filter is not respected.",
  custom: "Custom generator detected — structure positions may be inaccurate.",
};

const CHOOSABLE_TYPES = ["default", "large_biomes", "amplified"];
const DIMENSION_NAMES: Record<string, string> = { overworld: "Overworld", nether: "Nether", end: "The End" };

/**
 * The seed a manual entry loads, by the same rule as the start screen: the
 * text as a 64-bit integer, else its string hash as the game computes it;
 * null (with the error text) for an empty entry.
 */
export function manualSeed(text: string): { seed: string } | { error: string } {
  const seed = parseSeedText(text);
  return seed === null ? { error: INVALID_SEED } : { seed: seed.toString() };
}

/** The forms of a type a user can hide: the plain form and its variants. */
export function structureForms(t: StructureType): { key: string; label: string; color: string }[] {
  return [{ key: variantKey(t.type, null), label: "Standard", color: t.color }, ...t.variants.map((v) => ({ key: variantKey(t.type, v.tag), label: v.label, color: v.color }))];
}

function select(options: [string, string][], label: string, value: string, onChange: (v: string) => void): HTMLSelectElement {
  const sel = el("select", { attrs: { "aria-label": label } });
  for (const [v, text] of options) sel.append(el("option", { text, attrs: { value: v } }));
  sel.value = value;
  sel.addEventListener("change", () => onChange(sel.value));
  return sel;
}

const versionOptions = (): [string, string][] => VERSION_ROWS.map((r) => [r.key, "Java " + r.label]);

export function mountSeedPanel(ctx: RailContext): PanelHandle {
  const { store, storage } = ctx;
  const dispatch = (a: Action) => store.dispatch(a);
  const binder = new Binder();
  const timers: number[] = [];
  let manualOpen = false;
  const openOptions = new Set<string>();

  // ---- the seed and its indicators ----
  const seedButton = el("button", { class: "seed-value", title: "Click to copy seed", attrs: { type: "button", id: "seed-value" } });
  seedButton.addEventListener("click", () => {
    const seed = store.getState().world.seedData?.seed;
    if (!seed) return;
    void copyText(seed);
    seedButton.textContent = "✓ Copied!";
    timers.push(window.setTimeout(() => binder.run(store.getState()), COPIED_MS));
  });
  const reading = el("span", { class: "rail-indicator", attrs: { id: "seed-reading" } }, [el("span", { class: "rail-dot" }), " Reading region files…"]);
  const liveDot = el("span", { class: "rail-dot" });
  const liveLabel = el("span", { text: " Live watching" });
  const live = el("span", { class: "rail-indicator", attrs: { id: "seed-live" } }, [liveDot, liveLabel]);
  let lastUpdate: number | null = null;
  binder.on((s) => {
    const seed = s.world.seedData?.seed ?? "";
    if (!seedButton.textContent?.startsWith("✓") || seedButton.dataset.seed !== seed) seedButton.textContent = seed;
    seedButton.dataset.seed = seed;
    reading.hidden = !(ctx.chunkTilesLoading?.() ?? false);
    // An exported site counts its world as watched, but nothing it shows ever changes.
    // A world that can no longer be read is not watched any more: said so, without the live dot's green.
    const stopped = s.world.unavailable !== null;
    live.hidden = !(s.world.isWatching || stopped) || !ctx.source.capabilities().watches;
    live.classList.toggle("stopped", stopped);
    liveLabel.textContent = stopped ? " Watching stopped" : " Live watching";
    live.title = stopped ? s.world.unavailable ?? "" : "";
    if (s.world.lastUpdate !== lastUpdate && lastUpdate !== null) {
      liveDot.classList.remove("pulse");
      void liveDot.offsetWidth;
      liveDot.classList.add("pulse");
    }
    lastUpdate = s.world.lastUpdate;
  });
  const poll = window.setInterval(() => {
    reading.hidden = !(ctx.chunkTilesLoading?.() ?? false);
  }, 500);

  // ---- version and world type ----
  const generator = dynamic(
    binder,
    el("div", { class: "seed-generator" }),
    (s) => [s.world.seedData?.edition, s.world.seedData?.versionName, s.world.selectedVersion, s.world.worldType, s.world.seedData ? 1 : 0].join("|"),
    (s) => {
      const d = s.world.seedData;
      if (!d) return [];
      if (d.edition === "bedrock") return [el("span", { class: "rail-badge", text: "Bedrock" }), " ", d.versionName];
      const detected = d.versionName;
      const version = select(versionOptions(), "Minecraft version", s.world.selectedVersion, (version) => dispatch({ type: "SET_VERSION", version }));
      version.title = detected ? "Detected: " + detected : "Minecraft version";
      const parts: (Node | string)[] = [el("div", { class: "rail-choice" }, [version, detected ? el("span", { class: "rail-hint", text: `(${detected})` }) : null])];
      const warning = WORLD_TYPE_WARNINGS[s.world.worldType];
      if (warning) {
        parts.push(el("div", { class: "seed-warning" }, [el("span", { class: "rail-badge warn", text: "⚠ " + s.world.worldType }), " ", el("span", { class: "rail-hint", text: warning })]));
      } else {
        const types = WORLD_TYPES.filter((t) => CHOOSABLE_TYPES.includes(t.id)).map((t): [string, string] => [t.id, t.label]);
        const type = select(types, "World type", s.world.worldType, (worldType) => dispatch({ type: "SET_WORLD_TYPE", worldType }));
        type.title = "World type affects biome and structure generation";
        parts.push(el("div", { class: "rail-choice" }, [type]));
      }
      return parts;
    },
  );

  // ---- manual entry ----
  const seedField = el("input", { attrs: { type: "text", "aria-label": "Seed", placeholder: "Seed", id: "manual-seed" } });
  const message = el("p", { class: "field-message", attrs: { role: "status", id: "manual-seed-message" } });
  const manualVersion = select(versionOptions(), "Version", VERSION_ROWS[0].key, () => {});
  const manualType = select(
    WORLD_TYPES.map((t) => [t.id, t.label]),
    "World type",
    "default",
    () => {},
  );
  const load = () => {
    const answer = manualSeed(seedField.value);
    if ("error" in answer) {
      message.textContent = answer.error;
      seedField.setAttribute("aria-invalid", "true");
      return;
    }
    message.textContent = "";
    seedField.removeAttribute("aria-invalid");
    dispatch({ type: "SET_MANUAL_SEED", seed: answer.seed, version: manualVersion.value, worldType: manualType.value });
  };
  seedField.addEventListener("keydown", (ev) => {
    if (ev.key === "Enter") load();
  });
  seedField.addEventListener("input", () => {
    message.textContent = "";
    seedField.removeAttribute("aria-invalid");
  });
  // A random seed is written into the field and loaded at once, as on the start screen.
  const randomButton = el("button", { class: "icon-button", title: "Random seed", attrs: { type: "button", "aria-label": "Random seed" } }, [icon("dice")]);
  randomButton.addEventListener("click", () => {
    seedField.value = randomSeed().toString();
    load();
  });
  const manual = el("div", { class: "seed-manual" }, [
    el("p", { class: "rail-hint seed-enter", text: "Enter a seed:" }),
    el("div", { class: "seed-row" }, [
      seedField,
      randomButton,
    ]),
    el("div", { class: "rail-choice" }, [manualVersion, manualType]),
    button("Load", load),
    message,
  ]);
  const manualToggle = button("From seed…", () => {
    manualOpen = !manualOpen;
    binder.run(store.getState());
  });
  let loads = store.getState().world.worldLoadCount;
  binder.on((s) => {
    if (s.world.worldLoadCount !== loads) {
      // A world opened: the entry of a seed alone closes and forgets what was typed.
      loads = s.world.worldLoadCount;
      manualOpen = false;
      seedField.value = "";
      message.textContent = "";
      seedField.removeAttribute("aria-invalid");
    }
    const hasSeed = s.world.seedData !== null;
    // A seed alone needs the program's generator, which an exported site lacks.
    const seedsAlone = ctx.source.capabilities().generates;
    manualToggle.hidden = !hasSeed || !seedsAlone;
    manualToggle.textContent = manualOpen ? "hide manual seed entry" : "From seed…";
    manual.hidden = !seedsAlone || (hasSeed && !manualOpen);
    (manual.querySelector(".seed-enter") as HTMLElement).hidden = hasSeed;
  });

  // ---- structures ----
  // In a world whose structures cannot be predicted (Bedrock) the choices are disabled, with the reason.
  const structuresOff = (s: PageState) => unavailableReason(ctx.source, s, "structures");
  const structureRows = (s: PageState): Node[] => {
    const types = structuresForPanel(s.world.dimension);
    const rows: Node[] = [];
    let lastRarity: string | null = null;
    for (const t of types) {
      if (types.length > 6 && lastRarity !== null && lastRarity !== t.rarity) rows.push(el("div", { class: "rail-gap" }));
      lastRarity = t.rarity;
      rows.push(structureRow(s, t));
    }
    return rows;
  };
  const structureRow = (s: PageState, t: StructureType): Node => {
    const forms = structureForms(t);
    const hasOptions = t.variants.length > 0 || t.notableLoot !== null;
    const shown = forms.filter((f) => !s.world.disabledStructureVariants.includes(f.key)).length;
    const box = el("input", { attrs: { type: "checkbox", "data-structure": t.type } });
    box.checked = s.world.enabledStructures.includes(t.type);
    box.disabled = structuresOff(s) !== null;
    box.addEventListener("change", () => dispatch({ type: "TOGGLE_STRUCTURE", structType: t.type }));
    const head = el("div", { class: "structure-row" }, [
      el("label", { class: "rail-check", title: structuresOff(s) ?? t.summary }, [el("span", { class: "rail-swatch-dot" }), box, el("span", { class: "rail-label", text: t.label })]),
      t.variants.length > 0 ? el("span", { class: "rail-badge", text: `${shown}/${forms.length}`, title: `${shown} of ${forms.length} variants shown` }) : null,
      t.notableLoot && s.world.notableLootOnly ? el("span", { class: "rail-badge", text: "★", title: "Only: " + t.notableLoot }) : null,
      hasOptions
        ? button(openOptions.has(t.type) ? "▾" : "▸", () => {
            if (openOptions.has(t.type)) openOptions.delete(t.type);
            else openOptions.add(t.type);
            structuresPart.dataset.sig = "";
            binder.run(store.getState());
          }, { title: openOptions.has(t.type) ? "Hide options" : "Show options", class: "rail-small", attrs: { "aria-label": openOptions.has(t.type) ? "Hide options" : "Show options" } })
        : null,
    ]);
    (head.querySelector(".rail-swatch-dot") as HTMLElement).style.background = t.color;
    if (!hasOptions || !openOptions.has(t.type)) return head;
    const options = el("div", { class: "rail-sub structure-options" });
    if (t.variants.length > 0) {
      for (const f of forms) {
        const cb = el("input", { attrs: { type: "checkbox", "data-variant": f.key } });
        cb.checked = !s.world.disabledStructureVariants.includes(f.key);
        cb.addEventListener("change", () => dispatch({ type: "TOGGLE_STRUCTURE_VARIANT", key: f.key }));
        const dot = el("span", { class: "rail-swatch-dot" });
        dot.style.background = f.color;
        options.append(el("label", { class: "rail-check" }, [cb, dot, el("span", { class: "rail-label", text: f.label })]));
      }
    }
    if (t.notableLoot) {
      const cb = el("input", { attrs: { type: "checkbox", "data-notable": t.type } });
      cb.checked = s.world.notableLootOnly;
      cb.addEventListener("change", () => dispatch({ type: "TOGGLE_NOTABLE_LOOT_ONLY" }));
      options.append(el("label", { class: "rail-check", title: t.notableSummary ?? "" }, [cb, el("span", { class: "rail-label", text: "Only: " + t.notableLoot })]));
    }
    return el("div", {}, [head, options]);
  };
  const structuresPart = el("div", { class: "structure-list" });
  binder.on((s) => {
    const w = s.world;
    const sig = JSON.stringify([w.dimension, w.enabledStructures, w.disabledStructureVariants, w.notableLootOnly, [...openOptions], structuresOff(s)]);
    if (structuresPart.dataset.sig === sig) return;
    structuresPart.dataset.sig = sig;
    structuresPart.replaceChildren(...structureRows(s));
  });
  const dimensionName = el("span", { class: "rail-hint" });
  binder.on((s) => {
    dimensionName.textContent = DIMENSION_NAMES[s.world.dimension] ?? s.world.dimension;
  });
  const allButton = button("All", () => setAll(true), { class: "rail-small" });
  const noneButton = button("None", () => setAll(false), { class: "rail-small" });
  binder.on((s) => {
    allButton.disabled = noneButton.disabled = structuresOff(s) !== null;
  });
  const setAll = (on: boolean) => {
    const s = store.getState();
    for (const t of structuresForPanel(s.world.dimension)) {
      if (s.world.enabledStructures.includes(t.type) !== on) dispatch({ type: "TOGGLE_STRUCTURE", structType: t.type });
    }
  };

  // ---- dismissed ----
  const seedOf = (s: PageState) => toSeed(s.world.seedData?.seed);
  const dismissedTitle = el("span", { text: "Dismissed" });
  const dismissedBody = el("div", { class: "dismissed-list" });
  const raiseCounter = () => dispatch({ type: "CLEAR_STRUCTURE_CACHE" });
  dynamic(
    binder,
    dismissedBody,
    (s) => `${s.world.seedData?.seed}|${s.view.structureRevision}`,
    (s) => {
      const seed = seedOf(s);
      const list = seed === null ? [] : listDismissed(storage, seed);
      dismissedTitle.textContent = `Dismissed (${list.length})`;
      if (seed === null || list.length === 0) return [el("p", { class: "rail-empty", text: 'Nothing dismissed. "Mark as useless" on a structure popup hides it here.' })];
      return [
        el(
          "ul",
          { class: "rail-list" },
          list.map((d) =>
            el("li", {}, [
              button(`${structureType(d.type)?.label ?? d.type} · ${d.x}, ${d.z}`, () => {
                const map = ctx.map();
                if (map) map.flyToBlock(d.x, d.z, Math.max(map.map.getZoom(), 3));
              }, { class: "rail-name", title: "Fly there" }),
              button("↺", () => {
                restoreDismissed(storage, seed, d.key);
                raiseCounter();
              }, { class: "rail-small", title: "Restore", attrs: { "aria-label": "Restore" } }),
            ]),
          ),
        ),
        button("Restore all", () => {
          restoreAllDismissed(storage, seed);
          raiseCounter();
        }),
      ];
    },
  );

  const seedPart = el("div", { class: "seed-current" }, [seedButton, el("div", { class: "seed-indicators" }, [reading, " ", live]), generator, manualToggle]);
  binder.on((s) => {
    seedPart.hidden = s.world.seedData === null;
  });
  const element = el("div", { class: "rail-panel-body seed-panel" }, [
    seedPart,
    manual,
    section("Structures", [
      checkRow(binder, "Show Structures", {
        checked: (s) => s.view.showStructures && structuresOff(s) === null,
        onChange: () => dispatch({ type: "TOGGLE_STRUCTURES" }),
        name: "showStructures",
        disabled: (s) => structuresOff(s) !== null,
        disabledTitle: structuresOff,
      }),
      el("div", { class: "rail-panel-actions" }, [dimensionName, allButton, noneButton]),
      structuresPart,
    ]),
    collapsible(dismissedTitle, dismissedBody, false),
  ]);
  binder.run(store.getState());
  const unsubscribe = store.subscribe((s) => binder.run(s));
  return {
    element,
    destroy() {
      unsubscribe();
      window.clearInterval(poll);
      for (const t of timers) window.clearTimeout(t);
    },
  };
}

