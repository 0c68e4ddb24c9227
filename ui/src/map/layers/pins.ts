// The user's pins on the map: the pins of the current dimension, plus the
// cross-dimensional pins of the overworld and the Nether drawn in the other
// of the two at converted coordinates. Each pin has a pop-up with its
// coordinates and a "Delete" button, and hands its right-click to the context
// menu. Ctrl+click (Cmd+click on a Mac keyboard) on the map adds a pin there.
// The layer owns its markers; pins themselves live in the page state.
// Runs on the page's script thread.

import L from "leaflet";
import { button, el } from "../../lib/dom";
import { blockAtLatLng, latLngOfBlock } from "../../lib/tiles";
import type { Store } from "../../state/store";
import type { PageState, Pin } from "../../state/types";

/** A new pin at a block of a dimension, named after its coordinates. */
export function newPin(x: number, z: number, dimension: string, now: number): Pin {
  return { id: `pin-${now}`, x, z, label: `${x}, ${z}`, dimension, crossDimensional: false };
}

/** Whether a click on the map asks for a pin: Ctrl+click, or Cmd+click on a Mac keyboard. */
export function isPinClick(ev: { ctrlKey: boolean; metaKey: boolean }): boolean {
  return ev.ctrlKey || ev.metaKey;
}

/** A pin as the current dimension shows it. */
export interface PlacedPin {
  pin: Pin;
  /** Block coordinates in the current dimension. */
  x: number;
  z: number;
  /** Whether the position was converted from the pin's own dimension. */
  converted: boolean;
}

/** Where a pin's position lies in the overworld and in the Nether, for a cross-dimensional pin. */
export function pinInBoth(pin: Pin): { overworld: [number, number]; nether: [number, number] } | null {
  if (!pin.crossDimensional) return null;
  if (pin.dimension === "overworld") return { overworld: [pin.x, pin.z], nether: [Math.floor(pin.x / 8), Math.floor(pin.z / 8)] };
  if (pin.dimension === "nether") return { overworld: [pin.x * 8, pin.z * 8], nether: [pin.x, pin.z] };
  return null;
}

/** The pins a dimension shows, at their positions there. */
export function pinsIn(pins: readonly Pin[], dimension: string): PlacedPin[] {
  const out: PlacedPin[] = [];
  for (const pin of pins) {
    if (pin.dimension === dimension) {
      out.push({ pin, x: pin.x, z: pin.z, converted: false });
      continue;
    }
    const both = pinInBoth(pin);
    if (both && (dimension === "overworld" || dimension === "nether")) {
      const [x, z] = both[dimension];
      out.push({ pin, x, z, converted: true });
    }
  }
  return out;
}

export interface PinLayerHooks {
  /** Opens the context menu of a pin at a screen point. */
  openMenu?(placed: PlacedPin, clientX: number, clientY: number): void;
}

function pinIcon(): L.DivIcon {
  return L.divIcon({ className: "qm-pin", html: '<span class="qm-pin-head"></span>', iconSize: [18, 24], iconAnchor: [9, 23], popupAnchor: [0, -20] });
}

function popupOf(placed: PlacedPin, dimension: string, remove: () => void): HTMLElement {
  const { pin } = placed;
  const lines: HTMLElement[] = [el("div", { class: "qm-popup-title", text: pin.label })];
  const both = pinInBoth(pin);
  if (both) {
    for (const [dim, name] of [
      ["overworld", "Overworld"],
      ["nether", "Nether"],
    ] as const) {
      const [x, z] = both[dim];
      lines.push(el("div", { class: dim === dimension ? "qm-popup-coords strong" : "qm-popup-coords", text: `${name}: ${x}, ${z}` }));
    }
  } else {
    lines.push(el("div", { class: "qm-popup-coords", text: `X: ${placed.x}, Z: ${placed.z}` }));
  }
  lines.push(el("div", { class: "qm-pin-actions" }, [button("Delete", remove, { class: "qm-pin-delete" })]));
  return el("div", { class: "qm-popup qm-pin-popup", attrs: { "data-pin": pin.id } }, lines);
}

export class PinLayer {
  readonly hooks: PinLayerHooks = {};
  private readonly group = L.layerGroup();
  private drawn: { pins: Pin[]; dimension: string } | null = null;

  constructor(
    private readonly map: L.Map,
    private readonly store: Store,
  ) {
    this.group.addTo(map);
    map.on("click", (ev: L.LeafletMouseEvent) => {
      if (!isPinClick(ev.originalEvent)) return;
      const { x, z } = blockAtLatLng(ev.latlng.lat, ev.latlng.lng);
      this.store.dispatch({ type: "ADD_PIN", pin: newPin(x, z, this.store.getState().world.dimension, Date.now()) });
    });
  }

  sync(s: PageState): void {
    const { pins, dimension } = s.world;
    if (this.drawn && this.drawn.pins === pins && this.drawn.dimension === dimension) return;
    this.drawn = { pins, dimension };
    this.group.clearLayers();
    for (const placed of pinsIn(pins, dimension)) {
      const marker = L.marker(latLngOfBlock(placed.x + 0.5, placed.z + 0.5), { icon: pinIcon(), title: placed.pin.label, keyboard: false });
      marker.bindPopup(() => popupOf(placed, dimension, () => this.remove(placed.pin.id)));
      marker.on("add", () => marker.getElement()?.setAttribute("data-pin", placed.pin.id));
      marker.on("contextmenu", (ev: L.LeafletMouseEvent) => {
        ev.originalEvent.preventDefault();
        L.DomEvent.stop(ev);
        this.hooks.openMenu?.(placed, ev.originalEvent.clientX, ev.originalEvent.clientY);
      });
      marker.addTo(this.group);
    }
  }

  private remove(id: string): void {
    this.map.closePopup();
    this.store.dispatch({ type: "REMOVE_PIN", id });
  }
}
