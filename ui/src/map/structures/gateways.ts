// End gateway links as the map draws them: per link a dashed line from the
// exit gateway to its landing site, a circle at each end with its tooltip and
// the lines of its pop-up. Pure values; the gateway layer draws them.

import type { GatewayLink } from "../../data/structures";

export const GATEWAY_COUNT = 20;
export const GATEWAY_LINE = { color: "#fbbf24", weight: 1.5, opacity: 0.5, dashArray: "4,5" } as const;
export const GATEWAY_SOURCE = { radius: 5, color: "#fbbf24", fillColor: "#fef3c7" } as const;
export const GATEWAY_LANDING = { radius: 4, color: "#fbbf24", fillColor: "#78350f", dashArray: "2,2" } as const;

export interface GatewayEnd {
  x: number;
  z: number;
  tooltip: string;
  title: string;
  lines: string[];
}

export interface GatewayDrawing {
  /** The line's ends in blocks: source, then destination. */
  line: [{ x: number; z: number }, { x: number; z: number }];
  source: GatewayEnd;
  landing: GatewayEnd;
}

const at = (x: number, z: number) => `X: ${x}, Z: ${z}`;

/** The drawing of link n (from 1). */
export function gatewayDrawing(link: GatewayLink, n: number): GatewayDrawing {
  const name = `Exit Gateway ${n}/${GATEWAY_COUNT}`;
  return {
    line: [
      { x: link.srcX, z: link.srcZ },
      { x: link.dstX, z: link.dstZ },
    ],
    source: {
      x: link.srcX,
      z: link.srcZ,
      tooltip: name,
      title: name,
      lines: [
        at(link.srcX, link.srcZ),
        "Forms on the main island the first time the Ender Dragon is defeated.",
        `Links to ${at(link.dstX, link.dstZ)}`,
      ],
    },
    landing: {
      x: link.dstX,
      z: link.dstZ,
      tooltip: `Landing site ${n}/${GATEWAY_COUNT}`,
      title: "Predicted landing site",
      lines: [
        at(link.dstX, link.dstZ),
        `Where ${name} (${at(link.srcX, link.srcZ)}) leads. Not written to the save until a player actually steps through.`,
      ],
    },
  };
}
