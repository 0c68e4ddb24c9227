// Chest badges of structure markers: which types ask for their chests, the
// badge rules per type (a letter that is filled when some chest's loot table
// contains the rule's text), the End Ship badge, and the notable-loot tests.
// Pure data and decisions over a structure's chest list.

import type { StructureChest } from "../../data/structures";
import { structureType } from "../../data/structure-catalogue";
import { inNotableMode } from "./scan";

export interface ChestBadgeRule {
  letter: string;
  /** Text the chest's loot-table name must contain. */
  text: string;
  color: string;
  tooltip: string;
}

export const CHEST_BADGE_RULES: Readonly<Record<string, readonly ChestBadgeRule[]>> = {
  shipwreck: [
    { letter: "T", text: "treasure", color: "#ffd700", tooltip: "Treasure chest (loot map ingredients, gold, emeralds)" },
    { letter: "M", text: "map", color: "#4aa3df", tooltip: "Map chest (buried-treasure map, compass)" },
    { letter: "S", text: "supply", color: "#7ec850", tooltip: "Supply chest (food, wheat, gunpowder)" },
  ],
  stronghold: [
    { letter: "L", text: "library", color: "#ffd700", tooltip: "Library chest (enchanted book)" },
    { letter: "X", text: "crossing", color: "#9ca3af", tooltip: "Crossing chest" },
    { letter: "C", text: "corridor", color: "#cd7f32", tooltip: "Corridor chest" },
  ],
  abandoned_camp: [
    { letter: "H", text: "secret", color: "#ffd700", tooltip: "Secret chest (diamond, potions, iron gear, copper/gold/iron ingots)" },
    { letter: "C", text: "common", color: "#9ca3af", tooltip: "Common chest (arrows, maps, bones, camp supplies)" },
    { letter: "B", text: "barrel", color: "#8b6423", tooltip: "Barrel" },
  ],
};

export const END_SHIP_BADGE = { letter: "S", color: "#a855f7", tooltip: "Has an End Ship — better odds of an Elytra" } as const;

export interface ChestBadge {
  letter: string;
  color: string;
  tooltip: string;
  /** Filled when some chest matched; an empty chip otherwise. */
  filled: boolean;
}

/** Whether a hit of this type asks for its chests: it has badge rules, is an End City, or waits for a notable-loot test. */
export function wantsChests(type: string, notableLootOnly: boolean): boolean {
  const s = structureType(type);
  if (!s || s.structNumber === null) return false;
  return type in CHEST_BADGE_RULES || type === "end_city" || inNotableMode(type, notableLootOnly);
}

/** The notable-loot test of a type over its chests; true for a type without one. */
export function passesNotableTest(type: string, chests: readonly StructureChest[]): boolean {
  switch (type) {
    case "shipwreck":
      return chests.some((c) => c.table.includes("treasure"));
    case "abandoned_camp":
      return chests.some((c) => c.table.includes("secret"));
    case "end_city":
      return chests.some((c) => c.isShip);
    default:
      return true;
  }
}

/** The badges a marker gains from its chests: one chip per rule, then the End Ship badge when a chest is on a ship. */
export function chestBadges(type: string, chests: readonly StructureChest[]): ChestBadge[] {
  const out: ChestBadge[] = (CHEST_BADGE_RULES[type] ?? []).map((r) => ({
    letter: r.letter,
    color: r.color,
    tooltip: r.tooltip,
    filled: chests.some((c) => c.table.includes(r.text)),
  }));
  if (chests.some((c) => c.isShip)) out.push({ ...END_SHIP_BADGE, filled: true });
  return out;
}
