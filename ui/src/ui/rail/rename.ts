// A name shown as text that turns into a field for renaming: Enter or leaving
// the field saves a non-empty name, Escape keeps the old one. Either the name
// itself is clicked to rename, or (where a click on the name means something
// else) a rename button beside it is.

import { button, el } from "../../lib/dom";

/** A name that becomes a field when clicked (or Enter is pressed on it). */
export function renamable(name: string, title: string, onSave: (name: string) => void): HTMLElement {
  const shown = el("span", { class: "rail-name", text: name, title, attrs: { tabindex: "0", role: "button" } });
  const edit = editor(shown, name, onSave);
  shown.addEventListener("click", edit);
  shown.addEventListener("keydown", (ev) => {
    if (ev.key === "Enter") edit();
  });
  return shown;
}

/**
 * A name whose click does `onClick` (ticking the row's check box), with a
 * rename button ("✎") that turns the name into a field.
 */
export function nameWithRenameButton(
  name: string,
  onClick: () => void,
  buttonTitle: string,
  onSave: (name: string) => void,
): { name: HTMLElement; rename: HTMLButtonElement } {
  const shown = el("span", { class: "rail-name rail-name-plain", text: name });
  const edit = editor(shown, name, onSave);
  shown.addEventListener("click", onClick);
  const rename = button("✎", edit, { class: "rail-small rail-rename", title: buttonTitle, attrs: { "aria-label": buttonTitle } });
  return { name: shown, rename };
}

/** Turns `shown` (while it is in the page) into a field holding `name`. */
function editor(shown: HTMLElement, name: string, onSave: (name: string) => void): () => void {
  return () => {
    if (!shown.isConnected) return;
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
}
