// What a rail panel gets from the page: the store, the data source, the map
// (null until a world or seed is open) and the page's own ways to open a world
// and report an error in the banner. Panels run on the page's script thread.

import type { DataSource } from "../../data/source";
import type { MapView } from "../../map/map-view";
import type { RouteTimes } from "../../map/route-times";
import type { KeyValueStore } from "../../state/storage";
import type { Store } from "../../state/store";

export interface RailContext {
  store: Store;
  source: DataSource;
  storage: KeyValueStore;
  map(): MapView | null;
  /** Every route's legs and travel time, as the route card shows them. */
  routeTimes: RouteTimes;
  /** Opens the world of a folder or level.dat path; failures go to the error banner. */
  openWorld(path: string): Promise<void>;
  /** Opens the world of a level.dat path: null once it shows, else the failure's text (shown nowhere). */
  tryOpenWorld(path: string): Promise<string | null>;
  /** Shows a text in the page's error banner. */
  showError(text: string): void;
  /** Whether surface tiles are being read right now (the Seed panel's "Reading region files…"). */
  chunkTilesLoading?(): boolean;
}

/** A mounted panel: its element, and what to release when it is removed. */
export interface PanelHandle {
  element: HTMLElement;
  destroy(): void;
}
