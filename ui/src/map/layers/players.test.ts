import { describe, expect, it, vi } from "vitest";

// The placement rules are tested without a DOM.
vi.mock("leaflet", () => ({ default: {} }));

import type { PlayerInfo } from "../../data/types";
import { manualLevelInfo } from "../../state/reducers";
import { labelOffsets, noSpawnDisc, placePlayer, playerColour, playerName, playerPopupLines, respawnPointsIn } from "./players";

const player = (over: Partial<PlayerInfo> = {}): PlayerInfo => ({
  uuid: "0123456789abcdef",
  name: "Alex",
  x: -100.5,
  y: 64,
  z: 37.25,
  dimension: "minecraft:overworld",
  isHost: true,
  ...over,
});

describe("where a player shows", () => {
  it.each([
    ["an overworld player in the overworld, where it stands", "minecraft:overworld", "overworld", [-100.5, 37.25, false]],
    ["an overworld player in the Nether, ÷ 8 rounded down", "minecraft:overworld", "nether", [-13, 4, true]],
    ["a Nether player in the overworld, × 8", "minecraft:the_nether", "overworld", [-804, 298, true]],
    ["a Nether player in the Nether", "minecraft:the_nether", "nether", [-100.5, 37.25, false]],
    ["an overworld player not in the End", "minecraft:overworld", "end", null],
    ["an End player in the End", "minecraft:the_end", "end", [-100.5, 37.25, false]],
    ["an End player nowhere else", "minecraft:the_end", "overworld", null],
  ])("%s", (_name, dimension, here, want) => {
    const placed = placePlayer(player({ dimension }), 0, here);
    expect(placed && [placed.x, placed.z, placed.projected]).toEqual(want);
  });

  it("names a player without a name by its UUID's first 8 characters, and cycles the colours", () => {
    expect(playerName(player({ name: "" }))).toBe("01234567");
    expect([playerColour(0), playerColour(8), playerColour(9)]).toEqual(["#e74c3c", "#e74c3c", "#f39c12"]);
  });
});

describe("player labels", () => {
  const box = (x: number, y: number, width = 60, height = 17) => ({ x, y, width, height });
  it.each([
    ["eight players on one spot list their names one under another", Array.from({ length: 8 }, () => box(100, 100)), [0, 18, 36, 54, 72, 90, 108, 126]],
    ["players far apart keep their places", [box(0, 0), box(500, 0), box(0, 300)], [0, 0, 0]],
    ["side by side, wider apart than a label, no move", [box(0, 0), box(70, 0)], [0, 0]],
    ["a label over the one below moves past it", [box(0, 10), box(10, 0)], [18, 0]],
    ["a label with a mount line takes two steps' room", [box(0, 0, 60, 34), box(5, 2)], [0, 36]],
  ])("%s", (_name, labels, want) => {
    expect(labelOffsets(labels)).toEqual(want);
  });
});

describe("the no-spawn disc", () => {
  it("covers exactly the blocks within 24 of the player's block", () => {
    const poly = noSpawnDisc(10, -5);
    // Shoelace area of the outline.
    let twice = 0;
    for (let i = 0; i < poly.length; i++) {
      const [x1, z1] = poly[i];
      const [x2, z2] = poly[(i + 1) % poly.length];
      twice += x1 * z2 - x2 * z1;
    }
    let blocks = 0;
    for (let dx = -24; dx <= 24; dx++) for (let dz = -24; dz <= 24; dz++) if (dx * dx + dz * dz <= 576) blocks++;
    expect(Math.abs(twice) / 2).toBe(blocks);
    const xs = poly.map(([x]) => x);
    const zs = poly.map(([, z]) => z);
    expect([Math.min(...xs), Math.max(...xs), Math.min(...zs), Math.max(...zs)]).toEqual([10 - 24, 10 + 25, -5 - 24, -5 + 25]);
  });
});

describe("respawn points", () => {
  it.each([
    ["a bed without a dimension is in the overworld", { respawnX: 1, respawnY: 70, respawnZ: 2 }, "overworld", [[1, 70, 2]]],
    ["a Nether anchor shows only in the Nether", { respawnX: 1, respawnY: 70, respawnZ: 2, respawnDimension: "minecraft:the_nether" }, "overworld", []],
    ["a Nether anchor in the Nether, not converted", { respawnX: 1, respawnY: 70, respawnZ: 2, respawnDimension: "minecraft:the_nether" }, "nether", [[1, 70, 2]]],
    ["no respawn position, no bed", {}, "overworld", []],
  ])("%s", (_name, over, here, want) => {
    expect(respawnPointsIn([player(over)], here).map((b) => [b.x, b.y, b.z])).toEqual(want);
  });
});

describe("a player's pop-up", () => {
  const data = { ...manualLevelInfo("1", "default"), spawnX: 16, spawnZ: -32 };
  it.each([
    [
      "riding a named horse, no bed, in its own overworld",
      player({ mountType: "skeleton_horse", mountName: "<b>Bones</b>" }),
      "overworld",
      ["X: -101, Y: 64, Z: 37", "Riding: skeleton horse — “<b>Bones</b>”", "No-spawn: 24 blocks · Despawn: 128 blocks", "Spawn (no bed set): X: 16, Z: -32 — "],
    ],
    [
      "projected into the Nether with a bed: no radii, no spawn line",
      player({ respawnX: 5, respawnZ: 5 }),
      "nether",
      ["X: -13, Y: 64, Z: 4"],
    ],
    [
      "in the Nether without a bed: the overworld spawn, named so",
      player({ dimension: "minecraft:the_nether" }),
      "nether",
      ["X: -101, Y: 64, Z: 37", "No-spawn: 24 blocks · Despawn: 128 blocks", "Spawn (no bed set): X: 16, Z: -32 (Overworld)"],
    ],
    [
      "standing at 5.5, 80.0, −7.5 with a bed: the block it stands in",
      player({ x: 5.5, y: 80, z: -7.5, respawnX: 5, respawnZ: 5 }),
      "overworld",
      ["X: 5, Y: 80, Z: -8", "No-spawn: 24 blocks · Despawn: 128 blocks"],
    ],
  ])("%s", (_name, p, here, want) => {
    const placed = placePlayer(p, 0, here)!;
    expect(playerPopupLines(placed, data, here).map((l) => l.text)).toEqual(want);
  });
});
