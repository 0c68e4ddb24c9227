// The World panel's "My Worlds": the game's saved worlds without the open one,
// five at first and the rest behind "{} more…", and the ways to open another
// world ("Browse…", or "Change world" / "Open world folder" when the game has
// no saved worlds). Where the program shows no dialog, a typed path opens the
// world instead; its failure shows beside the field, which keeps the text.
// Other loading failures go to the page's error banner.

import { isDialogUnavailable } from "../../data/source";
import type { SavedWorld } from "../../data/types";
import { button, el } from "../../lib/dom";
import { formatAge } from "../../lib/format";
import { errorText } from "../../lib/paths";
import type { PageState } from "../../state/types";
import { pathEntryForm } from "../start-screen";
import type { RailContext } from "./context";
import type { WorldSection } from "./export-tiff";

export const SAVED_WORLDS_SHOWN = 5;

export function mountSavedWorlds(ctx: RailContext, now: () => number = Date.now): WorldSection {
  const list = el("ul", { class: "saved-worlds world-saves-list" });
  const more = el("div", { class: "world-saves-more" });
  const actions = el("div", { class: "world-buttons" });
  const typed = el("div", { class: "world-typed-path" });
  const element = el("section", { class: "world-section world-saves" }, [el("h3", { text: "My Worlds" }), list, more, actions, typed]);

  let worlds: SavedWorld[] | null = null;
  let expanded = false;
  let state: PageState = ctx.store.getState();

  const browse = async () => {
    typed.replaceChildren();
    try {
      const answer = await ctx.source.selectWorldDir();
      if (isDialogUnavailable(answer)) {
        typed.append(
          pathEntryForm(answer.unavailable, async (levelDat) => {
            const error = await ctx.tryOpenWorld(levelDat);
            if (error === null) typed.replaceChildren();
            return error;
          }, [el("div", { class: "start-buttons" }, [button("Cancel", () => typed.replaceChildren())])]),
        );
        typed.querySelector("input")?.focus();
      } else if (answer) {
        await ctx.openWorld(answer);
      }
    } catch (err) {
      ctx.showError(errorText(err));
    }
  };

  function render(): void {
    // A world that can no longer be read stays in the list, to be opened again once it is back.
    const open = state.world.unavailable === null ? state.world.levelDatPath : null;
    const others = (worlds ?? []).filter((w) => w.levelDatPath !== open);
    const shown = expanded ? others : others.slice(0, SAVED_WORLDS_SHOWN);
    const nowSecs = now() / 1000;
    list.replaceChildren(
      ...shown.map((w) => {
        const b = button("", () => void ctx.openWorld(w.levelDatPath), { class: "saved-world", title: w.levelDatPath });
        b.append(el("span", { class: "world-name", text: w.name }));
        if (w.edition === "bedrock") b.append(el("span", { class: "world-badge", text: "Bedrock" }));
        b.append(el("span", { class: "world-age", text: formatAge(nowSecs - w.modifiedSecs) }));
        return el("li", {}, [b]);
      }),
    );
    more.replaceChildren();
    if (others.length > SAVED_WORLDS_SHOWN) {
      more.append(
        expanded
          ? button("show less", () => ((expanded = false), render()), { class: "link-button" })
          : button(`${others.length - SAVED_WORLDS_SHOWN} more…`, () => ((expanded = true), render()), { class: "link-button" }),
      );
    }
    const label = others.length > 0 ? "Browse…" : open ? "Change world" : "Open world folder";
    actions.replaceChildren(button(label, () => void browse()));
  }

  ctx.source.listSavesWorlds().then(
    (list) => {
      worlds = list;
      render();
    },
    () => {
      worlds = [];
      render();
    },
  );
  render();

  return {
    element,
    update(s) {
      const changed = s.world.levelDatPath !== state.world.levelDatPath || s.world.seedData !== state.world.seedData || s.world.unavailable !== state.world.unavailable;
      state = s;
      if (changed) render();
    },
    destroy() {},
  };
}
