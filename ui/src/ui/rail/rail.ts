// The rail on the left of the window: six icon buttons, each opening its
// panel; clicking the open one closes it (its content is dropped 200 ms
// later). "Layers" is open at start. The panel's right edge can be dragged to
// resize it (200 to 600 pixels, divided by the interface scale); the width is
// stored at the end of a drag. The rail is scaled by the interface scale.
//
// The rail owns the mounted panel and releases it when it closes; it runs on
// the page's script thread.

import { el } from "../../lib/dom";
import { clampRailWidth, loadRailWidth, saveRailWidth } from "../../state/storage";
import type { PageState } from "../../state/types";
import type { PanelHandle, RailContext } from "./context";
import { mountLayersPanel } from "./layers-panel";
import { worldDataLabel } from "./level-name";
import { mountSavedPanel } from "./saved-panel";
import { mountSeedPanel } from "./seed-panel";
import { mountSettingsPanel } from "./settings-panel";
import { mountWorldDataPanel } from "./world-data-panel";
import { mountWorldPanel } from "./world-panel";

/** Below this width the rail is a strip under the map and its panel opens over the map (see style.css). */
export const NARROW_WINDOW = "(max-width: 720px)";

/** How long a closed panel's content stays for its drop animation. */
export const CLOSE_DROP_MS = 200;

export type PanelId = "world" | "layers" | "seed" | "worldData" | "saved" | "settings";

interface PanelDef {
  id: PanelId;
  glyph: string;
  label: (s: PageState) => string;
  mount: (ctx: RailContext) => PanelHandle;
}

const PANELS: PanelDef[] = [
  { id: "world", glyph: "⌂", label: () => "World", mount: mountWorldPanel },
  { id: "layers", glyph: "≡", label: () => "Layers", mount: mountLayersPanel },
  { id: "seed", glyph: "✱", label: () => "Seed", mount: mountSeedPanel },
  { id: "worldData", glyph: "◈", label: (s) => worldDataLabel(s.world.seedData?.levelName, s.world.levelDatPath ? s.world.worldDir : null), mount: mountWorldDataPanel },
  { id: "saved", glyph: "⚑", label: () => "Saved", mount: mountSavedPanel },
  { id: "settings", glyph: "⚙", label: () => "Settings", mount: mountSettingsPanel },
];

export interface Rail {
  element: HTMLElement;
  /** The open panel, or null. */
  openPanel(): PanelId | null;
  /** Opens a panel, or closes the open one when it is asked again. */
  toggle(id: PanelId): void;
  destroy(): void;
}

export function mountRail(ctx: RailContext): Rail {
  const { store, storage } = ctx;
  const buttons = el("nav", { class: "rail-buttons", attrs: { "aria-label": "Panels" } });
  const panel = el("div", { class: "rail-panel", attrs: { id: "rail-panel" } });
  const handle = el("div", { class: "rail-resize", title: "Drag to resize", attrs: { role: "separator", "aria-orientation": "vertical" } });
  const element = el("aside", { class: "rail", attrs: { id: "rail" } }, [buttons, panel]);
  let width = loadRailWidth(storage);
  let open: { id: PanelId; handle: PanelHandle; box: HTMLElement } | null = null;
  const dropping = new Set<number>();

  const byId = new Map<PanelId, HTMLButtonElement>();
  for (const def of PANELS) {
    const b = el("button", { class: "rail-button", attrs: { type: "button", "data-panel": def.id, "aria-pressed": "false" } }, [
      el("span", { class: "rail-glyph", text: def.glyph, attrs: { "aria-hidden": "true" } }),
      el("span", { class: "rail-button-label" }),
    ]);
    b.addEventListener("click", () => toggle(def.id));
    byId.set(def.id, b);
    buttons.append(b);
  }

  // The version tag sits at the foot of the button column, where it covers no panel row and no button.
  const tag = document.getElementById("version-tag");
  const tagHome = tag?.parentElement ?? null;
  if (tag) buttons.append(tag);

  function labels(s: PageState): void {
    for (const def of PANELS) {
      const b = byId.get(def.id)!;
      const text = def.label(s);
      const span = b.querySelector(".rail-button-label")!;
      if (span.textContent !== text) span.textContent = text;
      b.title = text;
      if (open?.id === def.id) open.box.querySelector(".rail-panel-title")!.textContent = text;
    }
  }

  function layout(): void {
    panel.style.width = `${width}px`;
    panel.hidden = open === null;
    for (const [id, b] of byId) {
      b.classList.toggle("active", open?.id === id);
      b.setAttribute("aria-pressed", String(open?.id === id));
    }
  }

  function close(): void {
    if (!open) return;
    const closing = open;
    open = null;
    closing.box.classList.add("closing");
    // The content drops a moment later, after its closing animation.
    const timer = window.setTimeout(() => {
      dropping.delete(timer);
      closing.handle.destroy();
      closing.box.remove();
      layout();
    }, CLOSE_DROP_MS);
    dropping.add(timer);
    for (const b of byId.values()) {
      b.classList.remove("active");
      b.setAttribute("aria-pressed", "false");
    }
  }

  function show(id: PanelId): void {
    // A panel still dropping goes at once when another opens.
    for (const t of dropping) window.clearTimeout(t);
    dropping.clear();
    for (const old of panel.querySelectorAll(".rail-panel-box.closing")) old.remove();
    if (open) {
      open.handle.destroy();
      open.box.remove();
    }
    const def = PANELS.find((p) => p.id === id)!;
    const h = def.mount(ctx);
    const box = el("div", { class: "rail-panel-box", attrs: { "data-panel": id } }, [el("h2", { class: "rail-panel-title", text: def.label(store.getState()) }), h.element]);
    panel.replaceChildren(box, handle);
    open = { id, handle: h, box };
    layout();
  }

  function toggle(id: PanelId): void {
    if (open?.id === id) close();
    else show(id);
  }

  // Dragging the panel's right edge.
  handle.addEventListener("pointerdown", (ev) => {
    ev.preventDefault();
    const startX = ev.clientX;
    const startWidth = width;
    const scale = store.getState().view.uiScale || 1;
    handle.setPointerCapture(ev.pointerId);
    const move = (e: PointerEvent) => {
      width = clampRailWidth(startWidth + (e.clientX - startX) / scale);
      panel.style.width = `${width}px`;
    };
    const up = () => {
      handle.removeEventListener("pointermove", move);
      handle.removeEventListener("pointerup", up);
      handle.removeEventListener("pointercancel", up);
      saveRailWidth(storage, width);
    };
    handle.addEventListener("pointermove", move);
    handle.addEventListener("pointerup", up);
    handle.addEventListener("pointercancel", up);
  });

  const scale = (s: PageState) => {
    element.style.zoom = String(s.view.uiScale || 1);
  };
  const unsubscribe = store.subscribe((s, prev) => {
    if (s.world.seedData !== prev.world.seedData || s.world.worldDir !== prev.world.worldDir) labels(s);
    if (s.view.uiScale !== prev.view.uiScale) scale(s);
  });
  labels(store.getState());
  scale(store.getState());
  // In a narrow window the panel opens over the map, so none covers it at start.
  if (!window.matchMedia?.(NARROW_WINDOW).matches) show("layers");
  else layout();

  return {
    element,
    openPanel: () => open?.id ?? null,
    toggle,
    destroy() {
      unsubscribe();
      if (tag && tagHome) tagHome.append(tag);
      for (const t of dropping) window.clearTimeout(t);
      open?.handle.destroy();
      open = null;
    },
  };
}
