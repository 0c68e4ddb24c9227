// A name shown as text that turns into a field on click: Enter or leaving the
// field saves a non-empty name, Escape keeps the old one.

import { el } from "../../lib/dom";

export function renamable(name: string, title: string, onSave: (name: string) => void): HTMLElement {
  const shown = el("span", { class: "rail-name", text: name, title, attrs: { tabindex: "0", role: "button" } });
  const edit = () => {
    const field = el("input", { class: "rail-name-field", attrs: { type: "text", "aria-label": "Name" } });
    field.value = name;
    let done = false;
    const finish = (save: boolean) => {
      if (done) return;
      done = true;
      const text = field.value.trim();
      field.replaceWith(shown);
      if (save && text !== "" && text !== name) onSave(text);
    };
    field.addEventListener("keydown", (ev) => {
      if (ev.key === "Enter") finish(true);
      else if (ev.key === "Escape") finish(false);
      ev.stopPropagation();
    });
    field.addEventListener("blur", () => finish(true));
    shown.replaceWith(field);
    field.focus();
    field.select();
  };
  shown.addEventListener("click", edit);
  shown.addEventListener("keydown", (ev) => {
    if (ev.key === "Enter") edit();
  });
  return shown;
}
