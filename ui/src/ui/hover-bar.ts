// The hover information bar: the block under the pointer with its Y, biome,
// block name, slime chunk, local difficulty and ore veins.

import type L from "leaflet";
import type { DataSource } from "../data/source";
import { button, copyText, el } from "../lib/dom";
import { blockAtLatLng } from "../lib/tiles";
import { toSeed } from "../lib/seed";
import { isAtLeast118 } from "../lib/versions";
import { noBlockText, worldHeights } from "../lib/y-window";
import { BIOME_NAMES } from "../map/biome-names";
import type { MapView } from "../map/map-view";
import { caveWindow, worldOf } from "../state/selectors";
import type { Store } from "../state/store";

interface HoverInfo {
  x: number;
  z: number;
  y: number | null;
  yFromWorld: boolean;
  /** The cave window holds no block in this column (its tile pixel is empty): said instead of a height. */
  noBlock: string | null;
  biome: string | null;
  block: string | null;
  slime: boolean;
  difficulty: string | null;
  veins: string[];
}

const INT_NONE = -2147483648;

/** A vein's Y bound, "?" when the answer has none. */
const veinY = (y: number) => (y === INT_NONE ? "?" : String(y));

export function mountHoverBar(parent: HTMLElement, view: MapView, source: DataSource, store: Store): HTMLElement {
  const bar = button("", () => void copy(), { class: "hover-bar", title: "Click to copy coordinates", attrs: { id: "hover-bar" } });
  bar.hidden = true;
  parent.append(bar);

  let info: HoverInfo | null = null;
  let pending: L.LatLng | null = null;
  let frame = 0;
  let generation = 0;
  let timers: number[] = [];
  let copiedUntil = 0;

  const render = () => {
    if (!info) {
      bar.hidden = true;
      return;
    }
    bar.hidden = false;
    if (Date.now() < copiedUntil) {
      bar.replaceChildren(el("span", { text: "Copied!" }));
      return;
    }
    const parts: Node[] = [el("span", { class: "coord", text: `X: ${info.x}` })];
    if (info.noBlock !== null) parts.push(el("span", { class: "coord no-block", text: info.noBlock }));
    else if (info.y !== null) parts.push(el("span", { class: "coord", text: `Y: ${info.y}${info.yFromWorld && !store.getState().view.caveMode ? " ↑" : ""}` }));
    parts.push(el("span", { class: "coord", text: `Z: ${info.z}` }));
    if (info.biome) parts.push(el("span", { class: "biome", text: info.biome }));
    if (info.block) parts.push(el("span", { class: "block", text: info.block }));
    if (info.slime) parts.push(el("span", { class: "slime", text: "Slime chunk · Y 0–39" }));
    if (info.difficulty) parts.push(el("span", { text: info.difficulty }));
    for (const v of info.veins) parts.push(el("span", { text: v }));
    bar.replaceChildren(...parts);
  };

  async function copy() {
    if (!info) return;
    const text = info.y !== null ? `${info.x} ${info.y} ${info.z}` : `${info.x} ${info.z}`;
    await copyText(text);
    copiedUntil = Date.now() + 1200;
    render();
    window.setTimeout(render, 1250);
  }

  const clearTimers = () => {
    for (const t of timers) clearTimeout(t);
    timers = [];
  };

  function lookUp(x: number, z: number): void {
    clearTimers();
    const gen = ++generation;
    const s = store.getState();
    const cave = caveWindow(s);
    info = { x, z, y: cave.caveY, yFromWorld: false, noBlock: null, biome: null, block: null, slime: false, difficulty: null, veins: [] };
    render();
    const current = () => gen === generation && info !== null;
    const slot = view.slotSet();
    const zoom = view.map.getZoom();
    const data = s.world.seedData;
    const world = worldOf(s);
    const overworld = s.world.dimension === "overworld";

    const terrainHeight = () => {
      if (!slot || !overworld) return;
      source.getHeightRegion(slot, Math.floor(x / 4), Math.floor(z / 4), 1, 1).then(
        (h) => {
          // An empty answer reads as 0; a cell the source marks unknown (an exported site) shows no Y.
          if (!current() || h[0] === null) return;
          const y = h[0] ?? 0;
          info!.y = Math.round(y);
          info!.yFromWorld = true;
          render();
        },
        () => {},
      );
    };

    // A source of ready-made tiles (an exported site) knows no block heights, only whether its
    // cave tile shows a block in the column: an empty one gets the same words as the program's answer.
    const readyMadeCaveColumn = () => {
      const layers = source.capabilities().layers(s.world.dimension);
      if (layers === "all" || cave.caveY === null) return;
      const caveY = cave.caveY;
      layers.caveColumnEmpty(x, z, cave.low, cave.high).then(
        (empty) => {
          if (!current() || empty !== true) return;
          info!.y = null;
          info!.noBlock = noBlockText(caveY, cave, worldHeights(s.world.dimension, data));
          render();
        },
        () => {},
      );
    };

    timers.push(
      window.setTimeout(() => {
        if (slot && data?.edition !== "bedrock") {
          const mode = overworld ? s.view.biomeMode : s.world.dimension;
          source.getHoverBiome(slot, x, z, mode).then(
            (id) => {
              if (!current()) return;
              info!.biome = BIOME_NAMES.get(id) ?? null;
              render();
            },
            () => {},
          );
        }
        if (slot && s.view.showOreVeins && overworld && zoom > 6 && isAtLeast118(s.world.selectedVersion)) {
          source.getOreVeinColumnAt(slot, x, z).then(
            (v) => {
              if (!current() || v.length < 6) return;
              const veins: string[] = [];
              if (v[0] > 0) veins.push(`Copper vein · Y ${veinY(v[1])}–${veinY(v[2])} · ${v[0]} blocks`);
              if (v[3] > 0) veins.push(`Iron vein · Y ${veinY(v[4])}–${veinY(v[5])} · ${v[3]} blocks`);
              info!.veins = veins;
              render();
            },
            () => {},
          );
        }
      }, 80),
    );

    if (world) {
      timers.push(
        window.setTimeout(() => {
          const ld = s.view.showLocalDifficulty;
          source
            .getBlockAt({
              ...world,
              hideWater: s.view.hideWater,
              caveY: cave.caveY,
              caveScanLow: cave.low,
              caveScanHigh: cave.high,
              blockX: x,
              blockZ: z,
              gameDifficulty: ld ? data!.difficulty : null,
              worldTime: ld ? data!.worldTime : null,
            })
            .then(
              (b) => {
                if (!current()) return;
                if (b && typeof b.blockY === "number") {
                  info!.y = b.blockY;
                  info!.yFromWorld = true;
                } else if (b && cave.caveY !== null) {
                  // The window holds no floor in this column: the window's centre is no height of anything here.
                  info!.y = null;
                  info!.noBlock = noBlockText(cave.caveY, cave, worldHeights(s.world.dimension, data));
                } else if (!b && cave.caveY !== null) readyMadeCaveColumn();
                else if (cave.caveY === null && world.edition === "java") terrainHeight();
                if (b && zoom > 6 && b.blockName) info!.block = b.blockName;
                if (b && ld && typeof b.regionalDifficulty === "number" && typeof b.specialMultiplier === "number")
                  info!.difficulty = `Difficulty: ${b.regionalDifficulty.toFixed(2)} / ${b.specialMultiplier.toFixed(2)}`;
                render();
              },
              (err) => {
                if (current() && cave.caveY === null && world.edition === "java") terrainHeight();
                // The program's reason (a damaged world database, say) goes to the error banner.
                if (current() && typeof err === "string") store.dispatch({ type: "SET_ERROR", error: err });
              },
            );
        }, 120),
      );
    } else {
      timers.push(window.setTimeout(terrainHeight, 100));
    }

    const seed = toSeed(data?.seed);
    if (s.view.showSlimeChunks && overworld && seed !== null) {
      source.isSlimeChunk(seed, x >> 4, z >> 4).then(
        (slime) => {
          if (!current()) return;
          info!.slime = slime;
          render();
        },
        () => {},
      );
    }
  }

  let last: { x: number; z: number } | null = null;
  view.map.on("mousemove", (ev: L.LeafletMouseEvent) => {
    pending = ev.latlng;
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      if (!pending) return;
      const b = blockAtLatLng(pending.lat, pending.lng);
      if (last && last.x === b.x && last.z === b.z && info) return;
      last = b;
      lookUp(b.x, b.z);
    });
  });
  view.map.on("mouseout", (ev: L.LeafletMouseEvent) => {
    // Moving onto the bar itself keeps it, so it can be clicked.
    const to = (ev.originalEvent as MouseEvent | undefined)?.relatedTarget;
    if (to instanceof Node && bar.contains(to)) return;
    pending = null;
    last = null;
    info = null;
    generation++;
    clearTimers();
    render();
  });
  // Another world, seed or dimension (the map moves to it too): the bar empties, so no text of the
  // world before stays; the next move of the pointer looks up what is under it now.
  const shownFor = (st: ReturnType<Store["getState"]>) =>
    [st.world.levelDatPath, st.world.worldLoadCount, st.world.seedData?.seed, st.world.dimension, st.world.selectedVersion].join("|");
  let shown = shownFor(store.getState());
  store.subscribe((st) => {
    const now = shownFor(st);
    if (now === shown) return;
    shown = now;
    info = null;
    last = null;
    generation++;
    clearTimers();
    render();
  });
  bar.addEventListener("mouseleave", (ev) => {
    const to = ev.relatedTarget;
    if (to instanceof Node && view.map.getContainer().contains(to)) return;
    info = null;
    last = null;
    generation++;
    clearTimers();
    render();
  });
  return bar;
}
