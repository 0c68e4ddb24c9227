// The page's icons, drawn as inline SVG in the current text colour, so that no
// icon depends on a glyph the system's fonts may lack.

export type IconName = "dice" | "lock" | "unlock";

const SVG_NS = "http://www.w3.org/2000/svg";

// 16 × 16 drawings: [element, attributes] pairs.
const SHAPES: Record<IconName, [string, Record<string, string>][]> = {
  dice: [
    ["rect", { x: "1.5", y: "1.5", width: "13", height: "13", rx: "2.5", fill: "none", stroke: "currentColor", "stroke-width": "1.5" }],
    ["circle", { cx: "5", cy: "5", r: "1.3", fill: "currentColor" }],
    ["circle", { cx: "8", cy: "8", r: "1.3", fill: "currentColor" }],
    ["circle", { cx: "11", cy: "11", r: "1.3", fill: "currentColor" }],
  ],
  lock: [
    ["rect", { x: "3", y: "7", width: "10", height: "7.5", rx: "1.5", fill: "currentColor" }],
    ["path", { d: "M5 7V5a3 3 0 0 1 6 0v2", fill: "none", stroke: "currentColor", "stroke-width": "1.6" }],
  ],
  unlock: [
    ["rect", { x: "3", y: "7", width: "10", height: "7.5", rx: "1.5", fill: "currentColor" }],
    ["path", { d: "M5 7V5a3 3 0 0 1 5.8-1", fill: "none", stroke: "currentColor", "stroke-width": "1.6" }],
  ],
};

/** A decorative icon (hidden from assistive technology: the control around it carries the label). */
export function icon(name: IconName): SVGSVGElement {
  const svg = document.createElementNS(SVG_NS, "svg");
  svg.setAttribute("viewBox", "0 0 16 16");
  svg.setAttribute("width", "16");
  svg.setAttribute("height", "16");
  svg.setAttribute("aria-hidden", "true");
  svg.setAttribute("focusable", "false");
  svg.setAttribute("class", `icon icon-${name}`);
  for (const [tag, attrs] of SHAPES[name]) {
    const shape = document.createElementNS(SVG_NS, tag);
    for (const [k, v] of Object.entries(attrs)) shape.setAttribute(k, v);
    svg.append(shape);
  }
  return svg;
}
