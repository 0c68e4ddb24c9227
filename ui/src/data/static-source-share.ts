// Share links of an exported site: the page's address with the query keys x,
// z, zoom, dim and optionally filters (the JSON of a few view settings). Opening
// one shows that place once the map and the world are ready.

import type { App } from "../app";
import { latLngOfBlock } from "../lib/tiles";

export type ShareDimension = "overworld" | "nether" | "end";

export interface ShareLink {
  x: number;
  z: number;
  zoom: number;
  dim: ShareDimension;
  /** The view settings the link carries, when its filters text is a JSON object. */
  filters: Record<string, unknown> | null;
}

/** The zoom of a link whose zoom is not a number. */
export const SHARE_DEFAULT_ZOOM = 2;

const SHARE_DIMENSIONS: readonly string[] = ["overworld", "nether", "end"];

function numberOf(text: string | null): number {
  return text === null || text.trim() === "" ? Number.NaN : Number(text);
}

/** The share link in a query text ("?x=…"), or null when x, z or dim is missing or invalid. */
export function readShareLink(search: string): ShareLink | null {
  const q = new URLSearchParams(search);
  const x = numberOf(q.get("x"));
  const z = numberOf(q.get("z"));
  const dim = q.get("dim");
  if (!Number.isFinite(x) || !Number.isFinite(z) || dim === null || !SHARE_DIMENSIONS.includes(dim)) return null;
  const zoom = numberOf(q.get("zoom"));
  let filters: Record<string, unknown> | null = null;
  const text = q.get("filters");
  if (text !== null) {
    try {
      const parsed: unknown = JSON.parse(text);
      if (typeof parsed === "object" && parsed !== null && !Array.isArray(parsed)) filters = parsed as Record<string, unknown>;
    } catch {
      filters = null;
    }
  }
  return { x, z, zoom: Number.isFinite(zoom) ? zoom : SHARE_DEFAULT_ZOOM, dim: dim as ShareDimension, filters };
}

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
 * dimension, jumps without animation and removes the query from the address.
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
      app.store.dispatch({ type: "SET_DIMENSION", dimension: link.dim });
      view.map.setView(latLngOfBlock(link.x + 0.5, link.z + 0.5), link.zoom, { animate: false });
      replaceAddress(location.pathname);
    });
  };
  const unsubscribe = app.store.subscribe(tryOpen);
  tryOpen();
}
