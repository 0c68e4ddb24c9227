// The World panel of the rail: saved worlds, the open world's facts and game
// rules, per-world settings, tile pre-generation and the two exports. In an
// exported site it holds the world's facts and game rules alone. The panel
// follows the store while it is mounted; destroy() ends its subscriptions, a
// running pre-generation and an open export dialog.

import { button, el } from "../../lib/dom";
import { gameRuleRows, gameRulesToggleText } from "../../lib/game-rules";
import type { PageState } from "../../state/types";
import type { PanelHandle, RailContext } from "./context";
import { mountSiteExport } from "./export-site";
import { mountTiffExport, type WorldSection } from "./export-tiff";
import { mountPregen } from "./pregen-section";
import { checkbox } from "./world-dom";
import { levelDatTail, serverBrandWarning, worldFacts } from "./world-facts";
import { mountSavedWorlds } from "./world-saves";

const UNLIMITED_CACHE_HINT =
  "When enabled, tile caches are never evicted and the disk PNG cache is preserved across world reloads. Combine with Pre-generate for instant pan and zoom everywhere.";

/** The open world's facts, its game rules and (with `settings`) its "Unlimited cache" setting. */
function mountOpenWorld(ctx: RailContext, settings: boolean): WorldSection {
  const element = el("section", { class: "world-section world-open" });
  let rulesShown = false;
  let state: PageState = ctx.store.getState();

  function render(): void {
    const w = state.world;
    const data = w.seedData;
    if (!data || !w.levelDatPath) {
      element.replaceChildren();
      element.hidden = true;
      return;
    }
    element.hidden = false;
    const parts: HTMLElement[] = [el("p", { class: "world-path", text: levelDatTail(w.levelDatPath), title: w.levelDatPath })];
    if (w.unavailable !== null) {
      // Its facts are no longer true of anything: say why it is gone and offer to open it again.
      const path = w.levelDatPath;
      parts.push(
        el("div", { class: "world-unavailable", attrs: { role: "status" } }, [
          el("p", { class: "world-unavailable-title", text: "This world can no longer be read." }),
          el("p", { class: "world-unavailable-reason", text: w.unavailable }),
          button("Open again", () => void ctx.openWorld(path), { class: "world-reopen" }),
        ]),
      );
      element.replaceChildren(...parts);
      return;
    }
    const brand = serverBrandWarning(data.serverBrands);
    if (brand) parts.push(el("p", { class: "world-brand-warning", text: brand.text, title: brand.tooltip }));
    const facts = el("dl", { class: "world-facts" });
    for (const f of worldFacts(data)) {
      facts.append(
        el("dt", { text: f.label }),
        el("dd", { text: f.value, ...(f.changed ? { class: "changed", title: f.changed } : {}) }),
      );
    }
    parts.push(facts);

    const rows = gameRuleRows(data.gameRules);
    if (rows.length > 0) {
      parts.push(
        button(gameRulesToggleText(rows, rulesShown), () => {
          rulesShown = !rulesShown;
          render();
        }, { class: "link-button game-rules-toggle", attrs: { "aria-expanded": String(rulesShown) } }),
      );
      if (rulesShown) {
        parts.push(
          el(
            "table",
            { class: "game-rules" },
            rows.map((r) =>
              el("tr", r.changedFrom !== null ? { class: "changed", title: `Non-default — vanilla: ${r.changedFrom}` } : {}, [
                el("td", { class: "game-rule-name", text: r.name }),
                el("td", { class: "game-rule-value", text: r.value }),
              ]),
            ),
          ),
        );
      }
    }

    if (settings && w.worldDir) {
      const cache = checkbox("Unlimited cache", w.unlimitedCache, (value) => ctx.store.dispatch({ type: "SET_UNLIMITED_CACHE", value }), UNLIMITED_CACHE_HINT);
      parts.push(el("div", { class: "world-settings" }, [cache.element, el("p", { class: "world-hint", text: UNLIMITED_CACHE_HINT })]));
    }
    element.replaceChildren(...parts);
  }

  render();
  return {
    element,
    update(s) {
      const before = state.world;
      state = s;
      const w = s.world;
      if (w.seedData !== before.seedData || w.levelDatPath !== before.levelDatPath || w.unlimitedCache !== before.unlimitedCache || w.unavailable !== before.unavailable) render();
    },
    destroy() {},
  };
}

export function mountWorldPanel(ctx: RailContext): PanelHandle {
  // An exported site has no other worlds, no program to render or export: its world's facts only.
  const site = !ctx.source.capabilities().opensWorlds;
  const sections: WorldSection[] = site
    ? [mountOpenWorld(ctx, false)]
    : [mountSavedWorlds(ctx), mountOpenWorld(ctx, true), mountPregen(ctx), mountTiffExport(ctx), mountSiteExport(ctx)];
  const element = el("div", { class: "rail-panel-body world-panel" }, sections.map((s) => s.element));
  const exportsNeedWorld = site ? [] : [sections[2], sections[3], sections[4]];
  const showExports = (s: PageState) => {
    for (const sec of exportsNeedWorld) sec.element.hidden = !s.world.levelDatPath || s.world.unavailable !== null;
  };
  showExports(ctx.store.getState());
  const unsubscribe = ctx.store.subscribe((s) => {
    for (const sec of sections) sec.update(s);
    showExports(s);
  });
  return {
    element,
    destroy() {
      unsubscribe();
      for (const sec of sections) sec.destroy();
    },
  };
}
