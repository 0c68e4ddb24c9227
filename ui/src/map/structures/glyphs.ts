// The glyphs drawn inside structure markers: one small white shape per type
// family on a 16 × 16 grid, built as SVG elements (no markup strings).

const SHAPES: Record<string, string> = {
  house: "M8 2 L14 7 H12 V14 H4 V7 H2 Z",
  pyramid: "M8 2 L15 14 H1 Z",
  hut: "M3 8 L8 3 L13 8 Z M4 8 H12 V13 H4 Z M5 13 V15 M11 13 V15",
  dome: "M2 13 A6 6 0 0 1 14 13 Z",
  tower: "M5 14 V5 H4 V2 H6 V3 H7 V2 H9 V3 H10 V2 H12 V5 H11 V14 Z",
  castle: "M2 14 V6 H4 V8 H6 V4 H10 V8 H12 V6 H14 V14 Z",
  eye: "M1 8 Q8 1 15 8 Q8 15 1 8 Z M8 5.5 A2.5 2.5 0 1 0 8.01 5.5 Z",
  ship: "M1 9 H15 L12 14 H4 Z M7 2 V9 H8 V2 Z M8 3 L12 7 H8 Z",
  portal: "M4 2 H12 V14 H4 Z M6 4 V12 H10 V4 Z",
  ruins: "M2 14 V8 H5 V14 Z M6.5 14 V4 H9.5 V14 Z M11 14 V10 H14 V14 Z",
  chest: "M2 6 H14 V14 H2 Z M2 6 L4 3 H12 L14 6 Z M7 8 H9 V10 H7 Z",
  well: "M3 9 H13 V14 H3 Z M4 3 H12 V5 H4 Z M5 5 V9 M11 5 V9",
  tent: "M1 14 L8 3 L15 14 Z M8 8 L6 14 H10 Z",
  pick: "M2 5 Q8 1 14 5 L13 6 Q8 3.5 3 6 Z M7.2 4 H8.8 V15 H7.2 Z",
  gem: "M4 2 H12 L15 6 L8 15 L1 6 Z",
  skull: "M3 8 A5 5 0 0 1 13 8 V11 H11 V14 H5 V11 H3 Z M5.5 7 H7 V9 H5.5 Z M9 7 H10.5 V9 H9 Z",
  star: "M8 1 L10 6 L15 6 L11 9.5 L12.5 15 L8 11.5 L3.5 15 L5 9.5 L1 6 L6 6 Z",
  island: "M1 7 H15 Q12 15 8 15 Q4 15 1 7 Z M7 2 H9 V7 H7 Z",
  city: "M3 14 V4 H7 V14 Z M9 14 V1 H13 V14 Z",
  trial: "M2 2 H14 V14 H2 Z M5 5 V11 H11 V5 Z",
};

const FAMILY: Record<string, keyof typeof SHAPES> = {
  village: "house",
  desert_temple: "pyramid",
  jungle_temple: "pyramid",
  witch_hut: "hut",
  ocean_monument: "castle",
  stronghold: "eye",
  mansion: "castle",
  outpost: "tower",
  shipwreck: "ship",
  igloo: "dome",
  ocean_ruins: "ruins",
  ruined_portal: "portal",
  ancient_city: "skull",
  trial_chambers: "trial",
  trail_ruins: "ruins",
  abandoned_camp: "tent",
  desert_well: "well",
  buried_treasure: "chest",
  mineshaft: "pick",
  geode: "gem",
  fortress: "castle",
  bastion: "tower",
  ruined_portal_nether: "portal",
  end_city: "city",
  end_gateway: "star",
  end_island: "island",
};

const SVG_NS = "http://www.w3.org/2000/svg";

/** The glyph of a structure type as an SVG element; an unknown type gets the chest. */
export function structureGlyph(type: string): SVGSVGElement {
  const svg = document.createElementNS(SVG_NS, "svg");
  svg.setAttribute("viewBox", "0 0 16 16");
  svg.setAttribute("width", "14");
  svg.setAttribute("height", "14");
  svg.setAttribute("aria-hidden", "true");
  svg.classList.add("qm-structure-glyph");
  const path = document.createElementNS(SVG_NS, "path");
  path.setAttribute("d", SHAPES[FAMILY[type] ?? "chest"]);
  path.setAttribute("fill", "#fff");
  path.setAttribute("fill-rule", "evenodd");
  path.setAttribute("stroke", "rgba(0,0,0,0.45)");
  path.setAttribute("stroke-width", "0.6");
  svg.append(path);
  return svg;
}
