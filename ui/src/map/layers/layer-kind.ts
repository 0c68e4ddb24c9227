// What every tile layer kind of the map offers, and what the map view lends
// to them. Each kind lives in its own file in this folder; the map view
// asks each, on every state change, whether its layer is on and under which
// key, and rebuilds the layer when the key changes.
//
// A kind may own caches that outlive its layer's rebuilds; it empties them in
// `sync` when the inputs they belong to change. Everything runs on the page's
// script thread.

import type { DataSource, RequestIds, SlotSet } from "../../data/source";
import type { Store } from "../../state/store";
import type { PageState } from "../../state/types";
import type { GridTileLayer } from "../grid-layer";
import type { OverlayWorkerPool } from "../overlay-pool";
import type { TileWork } from "../tile-work";

/** What the map view lends to its layer kinds. */
export interface LayerContext {
  readonly source: DataSource;
  readonly store: Store;
  readonly work: TileWork;
  readonly requestIds: RequestIds;
  readonly pool: OverlayWorkerPool;
  /** The generator slot set of the current seed, once the generator is set up. */
  slotSet(): SlotSet | null;
  /** The layer of a kind, while it is on the map. */
  layer(name: string): GridTileLayer | null;
}

export interface TileLayerKind {
  /** The layer's name: its class "qm-layer-" + name on the map. */
  readonly name: string;
  /** Empties the kind's caches whose inputs changed; runs before `key` on every state change. */
  sync?(s: PageState): void;
  /** The layer's identity in this state, or null while the layer is off. */
  key(s: PageState): string | null;
  /** A new layer for this state (called when the key changed). */
  build(s: PageState): GridTileLayer;
  /** The layer's opacity in this state (1 when absent). */
  opacity?(s: PageState): number;
}

/** Cache limits shared by several kinds. */
export const TILE_CACHE_LIMIT = 1600;
export const OVERLAY_CACHE_LIMIT = 256;

/** The map pane of the painted outlines and grids, above every tile layer. */
export const GRID_PANE = "qm-grid";
