// Reference shapes drawn over the map: the spawn chunks around the world
// spawn, the chunks the world keeps loaded by tickets (force-loaded and
// others), and the world border. Vector shapes in the grid pane, redrawn when
// their inputs change.
//
// One instance per map, kept for the map's life; it runs on the page's script
// thread. An answer of `list_chunk_tickets` for a view that has moved on is
// dropped.

import L from "leaflet";
import type { DataSource } from "../../data/source";
import { latLngOfBlock } from "../../lib/tiles";
import { worldOf } from "../../state/selectors";
import type { Store } from "../../state/store";
import type { PageState } from "../../state/types";
import { GRID_PANE } from "./layer-kind";
import { borderRect, borderTooltip, spawnChunks, spawnChunksTooltip, ticketTooltip, type BlockRect } from "./reference-shapes";

const bounds = (r: BlockRect) => L.latLngBounds(latLngOfBlock(r.x0, r.z0), latLngOfBlock(r.x1, r.z1));

export class ReferenceLayers {
  private readonly spawn = L.layerGroup();
  private readonly forced = L.layerGroup();
  private readonly border = L.layerGroup();
  private keys = { spawn: "", forced: "", border: "" };
  private forcedRequest = 0;

  constructor(
    map: L.Map,
    private readonly deps: { source: DataSource; store: Store },
  ) {
    for (const g of [this.spawn, this.forced, this.border]) g.addTo(map);
    deps.store.subscribe((s) => this.sync(s));
    this.sync(deps.store.getState());
  }

  private sync(s: PageState): void {
    const world = worldOf(s);
    const d = s.world.seedData;
    const v = s.view;

    const spawnKey = v.showSpawnChunks && world && d && s.world.dimension === "overworld" ? [world.worldDir, d.spawnX, d.spawnZ, d.spawnChunkRadius].join("|") : "";
    if (spawnKey !== this.keys.spawn) {
      this.keys.spawn = spawnKey;
      this.spawn.clearLayers();
      if (spawnKey && d) {
        const sc = spawnChunks(d.spawnX, d.spawnZ, d.spawnChunkRadius);
        L.rectangle(bounds(sc.rect), { pane: GRID_PANE, color: "#22d3ee", weight: 2, dashArray: "6 4", fill: true, fillOpacity: 0.05, className: "qm-spawn-chunks" })
          .bindTooltip(spawnChunksTooltip(sc), { sticky: true })
          .addTo(this.spawn);
      }
    }

    const forcedKey = v.showForcedChunks && world ? [world.worldDir, world.edition, world.dimension, s.world.worldLoadCount, s.world.lastUpdate].join("|") : "";
    if (forcedKey !== this.keys.forced) {
      this.keys.forced = forcedKey;
      const request = ++this.forcedRequest;
      if (!forcedKey || !world) this.forced.clearLayers();
      else {
        this.deps.source.listChunkTickets(world).then(
          (tickets) => {
            if (request !== this.forcedRequest) return;
            this.forced.clearLayers();
            for (const t of tickets) {
              if (!Number.isFinite(t.chunkX) || !Number.isFinite(t.chunkZ)) continue;
              const rect = { x0: t.chunkX * 16, z0: t.chunkZ * 16, x1: t.chunkX * 16 + 16, z1: t.chunkZ * 16 + 16 };
              L.rectangle(bounds(rect), { pane: GRID_PANE, color: "#f472b6", weight: 1.5, fillOpacity: 0.25, className: "qm-forced-chunk" })
                .bindTooltip(ticketTooltip(t), { sticky: true })
                .addTo(this.forced);
            }
          },
          () => {
            if (request === this.forcedRequest) this.forced.clearLayers();
          },
        );
      }
    }

    const rect = d ? borderRect(d.borderCenterX, d.borderCenterZ, d.borderSize) : null;
    const borderKey = v.showWorldBorder && world && d && rect && s.world.dimension !== "end" ? [world.worldDir, d.borderCenterX, d.borderCenterZ, d.borderSize].join("|") : "";
    if (borderKey !== this.keys.border) {
      this.keys.border = borderKey;
      this.border.clearLayers();
      if (borderKey && d && rect) {
        L.rectangle(bounds(rect), { pane: GRID_PANE, color: "#f87171", weight: 2, dashArray: "8 6", fill: false, className: "qm-world-border" })
          .bindTooltip(borderTooltip(d.borderCenterX, d.borderCenterZ, d.borderSize!), { sticky: true })
          .addTo(this.border);
      }
    }
  }
}
