// Share links of an exported site: the page's address with the query keys x,
// z, zoom, dim and optionally filters (the JSON of a few view settings). Opening
// one shows that place once the map and the world are ready. Reading a link
// (and checking its filters) is ../lib/share-link.ts.

import type { App } from "../app";
import type { ShareLink } from "../lib/share-link";
import { latLngOfBlock } from "../lib/tiles";

export type ShareDimension = "overworld" | "nether" | "end";

/** The link to a place: the page's address without fragment or query, then x, z (rounded), zoom, dim and the filters. */
export function shareLinkUrl(pageHref: string, place: { x: number; z: number; zoom: number; dim: ShareDimension }, filters?: Record<string, unknown>): string {
  const url = new URL(pageHref);
  url.hash = "";
  const q = new URLSearchParams();
  q.set("x", String(Math.round(place.x)));
  q.set("z", String(Math.round(place.z)));
  q.set("zoom", String(place.zoom));
  q.set("dim", place.dim);
  if (filters) q.set("filters", JSON.stringify(filters));
  url.search = q.toString();
  return url.toString();
}

/**
 * Shows the link's place once the map and the world exist: switches the
 * dimension, applies the link's filters, jumps without animation and removes
 * the query from the address.
 */
export function openShareLinkWhenReady(app: App, link: ShareLink, replaceAddress: (url: string) => void): void {
  let done = false;
  const tryOpen = () => {
    const view = app.map();
    if (done || !view || !app.store.getState().world.seedData) return;
    done = true;
    unsubscribe();
    // After the map's own first fit to the spawn, which runs on the same state change.
    queueMicrotask(() => {
      app.store.dispatch({ type: "SET_DIMENSION", dimension: link.dimension });
      if (Object.keys(link.filters).length > 0) app.store.dispatch({ type: "APPLY_SHARE_LINK_FILTERS", filters: link.filters });
      view.map.setView(latLngOfBlock(link.x + 0.5, link.z + 0.5), link.zoom, { animate: false });
      replaceAddress(location.pathname);
    });
  };
  const unsubscribe = app.store.subscribe(tryOpen);
  tryOpen();
}
