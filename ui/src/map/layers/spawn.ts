// The spawn layer of the overworld: the world's own spawn ("Set Spawn") and
// the spawn the generator predicts from the seed, a second marker only when
// the two lie more than 8 blocks apart; each pop-up can jump to the other.
// Without a world the predicted spawn is the "Set Spawn"; a Bedrock world has
// no prediction (only Java generation is predicted). The prediction is
// asked for once per generator; a failure is logged and leaves the world's own
// spawn. Runs on the page's script thread.

import L from "leaflet";
import type { DataSource, SlotSet } from "../../data/source";
import { el } from "../../lib/dom";
import { latLngOfBlock } from "../../lib/tiles";
import type { PageState } from "../../state/types";
import { spawnPoints, type SpawnPoint } from "../structures/spawn-points";
import { quietTooltipWithPopup } from "../quiet-tooltip";

export const SPAWN_PANE = "qm-spawn";

function iconOf(p: SpawnPoint): L.DivIcon {
  const dot = el("div", { class: `qm-spawn-dot ${p.kind}`, text: "✦", attrs: { "data-spawn": p.kind } });
  dot.style.background = p.color;
  dot.style.opacity = String(p.opacity);
  return L.divIcon({ className: "qm-spawn", html: dot, iconSize: [20, 20], iconAnchor: [10, 10] });
}

export class SpawnLayer {
  private readonly group = L.layerGroup();
  private key = "";
  private request = 0;

  constructor(
    private readonly map: L.Map,
    private readonly services: { source: DataSource; slotSet(): SlotSet | null },
  ) {
    map.createPane(SPAWN_PANE).style.zIndex = "610";
    this.group.addTo(map);
  }

  sync(s: PageState): void {
    const slot = this.services.slotSet();
    // A world that can no longer be read shows nothing of itself, its spawn neither.
    const d = s.world.unavailable === null ? s.world.seedData : null;
    const overworld = s.world.dimension === "overworld" && d !== null;
    const world = overworld && s.world.levelDatPath ? { x: d!.spawnX, z: d!.spawnZ } : null;
    // Only Java generation is predicted: a Bedrock world shows its own spawn alone.
    const bedrock = d?.edition === "bedrock";
    const predict = overworld && slot !== null && !bedrock;
    const on = predict || (bedrock && world !== null);
    const key = on ? JSON.stringify(predict ? [String(slot!.seed), slot!.slot, slot!.mcVersion, slot!.worldFlags, world] : ["world", world]) : "";
    if (key === this.key) return;
    this.key = key;
    const request = ++this.request;
    this.group.clearLayers();
    if (!on) return;
    this.draw(spawnPoints(world, null));
    if (!predict) return;
    this.services.source.getSpawn(slot!).then(
      (predicted) => {
        if (request !== this.request) return;
        this.draw(spawnPoints(world, predicted));
      },
      (err) => console.warn("Spawn marker error:", err),
    );
  }

  private draw(points: SpawnPoint[]): void {
    this.group.clearLayers();
    for (const p of points) {
      const marker = L.marker(latLngOfBlock(p.x + 0.5, p.z + 0.5), {
        pane: SPAWN_PANE,
        icon: iconOf(p),
        keyboard: false,
        zIndexOffset: p.kind === "set" ? 1000 : 0,
      });
      marker.bindTooltip(el("span", { text: p.title }), { direction: "top", offset: [0, -10] });
      marker.bindPopup(() => this.popup(p), { className: "qm-spawn-popup" });
      quietTooltipWithPopup(marker);
      marker.addTo(this.group);
    }
  }

  private popup(p: SpawnPoint): HTMLElement {
    const root = el("div", { class: "qm-popup" }, [
      el("div", { class: "qm-popup-title", text: p.title }),
      el("div", { class: "qm-popup-coords", text: `X: ${p.x}, Z: ${p.z}` }),
      ...p.lines.map((line) => el("div", { class: "qm-popup-line", text: line })),
    ]);
    const jump = p.jump;
    if (jump) {
      const b = el("button", { class: "qm-follow", text: "Jump there", attrs: { type: "button" } });
      b.addEventListener("click", () => {
        this.map.closePopup();
        this.map.setView(latLngOfBlock(jump.x + 0.5, jump.z + 0.5), Math.max(this.map.getZoom(), 3));
      });
      root.append(b);
    }
    return root;
  }
}
