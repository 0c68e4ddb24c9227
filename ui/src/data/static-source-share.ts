// Share links of an exported site: the page's address with the query keys x,
// z, zoom, dim and optionally filters (the JSON of a few view settings). Opening
// one shows that place once the map and the world are ready (the app does
// that). Reading a link (and checking its filters) is ../state/share-link.ts.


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
