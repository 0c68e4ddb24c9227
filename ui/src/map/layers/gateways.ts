// The End gateway layer: while the End is shown with structures on and
// "end_gateway" enabled, the links of the seed's exit gateways as dashed lines
// with a circle at each end. The links are asked for once per generator; a
// failed request leaves the previous drawing. Runs on the page's script
// thread; texts go into the page only as text.

import L from "leaflet";
import type { DataSource, SlotSet } from "../../data/source";
import { el } from "../../lib/dom";
import { latLngOfBlock } from "../../lib/tiles";
import type { PageState } from "../../state/types";
import { GATEWAY_LANDING, GATEWAY_LINE, GATEWAY_SOURCE, gatewayDrawing, type GatewayEnd } from "../structures/gateways";
import { StructureLayer } from "./structures";
import { quietTooltipWithPopup } from "../quiet-tooltip";

function popup(end: GatewayEnd): HTMLElement {
  return el("div", { class: "qm-popup" }, [
    el("div", { class: "qm-popup-title", text: end.title }),
    ...end.lines.map((line) => el("div", { class: "qm-popup-line", text: line })),
  ]);
}

const centre = (x: number, z: number) => latLngOfBlock(x + 0.5, z + 0.5);

export class GatewayLayer {
  private readonly group = L.layerGroup();
  private key = "";
  private request = 0;

  constructor(
    map: L.Map,
    private readonly services: { source: DataSource; slotSet(): SlotSet | null },
  ) {
    this.group.addTo(map);
  }

  sync(s: PageState): void {
    const slot = this.services.slotSet();
    const on = s.world.dimension === "end" && StructureLayer.isOn(s) && s.world.enabledStructures.includes("end_gateway") && slot !== null;
    const key = on ? JSON.stringify([String(slot!.seed), slot!.slot, slot!.mcVersion, slot!.worldFlags, slot!.dimensionId]) : "";
    if (key === this.key) return;
    this.key = key;
    const request = ++this.request;
    if (!on) {
      this.group.clearLayers();
      return;
    }
    this.services.source.getEndGatewayLinks(slot!).then(
      (links) => {
        if (request !== this.request) return;
        this.group.clearLayers();
        links.forEach((link, i) => this.draw(gatewayDrawing(link, i + 1)));
      },
      () => {
        // A failed request leaves the previous drawing.
      },
    );
  }

  /** The number of links drawn. */
  get size(): number {
    return this.group.getLayers().length / 3;
  }

  private draw(d: ReturnType<typeof gatewayDrawing>): void {
    const [from, to] = d.line;
    L.polyline([centre(from.x, from.z), centre(to.x, to.z)], { ...GATEWAY_LINE, interactive: false }).addTo(this.group);
    const source = L.circleMarker(centre(d.source.x, d.source.z), { ...GATEWAY_SOURCE, weight: 1.5, fillOpacity: 1, className: "qm-gateway-source" })
      .bindTooltip(el("span", { text: d.source.tooltip }), { direction: "top" })
      .bindPopup(() => popup(d.source))
      .addTo(this.group);
    const landing = L.circleMarker(centre(d.landing.x, d.landing.z), { ...GATEWAY_LANDING, weight: 1.5, fillOpacity: 1, className: "qm-gateway-landing" })
      .bindTooltip(el("span", { text: d.landing.tooltip }), { direction: "top" })
      .bindPopup(() => popup(d.landing))
      .addTo(this.group);
    quietTooltipWithPopup(source);
    quietTooltipWithPopup(landing);
  }
}
