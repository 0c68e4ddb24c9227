// Small building blocks of the rail's panels: switches, check boxes, opacity
// sliders, steppers, collapsible sections, and a binder that keeps every
// control of a panel in line with the state without rebuilding it (so a
// slider being dragged or a field being typed in is never replaced).
//
// Everything runs on the page's script thread.

import { button, el } from "../../lib/dom";
import type { PageState } from "../../state/types";

type Update = (s: PageState) => void;

/** Keeps a panel's controls in line with the state. */
export class Binder {
  private readonly updates: Update[] = [];

  on(update: Update): void {
    this.updates.push(update);
  }

  run(s: PageState): void {
    for (const u of this.updates) u(s);
  }
}

/**
 * A part of a panel rebuilt only when its signature changes: for lists
 * (structures, pins, groups) whose rows come and go.
 */
export function dynamic(binder: Binder, element: HTMLElement, signature: (s: PageState) => string, build: (s: PageState) => (Node | string)[]): HTMLElement {
  let last: string | null = null;
  binder.on((s) => {
    const sig = signature(s);
    if (sig === last) return;
    last = sig;
    element.replaceChildren(...build(s));
  });
  return element;
}

export interface CheckOptions {
  checked: (s: PageState) => boolean;
  onChange: (checked: boolean) => void;
  disabled?: (s: PageState) => boolean;
  /** The tooltip while disabled, when it says more than the usual one. */
  disabledTitle?: (s: PageState) => string | null;
  /** Hot key shown next to the label. */
  hotkey?: string;
  /** Explanation shown as the row's tooltip and behind an "i" mark. */
  info?: string;
  title?: string;
  /** A switch (role "switch") or a plain check box. */
  kind?: "switch" | "check";
  name?: string;
}

/** A labelled switch or check box. */
export function checkRow(binder: Binder, label: string, o: CheckOptions): HTMLLabelElement {
  const input = el("input", { attrs: { type: "checkbox" } });
  if (o.kind !== "check") input.setAttribute("role", "switch");
  if (o.name) input.dataset.name = o.name;
  input.addEventListener("change", () => o.onChange(input.checked));
  const row = el("label", { class: o.kind === "check" ? "rail-check" : "rail-switch", title: o.title ?? o.info }, [
    input,
    el("span", { class: "rail-label", text: label }),
    o.hotkey ? el("kbd", { class: "rail-hotkey", text: o.hotkey, title: `Hot key ${o.hotkey}` }) : null,
    o.info ? el("span", { class: "rail-info", text: "i", title: o.info, attrs: { "aria-label": o.info } }) : null,
  ]);
  binder.on((s) => {
    input.checked = o.checked(s);
    const off = o.disabled?.(s) ?? false;
    input.disabled = off;
    row.classList.toggle("disabled", off);
    const why = off ? (o.disabledTitle?.(s) ?? null) : null;
    const title = why ?? o.title ?? o.info;
    if (title !== undefined) row.title = title;
    else row.removeAttribute("title");
  });
  return row;
}

/** "Opacity": a slider from 0 to 1 in steps of 0.05 that shows the percentage. */
export function opacityRow(binder: Binder, value: (s: PageState) => number, onInput: (v: number) => void): HTMLElement {
  const input = el("input", { attrs: { type: "range", min: "0", max: "1", step: "0.05", "aria-label": "Opacity" } });
  const shown = el("span", { class: "rail-value" });
  input.addEventListener("input", () => onInput(Number(input.value)));
  binder.on((s) => {
    const v = value(s);
    if (Number(input.value) !== v) input.value = String(v);
    shown.textContent = `${Math.round(v * 100)}%`;
  });
  return el("label", { class: "rail-slider" }, [el("span", { class: "rail-label", text: "Opacity" }), input, shown]);
}

/** A number stepper: "−", the value, "+", confined to [min, max]. */
export function stepperRow(binder: Binder, label: string, min: number, max: number, value: (s: PageState) => number, onSet: (v: number) => void, step = 1): HTMLElement {
  const shown = el("span", { class: "rail-value" });
  const down = button("−", () => onSet(Math.max(min, value(current!) - step)), { attrs: { "aria-label": `${label}: lower` } });
  const up = button("+", () => onSet(Math.min(max, value(current!) + step)), { attrs: { "aria-label": `${label}: raise` } });
  let current: PageState | null = null;
  binder.on((s) => {
    current = s;
    const v = value(s);
    shown.textContent = String(v);
    down.disabled = v <= min;
    up.disabled = v >= max;
  });
  return el("div", { class: "rail-stepper" }, [el("span", { class: "rail-label", text: label }), el("span", { class: "rail-stepper-controls" }, [down, shown, up])]);
}

/** A titled group of rows. */
export function section(title: string, rows: (Node | null)[], extra: Node[] = []): HTMLElement {
  return el("section", { class: "rail-section" }, [el("h3", { class: "rail-section-title" }, [title, ...extra]), ...rows]);
}

/** A section that opens and closes on its title; `open` is the starting state. */
export function collapsible(title: Node | string, body: HTMLElement, open: boolean, onToggle?: (open: boolean) => void): HTMLElement {
  const head = el("button", { class: "rail-collapse", attrs: { type: "button", "aria-expanded": String(open) } }, [el("span", { class: "rail-chevron", text: open ? "▾" : "▸" }), title]);
  body.hidden = !open;
  head.addEventListener("click", () => {
    body.hidden = !body.hidden;
    head.setAttribute("aria-expanded", String(!body.hidden));
    head.querySelector(".rail-chevron")!.textContent = body.hidden ? "▸" : "▾";
    onToggle?.(!body.hidden);
  });
  return el("div", { class: "rail-collapsible" }, [head, body]);
}
