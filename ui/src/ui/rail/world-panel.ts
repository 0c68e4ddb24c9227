// The World panel of the rail: saved worlds, the open world's facts and game
// rules, per-world settings, tile pre-generation and the two exports.

import { el } from "../../lib/dom";
import type { PanelHandle, RailContext } from "./context";

export function mountWorldPanel(_ctx: RailContext): PanelHandle {
  const element = el("div", { class: "rail-panel-body world-panel" });
  return { element, destroy() {} };
}
