// The start screen: the game's saved worlds, opening a world folder or a
// level.dat, or a seed alone with version and world type.

import type { DataSource } from "../data/source";
import type { SavedWorld } from "../data/types";
import { button, el } from "../lib/dom";
import { formatAge } from "../lib/format";
import { parseSeedText, randomSeed } from "../lib/seed";
import { VERSION_ROWS, WORLD_TYPES } from "../lib/versions";

export interface StartScreenActions {
  /** Loads a world; failures from the start screen stay silent. */
  openWorld(levelDatPath: string, opts: { silent: boolean }): void;
  openLevelDatDialog(): void;
  enterSeed(seed: string, version: string, worldType: string): void;
}

export function mountStartScreen(root: HTMLElement, source: DataSource, actions: StartScreenActions, now: () => number = Date.now): HTMLElement {
  const screen = el("section", { class: "start-screen", attrs: { id: "start-screen" } });
  const body = el("div", { class: "start-body" });
  screen.append(el("h1", { text: "Quillmere", class: "wordmark" }), body);
  const dropHint = el("p", { class: "drop-hint", text: "Or drag-and-drop a level.dat here" });

  const browseFolder = async () => {
    try {
      const path = await source.selectWorldDir();
      if (path) actions.openWorld(path, { silent: true });
    } catch (err) {
      console.warn("Choosing a world folder failed:", err);
    }
  };

  function showChoices(worlds: SavedWorld[]): void {
    const nowSecs = now() / 1000;
    if (worlds.length > 0) {
      const list = el(
        "ul",
        { class: "saved-worlds" },
        worlds.map((w) => {
          const b = button("", () => actions.openWorld(w.levelDatPath, { silent: true }), { class: "saved-world", title: w.levelDatPath });
          b.append(el("span", { class: "world-name", text: w.name }), el("span", { class: "world-age", text: formatAge(nowSecs - w.modifiedSecs) }));
          return el("li", {}, [b]);
        }),
      );
      body.replaceChildren(
        el("p", { class: "lead", text: "Select a world or browse for one elsewhere." }),
        list,
        el("div", { class: "start-buttons" }, [button("Browse…", browseFolder), button("Enter Seed Only", showSeedForm)]),
        dropHint,
      );
    } else {
      body.replaceChildren(
        el("p", { class: "lead", text: "Open a world to explore its map, or enter a seed manually." }),
        el("div", { class: "start-buttons" }, [
          button("Open World Folder", browseFolder),
          button("Open level.dat", () => actions.openLevelDatDialog()),
          button("Enter Seed Only", showSeedForm),
        ]),
        dropHint,
      );
    }
  }

  let worlds: SavedWorld[] = [];

  function showSeedForm(): void {
    const seedField = el("input", { attrs: { type: "text", id: "seed-input", placeholder: "Seed (number or text)", "aria-label": "Seed (number or text)" } });
    const version = el(
      "select",
      { attrs: { "aria-label": "Version" } },
      VERSION_ROWS.map((r) => el("option", { text: r.label, attrs: { value: r.key } })),
    );
    const worldType = el(
      "select",
      { attrs: { "aria-label": "World type" } },
      WORLD_TYPES.map((t) => el("option", { text: t.label, attrs: { value: t.id } })),
    );
    const load = () => {
      const seed = parseSeedText(seedField.value);
      if (seed === null) return;
      actions.enterSeed(seed.toString(), version.value, worldType.value);
    };
    seedField.addEventListener("keydown", (ev) => {
      if (ev.key === "Enter") load();
    });
    body.replaceChildren(
      el("div", { class: "seed-form" }, [
        el("label", { text: "Seed (number or text)", attrs: { for: "seed-input" } }),
        el("div", { class: "seed-row" }, [
          seedField,
          button("🎲", () => {
            seedField.value = randomSeed().toString();
            load();
          }, { title: "Random seed", attrs: { "aria-label": "Random seed" } }),
        ]),
        version,
        worldType,
        el("div", { class: "start-buttons" }, [button("View Map", load), button("Back", () => showChoices(worlds))]),
      ]),
    );
    seedField.focus();
  }

  // While files are dragged over the screen the hint says what a drop does;
  // the files themselves arrive through the window's drop event.
  let depth = 0;
  screen.addEventListener("dragenter", (ev) => {
    ev.preventDefault();
    depth++;
    dropHint.textContent = "Drop level.dat to open";
  });
  screen.addEventListener("dragover", (ev) => ev.preventDefault());
  const reset = () => {
    depth = 0;
    dropHint.textContent = "Or drag-and-drop a level.dat here";
  };
  screen.addEventListener("dragleave", () => {
    if (--depth <= 0) reset();
  });
  screen.addEventListener("drop", (ev) => {
    ev.preventDefault();
    reset();
  });

  root.append(screen);
  source.listSavesWorlds().then(
    (list) => {
      worlds = list;
      if (screen.isConnected && !body.querySelector(".seed-form")) showChoices(list);
    },
    () => {
      if (screen.isConnected && !body.querySelector(".seed-form")) showChoices([]);
    },
  );
  return screen;
}
