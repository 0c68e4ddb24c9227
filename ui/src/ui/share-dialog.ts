// The exported site's "Copy link to here" dialog, opened from the map's
// context menu: the link to a block at the current zoom, optionally with the
// current filters, in a read-only field and copied with one button. One dialog
// at a time; it lives until "Close", Escape or a click beside its box.

import { type ShareDimension, shareLinkUrl } from "../data/static-source-share";
import { button, copyText, el } from "../lib/dom";
import { shareFiltersOf } from "../state/share-link";
import type { ViewSettings } from "../state/types";

export const SHARE_DIALOG_TITLE = "Copy link to here";
export const INCLUDE_FILTERS_LABEL = "Include current filters (which layers are on, opacity, biome mode)";
/** How long "Copy" reads "Copied!". */
export const COPIED_MS = 1500;

const DIMENSION_NAMES: Record<ShareDimension, string> = { overworld: "the Overworld", nether: "the Nether", end: "the End" };

export interface SharePlace {
  x: number;
  z: number;
  zoom: number;
  dim: ShareDimension;
}

/** The dialog's sentence about where the link leads. */
export function shareDialogText(place: SharePlace): string {
  return `Opening this link jumps straight to ${Math.round(place.x)}, ${Math.round(place.z)} in ${DIMENSION_NAMES[place.dim]} at this zoom level.`;
}

/** The link the dialog offers: with the view's filters when they are included. */
export function shareDialogLink(pageHref: string, place: SharePlace, view: ViewSettings, includeFilters: boolean): string {
  return shareLinkUrl(pageHref, place, includeFilters ? shareFiltersOf(view) : undefined);
}

export function isShareDimension(d: string): d is ShareDimension {
  return d === "overworld" || d === "nether" || d === "end";
}

let open: { close(): void } | null = null;

/** Opens the dialog for a place; `view` gives the filters at the moment the box is ticked. */
export function openShareDialog(place: SharePlace, view: () => ViewSettings, pageHref: () => string = () => location.href): void {
  open?.close();
  const overlay = el("div", { class: "share-dialog", attrs: { role: "dialog", "aria-modal": "true", "aria-label": SHARE_DIALOG_TITLE } });
  const field = el("input", { class: "share-link", attrs: { type: "text", readonly: "", "aria-label": "Link", spellcheck: "false" } });
  const include = el("input", { attrs: { type: "checkbox", class: "share-include" } });
  const fill = () => {
    field.value = shareDialogLink(pageHref(), place, view(), include.checked);
  };
  field.addEventListener("focus", () => field.select());
  include.addEventListener("change", fill);
  let timer = 0;
  const copy = button("Copy", () => {
    fill();
    void copyText(field.value).then((copied) => {
      // Where the browser refuses the clipboard (a page served without https), the selected link is left to copy by hand.
      if (!copied) {
        field.focus();
        field.select();
        return;
      }
      copy.textContent = "Copied!";
      clearTimeout(timer);
      timer = window.setTimeout(() => (copy.textContent = "Copy"), COPIED_MS);
    });
  }, { class: "share-copy" });
  const onKey = (ev: KeyboardEvent) => {
    if (ev.key === "Escape") close();
  };
  const close = () => {
    clearTimeout(timer);
    document.removeEventListener("keydown", onKey);
    overlay.remove();
    if (open === handle) open = null;
  };
  const handle = { close };
  overlay.addEventListener("pointerdown", (ev) => {
    if (ev.target === overlay) close();
  });
  document.addEventListener("keydown", onKey);
  fill();
  overlay.append(
    el("div", { class: "share-box" }, [
      el("h2", { text: SHARE_DIALOG_TITLE }),
      el("p", { class: "share-text", text: shareDialogText(place) }),
      field,
      el("label", { class: "share-include-row" }, [include, " ", INCLUDE_FILTERS_LABEL]),
      el("div", { class: "share-buttons" }, [button("Close", close), copy]),
    ]),
  );
  document.body.append(overlay);
  open = handle;
  field.focus();
}
