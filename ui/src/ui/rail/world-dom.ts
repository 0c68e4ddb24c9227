// Small building blocks of the World panel's sections: a collapsible section
// with a status beside its title, a labelled check box, and a field for a
// typed path where the program can show no dialog. Elements live on the
// page's script thread.

import { button, el } from "../../lib/dom";
import { isAbsolutePath } from "./export-plan";

export interface Collapsible {
  element: HTMLElement;
  body: HTMLElement;
  /** The short status shown beside the title while the section is collapsed. */
  setStatus(text: string): void;
  isOpen(): boolean;
}

export function collapsible(title: string, cls: string, onOpen: () => void = () => {}): Collapsible {
  const status = el("span", { class: "world-section-status" });
  const body = el("div", { class: "world-section-body" });
  body.hidden = true;
  const head = button("", () => {
    body.hidden = !body.hidden;
    head.setAttribute("aria-expanded", String(!body.hidden));
    status.hidden = !body.hidden;
    if (!body.hidden) onOpen();
  }, { class: "world-section-head", attrs: { "aria-expanded": "false" } });
  head.append(el("span", { class: "world-section-title", text: title }), status);
  const element = el("section", { class: "world-section " + cls }, [head, body]);
  return {
    element,
    body,
    setStatus(text) {
      status.textContent = text;
    },
    isOpen: () => !body.hidden,
  };
}

export function checkbox(
  label: string,
  checked: boolean,
  onChange: (checked: boolean) => void,
  title?: string,
): { element: HTMLLabelElement; input: HTMLInputElement; text: HTMLSpanElement } {
  const input = el("input", { attrs: { type: "checkbox" } });
  input.checked = checked;
  input.addEventListener("change", () => onChange(input.checked));
  // The text is an element of its own: it wraps between words beside the box, never within one.
  const text = el("span", { class: "world-check-text", text: label });
  const element = el("label", { class: "world-check", ...(title !== undefined ? { title } : {}) }, [input, text]);
  return { element, input, text };
}

/**
 * A field for an output path typed by hand, with "Use" and "Cancel"; `onUse`
 * gets the trimmed text once it is an absolute path.
 */
export function outputPathForm(
  reason: string,
  label: string,
  initial: string,
  onUse: (path: string) => void,
  onCancel: () => void,
): HTMLFormElement {
  const field = el("input", { class: "output-path-input", attrs: { type: "text", "aria-label": label, spellcheck: "false", autocomplete: "off" } });
  field.value = initial;
  const message = el("p", { class: "field-message", attrs: { role: "status" } });
  const form = el("form", { class: "output-path" }, [
    el("p", { class: "path-reason", text: reason }),
    el("label", {}, [label, field]),
    el("div", { class: "start-buttons" }, [el("button", { text: "Use", attrs: { type: "submit" } }), button("Cancel", onCancel)]),
    message,
  ]);
  form.addEventListener("submit", (ev) => {
    ev.preventDefault();
    const p = field.value.trim();
    if (!isAbsolutePath(p)) {
      message.textContent = "Type the full path, beginning with / (or a drive letter on Windows).";
      field.setAttribute("aria-invalid", "true");
      return;
    }
    onUse(p);
  });
  return form;
}
