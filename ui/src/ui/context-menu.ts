// The map's context menu: pins, routes, copying coordinates and /tp commands,
// Nether and Overworld coordinates, centring.

import type L from "leaflet";
import type { DataSource, RequestIds } from "../data/source";
import { bestVein } from "../map/overlay-paint";
import { copyText, el } from "../lib/dom";
import { blockAtLatLng } from "../lib/tiles";
import type { MarkerMenuTarget } from "../map/layers/markers";
import { newPin, type PlacedPin } from "../map/layers/pins";
import type { StructureMenuTarget } from "../map/layers/structures";
import type { MapView } from "../map/map-view";
import { caveWindow, worldOf } from "../state/selectors";
import type { Store } from "../state/store";
import { isShareDimension, openShareDialog } from "./share-dialog";

export interface ContextMenu {
  close(): void;
  /** The menu of a marker: its kind and label as the header, the copy items. */
  openForMarker(target: MarkerMenuTarget | StructureMenuTarget, clientX: number, clientY: number): void;
  isOpen(): boolean;
  /** The menu of a pin: its label and coordinates as the header, the copy items and "Delete pin". */
  openForPin(placed: PlacedPin, clientX: number, clientY: number): void;
}

interface Item {
  label: string;
  hint?: string;
  run: () => void;
}

export function mountContextMenu(view: MapView, source: DataSource, store: Store, requestIds: RequestIds): ContextMenu {
  const menu = el("div", { class: "context-menu", attrs: { id: "context-menu", role: "menu" } });
  menu.hidden = true;
  document.body.append(menu);
  let generation = 0;

  const close = () => {
    menu.hidden = true;
    menu.replaceChildren();
    generation++;
  };

  function build(x: number, z: number, y: number | null): void {
    const s = store.getState();
    const dim = s.world.dimension;
    const items: Item[] = [];
    items.push({
      label: "Add pin",
      run: () => store.dispatch({ type: "ADD_PIN", pin: newPin(x, z, dim, Date.now()) }),
    });
    items.push({
      label: "Start route here",
      run: () => {
        store.dispatch({ type: "RULER_NEW" });
        store.dispatch({ type: "RULER_ADD_WAYPOINT", x, z });
      },
    });
    if (s.view.rulerActive && !s.view.rulerPlacementMode && s.view.rulerWaypoints.length > 0) {
      items.push({
        label: "Add point to route",
        run: () => {
          store.dispatch({ type: "RULER_START_EDITING" });
          store.dispatch({ type: "RULER_ADD_WAYPOINT", x, z });
        },
      });
    }
    const coords = y !== null ? `${x}, ${y}, ${z}` : `${x}, ${z}`;
    items.push({ label: "Copy coords", hint: coords, run: () => void copyText(coords) });
    const yText = y !== null ? String(Math.round(y)) : "~";
    items.push({ label: "Copy /tp", hint: `${x} ${yText} ${z}`, run: () => void copyText(`/tp @s ${x} ${yText} ${z}`) });
    if (dim === "overworld") {
      const nx = Math.floor(x / 8);
      const nz = Math.floor(z / 8);
      items.push({ label: "Nether coords", hint: `${nx}, ${nz}`, run: () => void copyText(`${nx}, ${nz}`) });
    } else if (dim === "nether") {
      items.push({ label: "Overworld coords", hint: `${x * 8}, ${z * 8}`, run: () => void copyText(`${x * 8}, ${z * 8}`) });
    }
    items.push({ label: "Center here", run: () => view.flyToBlock(x, z) });
    const slot = view.slotSet();
    // An exported site has no generator to ask for the best vein.
    const canSearchVeins = source.capabilities().generates;
    for (const kind of ["copper", "iron"] as const) {
      const shown = kind === "copper" ? s.view.showCopperVeins : s.view.showIronVeins;
      if (!canSearchVeins || !s.view.showOreVeins || !shown || !slot || dim !== "overworld") continue;
      items.push({
        label: `Pin best ${kind} vein`,
        hint: "nearby",
        run: () => {
          const cx = x >> 4;
          const cz = z >> 4;
          const range = { cx0: cx - 4, cz0: cz - 4, cx1: cx + 4, cz1: cz + 4 };
          source.getOreVeinColumns(slot, range, requestIds.next()).then(
            (values) => {
              const best = bestVein(values, range, kind);
              if (!best) return;
              const label = `${kind === "copper" ? "Copper" : "Iron"} vein (${best.count} blocks)`;
              store.dispatch({
                type: "ADD_PIN",
                pin: { id: `pin-${Date.now()}`, x: best.x, z: best.z, label, dimension: dim, crossDimensional: false },
              });
            },
            () => {},
          );
        },
      });
    }

    if (source.capabilities().shareLinks && isShareDimension(dim)) {
      items.push({
        label: "Copy link to here...",
        run: () => openShareDialog({ x, z, zoom: view.map.getZoom(), dim }, () => store.getState().view),
      });
    }

    const header = el("div", { class: "menu-header" }, [el("div", { text: `${x}, ${z}` })]);
    if (y !== null) header.append(el("div", { class: "menu-sub", text: `Y ${Math.round(y)}` }));
    menu.replaceChildren(
      header,
      ...items.map((item) => {
        const b = el("button", { class: "menu-item", attrs: { type: "button", role: "menuitem" } }, [
          el("span", { text: item.label }),
          item.hint ? el("span", { class: "menu-hint", text: item.hint }) : null,
        ]);
        b.addEventListener("click", () => {
          close();
          item.run();
        });
        return b;
      }),
    );
  }

  function place(px: number, py: number): void {
    menu.hidden = false;
    const w = menu.offsetWidth;
    const h = menu.offsetHeight;
    let left = px + 4;
    let top = py + 4;
    if (left + w > window.innerWidth) left = Math.max(0, px - 4 - w);
    if (top + h > window.innerHeight) top = Math.max(0, py - 4 - h);
    menu.style.left = `${left}px`;
    menu.style.top = `${top}px`;
  }

  view.map.on("contextmenu", (ev: L.LeafletMouseEvent) => {
    ev.originalEvent.preventDefault();
    const { x, z } = blockAtLatLng(ev.latlng.lat, ev.latlng.lng);
    const gen = ++generation;
    build(x, z, null);
    place(ev.originalEvent.clientX, ev.originalEvent.clientY);
    // The block's Y is looked up when the menu opens.
    const s = store.getState();
    const world = worldOf(s);
    const cave = caveWindow(s);
    const slot = view.slotSet();
    if (world) {
      source
        .getBlockAt({
          ...world,
          hideWater: s.view.hideWater,
          caveY: cave.caveY,
          caveScanLow: cave.low,
          caveScanHigh: cave.high,
          blockX: x,
          blockZ: z,
          gameDifficulty: null,
          worldTime: null,
        })
        .then(
          (b) => {
            if (gen === generation && !menu.hidden && b && typeof b.blockY === "number") build(x, z, b.blockY);
          },
          () => {},
        );
    } else if (slot && s.world.dimension === "overworld") {
      source.getHeightRegion(slot, Math.floor(x / 4), Math.floor(z / 4), 1, 1).then(
        (h) => {
          if (gen === generation && !menu.hidden && typeof h[0] === "number") build(x, z, Math.round(h[0]));
        },
        () => {},
      );
    }
  });

  document.addEventListener(
    "pointerdown",
    (ev) => {
      if (!menu.hidden && !(ev.target instanceof Node && menu.contains(ev.target))) close();
    },
    true,
  );

  function openForMarker(t: MarkerMenuTarget | StructureMenuTarget, px: number, py: number): void {
    generation++;
    const coords = t.y !== null ? `${t.x}, ${t.y}, ${t.z}` : `${t.x}, ${t.z}`;
    const yText = t.y !== null ? String(Math.round(t.y)) : "~";
    const items: Item[] = [
      { label: "Copy coords", hint: coords, run: () => void copyText(coords) },
      { label: "Copy /tp", hint: `${t.x} ${yText} ${t.z}`, run: () => void copyText(`/tp @s ${t.x} ${yText} ${t.z}`) },
    ];
    const header = el("div", { class: "menu-header" }, [el("div", { text: `${t.kind}: ${t.label}` }), el("div", { class: "menu-sub", text: coords })]);
    menu.replaceChildren(
      header,
      ...items.map((item) =>
        el("button", { class: "menu-item", attrs: { type: "button", role: "menuitem" }, on: { click: () => (close(), item.run()) } }, [
          el("span", { text: item.label }),
          el("span", { class: "menu-hint", text: item.hint ?? "" }),
        ]),
      ),
    );
    place(px, py);
  }

  view.markers.hooks.openMenu = openForMarker;
  view.structures.hooks.openMenu = openForMarker;

  function openForPin(placed: PlacedPin, px: number, py: number): void {
    generation++;
    const { x, z } = placed;
    const dim = store.getState().world.dimension;
    const items: Item[] = [
      { label: "Copy coords", hint: `${x}, ${z}`, run: () => void copyText(`${x}, ${z}`) },
      { label: "Copy /tp", hint: `${x} ~ ${z}`, run: () => void copyText(`/tp @s ${x} ~ ${z}`) },
    ];
    if (dim === "overworld") {
      const nx = Math.floor(x / 8);
      const nz = Math.floor(z / 8);
      items.push({ label: "Nether coords", hint: `${nx}, ${nz}`, run: () => void copyText(`${nx}, ${nz}`) });
    } else if (dim === "nether") {
      items.push({ label: "Overworld coords", hint: `${x * 8}, ${z * 8}`, run: () => void copyText(`${x * 8}, ${z * 8}`) });
    }
    items.push({ label: "Delete pin", run: () => store.dispatch({ type: "REMOVE_PIN", id: placed.pin.id }) });
    const header = el("div", { class: "menu-header" }, [el("div", { text: `Pin: ${placed.pin.label}` }), el("div", { class: "menu-sub", text: `${x}, ${z}` })]);
    menu.replaceChildren(
      header,
      ...items.map((item) =>
        el("button", { class: "menu-item", attrs: { type: "button", role: "menuitem" }, on: { click: () => (close(), item.run()) } }, [
          el("span", { text: item.label }),
          el("span", { class: "menu-hint", text: item.hint ?? "" }),
        ]),
      ),
    );
    place(px, py);
  }

  view.pins.hooks.openMenu = openForPin;

  return { close, openForMarker, isOpen: () => !menu.hidden, openForPin };
}
