// The world's players and their respawn points on the map. Each player of the
// world summary stands at its position in its own dimension; a Nether player
// is projected into the overworld (× 8) and an overworld player into the
// Nether (÷ 8, rounded down); End players show only in the End. With the
// spawn-radius view on, a player in this dimension gets the block-exact
// no-spawn disc of 24 blocks and the 128-block despawn circle. Texts from the
// world go into the page as text only.
//
// The layer owns its markers; it redraws when the world summary, the
// dimension or the spawn-radius view changes. Runs on the page's script thread.

import L from "leaflet";
import { dimensionOfGameId, type LevelInfo, type PlayerInfo } from "../../data/types";
import { button, el } from "../../lib/dom";
import { latLngOfBlock } from "../../lib/tiles";
import type { PageState } from "../../state/types";

export const PLAYER_COLOURS = ["#e74c3c", "#f39c12", "#2ecc71", "#3498db", "#9b59b6", "#1abc9c", "#e91e63", "#cddc39"];
export const NO_SPAWN_RADIUS = 24;
export const DESPAWN_RADIUS = 128;
export const BED_COLOUR = "#c0392b";

/** Ring colour of the player with this index; the glow is the same colour at alpha 0.4. */
export function playerColour(index: number): string {
  return PLAYER_COLOURS[index % PLAYER_COLOURS.length];
}

export interface PlacedPlayer {
  player: PlayerInfo;
  index: number;
  x: number;
  y: number | null;
  z: number;
  /** Shown at a position converted from the player's own dimension. */
  projected: boolean;
}

const dimensionOf = (id: string | null | undefined) => dimensionOfGameId(id) ?? (id === "overworld" || id === "nether" || id === "end" ? id : "overworld");

/** Where a player shows in a dimension, or null when not there. */
export function placePlayer(player: PlayerInfo, index: number, here: string): PlacedPlayer | null {
  if (player.x === null || player.z === null) return null;
  const own = dimensionOf(player.dimension);
  const base = { player, index, y: player.y };
  if (own === here) return { ...base, x: player.x, z: player.z, projected: false };
  if (own === "nether" && here === "overworld") return { ...base, x: player.x * 8, z: player.z * 8, projected: true };
  if (own === "overworld" && here === "nether") return { ...base, x: Math.floor(player.x / 8), z: Math.floor(player.z / 8), projected: true };
  return null;
}

/** The player's name, else the first 8 characters of the UUID. */
export function playerName(p: PlayerInfo): string {
  return p.name || p.uuid.slice(0, 8);
}

/** What the player rides: its name, else its type. */
export function mountLabel(p: PlayerInfo): string | null {
  if (p.mountName) return p.mountName;
  return p.mountType ? p.mountType.replace(/_/g, " ") : null;
}

/**
 * The outline of the no-spawn disc around a block: each column dx from −24
 * to 24 spans half-height floor(√(24² − dx²)) blocks either side, so the
 * outline follows block edges.
 */
export function noSpawnDisc(bx: number, bz: number, r = NO_SPAWN_RADIUS): [number, number][] {
  const top: [number, number][] = [];
  const bottom: [number, number][] = [];
  for (let dx = -r; dx <= r; dx++) {
    const h = Math.floor(Math.sqrt(r * r - dx * dx));
    const x0 = bx + dx;
    top.push([x0, bz - h], [x0 + 1, bz - h]);
    bottom.push([x0, bz + h + 1], [x0 + 1, bz + h + 1]);
  }
  return [...top, ...bottom.reverse()];
}

export interface RespawnPoint {
  player: PlayerInfo;
  x: number;
  y: number | null;
  z: number;
}

/** Respawn points that lie in this dimension (a point without a dimension is in the overworld). */
export function respawnPointsIn(players: readonly PlayerInfo[], here: string): RespawnPoint[] {
  const out: RespawnPoint[] = [];
  for (const p of players) {
    if (typeof p.respawnX !== "number" || typeof p.respawnZ !== "number") continue;
    if (dimensionOf(p.respawnDimension) !== here) continue;
    out.push({ player: p, x: p.respawnX, y: typeof p.respawnY === "number" ? p.respawnY : null, z: p.respawnZ });
  }
  return out;
}

export function respawnTitle(p: PlayerInfo): string {
  return p.name ? `${p.name}'s Respawn` : "Respawn Point";
}

/** The lines of a player's pop-up after its name. */
export function playerPopupLines(placed: PlacedPlayer, data: LevelInfo, here: string): { text: string; jump?: boolean }[] {
  const p = placed.player;
  // The block the player stands in: a position of 5.5, 80.0, −7.5 is in block 5, 80, −8.
  const r = (v: number | null) => (v === null ? "?" : String(Math.floor(v)));
  const lines: { text: string; jump?: boolean }[] = [{ text: `X: ${r(placed.x)}, Y: ${r(placed.y)}, Z: ${r(placed.z)}` }];
  const mount = p.mountType ? p.mountType.replace(/_/g, " ") : null;
  if (mount) lines.push({ text: `Riding: ${mount}${p.mountName ? ` — “${p.mountName}”` : ""}` });
  if (!placed.projected) lines.push({ text: `No-spawn: ${NO_SPAWN_RADIUS} blocks · Despawn: ${DESPAWN_RADIUS} blocks` });
  if (typeof p.respawnX !== "number" || typeof p.respawnZ !== "number") {
    const at = `Spawn (no bed set): X: ${data.spawnX}, Z: ${data.spawnZ}`;
    lines.push(here === "overworld" ? { text: `${at} — `, jump: true } : { text: `${at} (Overworld)` });
  }
  return lines;
}

/** A label below a marker: the marker's point on screen and the label's size, in pixels. */
export interface LabelBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The gap between a player's point and the top of its label. */
export const LABEL_TOP = 12;
const LABEL_STEP = 18;

/**
 * How far each label moves down so that no two overlap: labels are placed in
 * the order of their points (top to bottom, then left to right), each at its
 * own place or, where a label placed before covers it, one step lower until it
 * is free. Players standing together thus list their names one under another.
 */
export function labelOffsets(labels: readonly LabelBox[]): number[] {
  const order = labels.map((_, i) => i).sort((a, b) => labels[a].y - labels[b].y || labels[a].x - labels[b].x);
  const placed: { x0: number; x1: number; y0: number; y1: number }[] = [];
  const out = new Array<number>(labels.length).fill(0);
  for (const i of order) {
    const l = labels[i];
    const x0 = l.x - l.width / 2;
    const x1 = l.x + l.width / 2;
    let dy = 0;
    const hits = () => placed.some((p) => x0 < p.x1 && p.x0 < x1 && l.y + LABEL_TOP + dy < p.y1 && p.y0 < l.y + LABEL_TOP + dy + l.height);
    while (hits() && dy < 100 * LABEL_STEP) dy += LABEL_STEP;
    placed.push({ x0, x1, y0: l.y + LABEL_TOP + dy, y1: l.y + LABEL_TOP + dy + l.height });
    out[i] = dy;
  }
  return out;
}

/** A label's size as drawn: 11-pixel text, about 6.5 pixels a character, and the mount's line below the name. */
function labelSize(name: string, mount: string | null): { width: number; height: number } {
  const chars = Math.max(name.length, mount?.length ?? 0);
  return { width: chars * 6.5 + 8, height: mount ? 34 : 17 };
}

export interface PlayerLayerServices {
  flyTo(x: number, z: number): void;
}

export class PlayerLayer {
  private readonly group = L.layerGroup();
  private drawn: unknown[] = [];
  /** The drawn players' markers with their label elements, to move labels apart. */
  private labels: { marker: L.Marker; box: HTMLElement; size: { width: number; height: number } }[] = [];

  constructor(
    private readonly map: L.Map,
    private readonly services: PlayerLayerServices,
  ) {
    this.group.addTo(map);
    map.on("zoomend", () => this.spreadLabels());
  }

  /** Moves the labels of players standing close together on screen apart. */
  private spreadLabels(): void {
    if (this.labels.length < 2) return;
    const boxes = this.labels.map((l) => {
      const p = this.map.latLngToLayerPoint(l.marker.getLatLng());
      return { x: p.x, y: p.y, ...l.size };
    });
    labelOffsets(boxes).forEach((dy, i) => this.labels[i].box.style.setProperty("--label-dy", `${dy}px`));
  }

  sync(s: PageState): void {
    // The players of a world that can no longer be read are no longer known to stand anywhere.
    const data = s.world.unavailable === null ? s.world.seedData : null;
    const here = s.world.dimension;
    // Keyed on what is drawn, so that the day-time poll (a new summary every 20 s) leaves open pop-ups alone.
    const inputs = [data?.players, data?.spawnX, data?.spawnZ, here, s.view.showSpawnRadius];
    if (inputs.every((v, i) => v === this.drawn[i])) return;
    this.drawn = inputs;
    this.group.clearLayers();
    this.labels = [];
    if (!data) return;
    for (const bed of respawnPointsIn(data.players, here)) this.addBed(bed);
    data.players.forEach((player, index) => {
      const placed = placePlayer(player, index, here);
      if (!placed) return;
      if (s.view.showSpawnRadius && !placed.projected) this.addRadius(placed);
      this.addPlayer(placed, data, here);
    });
    this.spreadLabels();
  }

  private addRadius(placed: PlacedPlayer): void {
    const colour = playerColour(placed.index);
    const bx = Math.floor(placed.x);
    const bz = Math.floor(placed.z);
    const disc = noSpawnDisc(bx, bz).map(([x, z]) => latLngOfBlock(x, z));
    L.polygon(disc, { color: colour, weight: 1.5, fillOpacity: 0.15, interactive: false, className: "qm-no-spawn" }).addTo(this.group);
    L.circle(latLngOfBlock(bx + 0.5, bz + 0.5), { radius: DESPAWN_RADIUS / 16, color: colour, weight: 1.5, fill: false, interactive: false, className: "qm-despawn" }).addTo(this.group);
  }

  private addPlayer(placed: PlacedPlayer, data: LevelInfo, here: string): void {
    const p = placed.player;
    const colour = playerColour(placed.index);
    const name = playerName(p) + (placed.projected ? " (projected)" : "");
    const mount = mountLabel(p);
    const box = el("div", { class: placed.projected ? "qm-player projected" : "qm-player", attrs: { "data-player": p.uuid } }, [
      el("span", { class: "qm-player-ring" }),
      el("span", { class: "qm-player-name", text: name }),
      mount ? el("span", { class: "qm-player-mount", text: mount }) : null,
    ]);
    box.style.setProperty("--ring", colour);
    box.style.setProperty("--glow", `${colour}66`);
    const marker = L.marker(latLngOfBlock(placed.x, placed.z), {
      icon: L.divIcon({ className: "qm-player-icon", html: box, iconSize: [20, 20], iconAnchor: [10, 10] }),
      keyboard: false,
      zIndexOffset: 1000,
    });
    marker.bindPopup(() => {
      const lines = playerPopupLines(placed, data, here).map((line) =>
        el("div", { class: "qm-popup-line" }, [
          line.text,
          line.jump ? button("Jump there", () => this.services.flyTo(data.spawnX, data.spawnZ), { class: "qm-link" }) : null,
        ]),
      );
      return el("div", { class: "qm-popup qm-player-popup" }, [el("div", { class: "qm-popup-title", text: name }), ...lines]);
    });
    marker.addTo(this.group);
    this.labels.push({ marker, box, size: labelSize(name, mount) });
  }

  private addBed(bed: RespawnPoint): void {
    const title = respawnTitle(bed.player);
    const y = bed.y === null ? "?" : String(bed.y);
    const box = el("div", { class: "qm-bed", attrs: { "data-bed": bed.player.uuid } }, [el("span", { class: "qm-bed-glyph", text: "🛏" })]);
    box.style.setProperty("--bed", BED_COLOUR);
    const marker = L.marker(latLngOfBlock(bed.x + 0.5, bed.z + 0.5), {
      icon: L.divIcon({ className: "qm-bed-icon", html: box, iconSize: [18, 18], iconAnchor: [9, 9] }),
      title,
      keyboard: false,
    });
    marker.bindPopup(() =>
      el("div", { class: "qm-popup" }, [el("div", { class: "qm-popup-title", text: title }), el("div", { class: "qm-popup-coords", text: `X: ${bed.x}, Y: ${y}, Z: ${bed.z}` })]),
    );
    marker.addTo(this.group);
  }
}
