// A marker's hover label gives way to its pop-up: it closes when the pop-up
// opens, stays closed while the pop-up is open, and after the pop-up closes
// it stays closed until the pointer leaves the marker and comes back. Runs on
// the page's script thread.

import type L from "leaflet";

/** Keeps the layer's tooltip out of the way of its pop-up. */
export function quietTooltipWithPopup(layer: L.Layer): void {
  let hovered = false;
  let quiet = false;
  layer.on("mouseover", () => {
    hovered = true;
  });
  layer.on("mouseout", () => {
    hovered = false;
    if (!layer.isPopupOpen()) quiet = false;
  });
  layer.on("popupopen", () => {
    quiet = true;
    layer.closeTooltip();
  });
  // Closed from elsewhere (its × or a click on the map) after the pointer left: the next hover shows the label again.
  layer.on("popupclose", () => {
    quiet = hovered;
  });
  // A click reopens a hover label (Leaflet opens it on click as well as on hover); the pop-up keeps it shut.
  layer.on("tooltipopen", () => {
    if (quiet) queueMicrotask(() => quiet && layer.closeTooltip());
  });
}
