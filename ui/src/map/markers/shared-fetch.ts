// The one marker call both viewport loaders share: while a
// get_region_markers_cmd call for a world, dimension and chunk box is in
// flight, asking again for the same answers that call instead of a new one.
// Runs on the page's script thread.

import type { RegionMarkers } from "../../data/markers";
import type { DataSource, MarkerChunkBox, WorldRef } from "../../data/source";

export class SharedMarkerFetch {
  private inFlight: { key: string; promise: Promise<RegionMarkers> } | null = null;
  constructor(private readonly source: Pick<DataSource, "getRegionMarkers">) {}

  fetch(world: WorldRef, box: MarkerChunkBox): Promise<RegionMarkers> {
    const key = JSON.stringify([world.worldDir, world.edition, world.dimension, box]);
    if (this.inFlight?.key === key) return this.inFlight.promise;
    const promise = this.source.getRegionMarkers(world, box);
    const entry = { key, promise };
    this.inFlight = entry;
    const done = () => {
      if (this.inFlight === entry) this.inFlight = null;
    };
    promise.then(done, done);
    return promise;
  }
}
