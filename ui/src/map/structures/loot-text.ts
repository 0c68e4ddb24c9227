// The loot pop-up's texts: items grouped by chest, each chest's title and
// item count, and one line per item with its potion and enchantments (levels
// 1 to 10 as Roman numerals). Pure functions.

import type { LootItem, StructureChest } from "../../data/structures";

const ROMAN = ["I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X"];

/** Levels 1 to 10 as Roman numerals; any other level as its number. */
export function romanLevel(level: number): string {
  return Number.isInteger(level) && level >= 1 && level <= 10 ? ROMAN[level - 1] : String(level);
}

/** An id as a name: without "minecraft:", underscores as blanks. */
export function idName(id: string): string {
  return id.replace(/^minecraft:/, "").replace(/_/g, " ");
}

/** count + "× " + name, " of " + potion, then the enchantments in brackets. */
export function lootItemText(item: LootItem): string {
  let text = `${item.count}× ${idName(item.item)}`;
  if (item.potion) text += ` of ${idName(item.potion)}`;
  if (item.enchantments.length > 0) text += ` (${item.enchantments.map((e) => `${idName(e.name)} ${romanLevel(e.level)}`).join(", ")})`;
  return text;
}

/**
 * A chest's title: "End Ship — " + name on a ship; a table ending "_barrel" is
 * "Barrel"; else the last word before "_chest", capitalised, + " chest"; a
 * chest without a table is "Chest " + its running number.
 */
export function chestTitle(chest: StructureChest | null, runningNumber: number): string {
  const table = chest?.table ?? "";
  if (table === "") return `Chest ${runningNumber}`;
  let name: string;
  if (table.endsWith("_barrel")) {
    name = "Barrel";
  } else {
    const cut = table.lastIndexOf("_chest");
    const words = (cut >= 0 ? table.slice(0, cut) : table).split(/[/_]/).filter((w) => w !== "");
    const last = words.length > 0 ? words[words.length - 1] : "chest";
    name = last.charAt(0).toUpperCase() + last.slice(1) + " chest";
  }
  return chest?.isShip ? `End Ship — ${name}` : name;
}

/** "(1 item)" or "(n items)" for the sum of counts. */
export function itemCountText(n: number): string {
  return `(${n} ${n === 1 ? "item" : "items"})`;
}

export interface ChestRow {
  title: string;
  countText: string;
  lines: string[];
}

/** The loot grouped by chest position, in the order the chests first appear; titles from the chest list. */
export function chestRows(items: readonly LootItem[], chests: readonly StructureChest[]): ChestRow[] {
  const groups = new Map<string, LootItem[]>();
  for (const it of items) {
    const key = `${it.chestX}:${it.chestZ}`;
    let g = groups.get(key);
    if (!g) groups.set(key, (g = []));
    g.push(it);
  }
  const rows: ChestRow[] = [];
  let n = 0;
  for (const [key, group] of groups) {
    n++;
    const chest = chests.find((c) => `${c.x}:${c.z}` === key) ?? null;
    const count = group.reduce((sum, it) => sum + it.count, 0);
    rows.push({ title: chestTitle(chest, n), countText: itemCountText(count), lines: group.map(lootItemText) });
  }
  return rows;
}

export const NO_LOOT_TEXT = "No chest loot";
export const LOADING_LOOT_TEXT = "Loading loot…";
