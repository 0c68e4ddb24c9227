// The start screen: the game's saved worlds, opening a world folder or a
// level.dat, or a seed alone with version and world type. Where the program
// has no file dialog (the page served to a browser) it offers to type or
// paste the path instead, with the saved worlds beside the field.

import { isDialogUnavailable, type DataSource, type DialogAnswer } from "../data/source";
import type { SavedWorld } from "../data/types";
import { button, el } from "../lib/dom";
import { formatAge } from "../lib/format";
import { errorText, levelDatOfTypedPath, typedPath, typedPathErrorText } from "../lib/paths";
import { parseSeedText, randomSeed } from "../lib/seed";
import { VERSION_ROWS, WORLD_TYPES } from "../lib/versions";
import { icon } from "./icons";

export interface StartScreenActions {
  /** Loads a world; a failure shows in the error banner. */
  openWorld(levelDatPath: string): void;
  /** Loads a world: null once it shows, else the failure's text, which the caller shows. */
  tryOpenWorld(levelDatPath: string): Promise<string | null>;
  /** Shows a failure (of a dialog command) in the error banner. */
  showError(text: string): void;
  enterSeed(seed: string, version: string, worldType: string): void;
}

export interface StartScreen {
  element: HTMLElement;
  /** Offers to type or paste a path, saying why (no dialog, or a browser drop without a path). */
  askForPath(reason: string): void;
  /** Runs a dialog command: a path opens, null does nothing, no dialog asks for the path. */
  openFromDialog(ask: () => Promise<DialogAnswer>): Promise<void>;
}

export const PATH_FIELD_LABEL = "Path of a world folder or its level.dat";

/**
 * A field for the path of a world folder or level.dat with its "Open" button
 * and a message line; `onOpen` gets the level.dat to open and answers null
 * once the world shows, else the failure's text. A failure shows in the
 * message line, in words about the path as typed, and the field keeps the
 * text to mend.
 */
export function pathEntryForm(reason: string, onOpen: (levelDat: string) => Promise<string | null>, extra: HTMLElement[] = []): HTMLFormElement {
  const field = el("input", {
    attrs: { type: "text", id: "path-input", placeholder: "/home/you/.minecraft/saves/My World", "aria-label": PATH_FIELD_LABEL, spellcheck: "false", autocomplete: "off" },
  });
  const message = el("p", { class: "field-message", attrs: { id: "path-message", role: "status" } });
  const form = el("form", { class: "path-entry", attrs: { id: "path-entry" } }, [
    el("p", { class: "path-reason", text: reason }),
    el("label", { text: PATH_FIELD_LABEL, attrs: { for: "path-input" } }),
    el("div", { class: "seed-row" }, [field, el("button", { text: "Open", attrs: { type: "submit" } })]),
    message,
    ...extra,
  ]);
  const say = (text: string) => {
    message.textContent = text;
    field.setAttribute("aria-invalid", "true");
  };
  form.addEventListener("submit", (ev) => {
    ev.preventDefault();
    const typed = typedPath(field.value);
    const levelDat = levelDatOfTypedPath(field.value);
    if (typed === null || levelDat === null) {
      say("Type or paste the path of a world folder or its level.dat first.");
      return;
    }
    message.textContent = "";
    field.removeAttribute("aria-invalid");
    void onOpen(levelDat).then((error) => {
      if (error === null || !form.isConnected) return;
      say(typedPathErrorText(typed, levelDat, error));
      field.focus();
    });
  });
  return form;
}

export function mountStartScreen(root: HTMLElement, source: DataSource, actions: StartScreenActions, now: () => number = Date.now): StartScreen {
  const screen = el("section", { class: "start-screen", attrs: { id: "start-screen" } });
  const body = el("div", { class: "start-body" });
  screen.append(el("h1", { text: "Quillmere", class: "wordmark" }), body);
  const dropHint = el("p", { class: "drop-hint", text: "Or drag-and-drop a level.dat here" });

  const openFromDialog = async (ask: () => Promise<DialogAnswer>) => {
    try {
      const answer = await ask();
      if (isDialogUnavailable(answer)) askForPath(answer.unavailable);
      else if (answer) actions.openWorld(answer);
    } catch (err) {
      actions.showError(errorText(err));
    }
  };
  const browseFolder = () => void openFromDialog(() => source.selectWorldDir());
  const browseLevelDat = () => void openFromDialog(() => source.selectLevelDat());

  function savedWorldList(worlds: SavedWorld[]): HTMLElement {
    const nowSecs = now() / 1000;
    return el(
      "ul",
      { class: "saved-worlds" },
      worlds.map((w) => {
        const b = button("", () => actions.openWorld(w.levelDatPath), { class: "saved-world", title: w.levelDatPath });
        b.append(el("span", { class: "world-name", text: w.name }), el("span", { class: "world-age", text: formatAge(nowSecs - w.modifiedSecs) }));
        return el("li", {}, [b]);
      }),
    );
  }

  function askForPath(reason: string): void {
    const form = pathEntryForm(reason, (levelDat) => actions.tryOpenWorld(levelDat), [
      el("div", { class: "start-buttons" }, [button("Enter Seed Only", showSeedForm), button("Back", () => showChoices(worlds))]),
    ]);
    const beside = worlds.length > 0 ? [el("div", { class: "path-saves" }, [el("p", { class: "lead", text: "Or pick a saved world:" }), savedWorldList(worlds)])] : [];
    body.replaceChildren(el("div", { class: "path-layout" }, [form, ...beside]), dropHint);
    form.querySelector("input")?.focus();
  }

  function showChoices(worlds: SavedWorld[]): void {
    if (worlds.length > 0) {
      body.replaceChildren(
        el("p", { class: "lead", text: "Select a world or browse for one elsewhere." }),
        savedWorldList(worlds),
        el("div", { class: "start-buttons" }, [button("Browse…", browseFolder), button("Enter Seed Only", showSeedForm)]),
        dropHint,
      );
    } else {
      body.replaceChildren(
        el("p", { class: "lead", text: "Open a world to explore its map, or enter a seed manually." }),
        el("div", { class: "start-buttons" }, [
          button("Open World Folder", browseFolder),
          button("Open level.dat", browseLevelDat),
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
    const seedMessage = el("p", { class: "field-message", attrs: { id: "seed-message", role: "status" } });
    const load = () => {
      const seed = parseSeedText(seedField.value);
      if (seed === null) {
        seedMessage.textContent = "Enter a seed: a number, or any text.";
        seedField.setAttribute("aria-invalid", "true");
        seedField.focus();
        return;
      }
      actions.enterSeed(seed.toString(), version.value, worldType.value);
    };
    seedField.addEventListener("input", () => {
      seedMessage.textContent = "";
      seedField.removeAttribute("aria-invalid");
    });
    seedField.addEventListener("keydown", (ev) => {
      if (ev.key === "Enter") load();
    });
    body.replaceChildren(
      el("div", { class: "seed-form" }, [
        el("label", { text: "Seed (number or text)", attrs: { for: "seed-input" } }),
        el("div", { class: "seed-row" }, [
          seedField,
          iconButton("dice", "Random seed", () => {
            seedField.value = randomSeed().toString();
            load();
          }),
        ]),
        seedMessage,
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
  // The saved worlds fill the choices, unless the user has moved on to the seed form or the path field.
  const busy = () => body.querySelector(".seed-form, .path-entry") !== null;
  source.listSavesWorlds().then(
    (list) => {
      worlds = list;
      if (screen.isConnected && !busy()) showChoices(list);
    },
    () => {
      if (screen.isConnected && !busy()) showChoices([]);
    },
  );
  return { element: screen, askForPath, openFromDialog };
}

function iconButton(name: "dice", label: string, onClick: () => void): HTMLButtonElement {
  const b = button("", onClick, { class: "icon-button", title: label, attrs: { "aria-label": label } });
  b.append(icon(name));
  return b;
}
