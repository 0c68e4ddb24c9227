// The structure types the seed commands predict, as the map shows them:
// label, colours, dimension, rarity (which decides the zoom they appear at),
// the spawn radius some get drawn as a circle, their variants, the summary
// their tooltips and the Seed panel show, and the number the chest and loot
// commands take. Pure data and look-ups; no state.

import type { Dimension } from "./types";

export type Rarity = "common" | "uncommon" | "rare";
export const RARITIES: readonly Rarity[] = ["rare", "uncommon", "common"];

export interface StructureVariant {
  /** The tag the seed commands report for this form. */
  tag: string;
  label: string;
  color: string;
  /** Replaces the type's summary for this form, when set. */
  summary: string | null;
}

export interface StructureType {
  /** The type name as the seed commands use it. */
  type: string;
  label: string;
  color: string;
  dimension: Dimension;
  rarity: Rarity;
  /** Radius in blocks of the circle drawn from zoom 2 up, or null. */
  spawnRadius: number | null;
  variants: StructureVariant[];
  /** Label of the notable-loot filter ("Only: " + label), or null. */
  notableLoot: string | null;
  /** Explanation of the notable-loot filter, or null. */
  notableSummary: string | null;
  summary: string;
  /** The structure number of the chest and loot commands, or null for types without loot. */
  structNumber: number | null;
}

const v = (tag: string, label: string, color: string, summary: string | null = null): StructureVariant => ({ tag, label, color, summary });

const GIANT_SUMMARY = "Oversized portal — extra loot chest";

function t(
  type: string,
  label: string,
  color: string,
  dimension: Dimension,
  rarity: Rarity,
  summary: string,
  extra: Partial<Pick<StructureType, "spawnRadius" | "variants" | "notableLoot" | "notableSummary" | "structNumber">> = {},
): StructureType {
  return {
    type,
    label,
    color,
    dimension,
    rarity,
    summary,
    spawnRadius: extra.spawnRadius ?? null,
    variants: extra.variants ?? [],
    notableLoot: extra.notableLoot ?? null,
    notableSummary: extra.notableSummary ?? null,
    structNumber: extra.structNumber ?? null,
  };
}

/** Every structure type, in catalogue order. */
export const STRUCTURE_CATALOGUE: readonly StructureType[] = [
  t("village", "Village", "#7ec850", "overworld", "uncommon", "Villager trades, beds, workstations", {
    variants: [v("zombie", "Zombie village", "#4ade80", "No doors or torches; zombie villager inhabitants")],
  }),
  t("desert_temple", "Desert Temple", "#f5c518", "overworld", "uncommon", "4 loot chests below sand; TNT pressure-plate trap", { structNumber: 1 }),
  t("jungle_temple", "Jungle Temple", "#2d7a2d", "overworld", "uncommon", "Lever puzzle; 2 loot chests", { structNumber: 2 }),
  t("witch_hut", "Witch Hut", "#9b59b6", "overworld", "uncommon", "Witch spawn point; brewing stand inside"),
  t("ocean_monument", "Ocean Monument", "#1abc9c", "overworld", "uncommon", "3 Elder Guardians; prismarine, gold blocks, wet sponge", {
    spawnRadius: 80,
  }),
  t("stronghold", "Stronghold", "#e74c3c", "overworld", "rare", "Contains the End Portal; libraries with enchanted books", { structNumber: 27 }),
  t("mansion", "Woodland Mansion", "#8b4513", "overworld", "rare", "Evokers, vindicators; rare diamond loot rooms", { spawnRadius: 128 }),
  t("outpost", "Pillager Outpost", "#e67e22", "overworld", "uncommon", "Pillager patrol spawns; ominous banner, crossbows", {
    spawnRadius: 72,
    structNumber: 10,
  }),
  t("shipwreck", "Shipwreck", "#3498db", "overworld", "uncommon", "Treasure map + supply + treasure chests; buried treasure pointer", {
    notableLoot: "Has treasure chest",
    notableSummary: "Not every shipwreck has one — some only roll map/supply",
    structNumber: 7,
  }),
  t("igloo", "Igloo", "#ecf0f1", "overworld", "uncommon", "Snow biomes; may have a basement", {
    variants: [v("basement", "With basement", "#f59e0b", "Has basement — zombie villager, golden apple, splash potion of weakness")],
    structNumber: 4,
  }),
  t("ocean_ruins", "Ocean Ruins", "#2980b9", "overworld", "common", "Warm (sandstone) or cold (stone); moderate loot chests"),
  t("ruined_portal", "Ruined Portal", "#8e44ad", "overworld", "uncommon", "Damaged nether portal; gold loot chest nearby", {
    variants: [
      v("giant", "Giant portal", "#c084fc", GIANT_SUMMARY),
      v("underground", "Underground", "#6b7280", "Buried underground"),
      v("air_pocket", "Air pocket", "#38bdf8", "Generates with a pocket of air — safer to dig into underwater/underground"),
    ],
    structNumber: 11,
  }),
  t("ancient_city", "Ancient City", "#555577", "overworld", "rare", "Deep Darkness; Swift Sneak book, echo shards, sculk sensors", { spawnRadius: 90 }),
  t("trial_chambers", "Trial Chambers", "#f39c12", "overworld", "uncommon", "Copper maze; trial spawners, ominous vaults, wind charges"),
  t("trail_ruins", "Trail Ruins", "#b8732c", "overworld", "uncommon", "Buried archaeology site; pottery sherds, rare armour trims"),
  t("abandoned_camp", "Abandoned Camp", "#8a7f5c", "overworld", "uncommon", "Surface camp; barrel plus common and secret loot chests", {
    notableLoot: "Has secret chest",
    notableSummary: "Depends on which campsite piece rolled — bigger camps have better odds",
    structNumber: 26,
  }),
  t("desert_well", "Desert Well", "#d4ac6e", "overworld", "common", "Decorative; no loot"),
  t("buried_treasure", "Buried Treasure", "#ffd700", "overworld", "common", "Heart of the Sea; diamonds, iron, food", { structNumber: 14 }),
  t("mineshaft", "Mineshaft", "#8b6423", "overworld", "common", "Cave tunnels; minecart chests with rails, enchanted books"),
  t("geode", "Amethyst Geode", "#be94f5", "overworld", "common", "Amethyst crystals and budding amethyst; calcite shell", {
    variants: [v("sealed", "Sealed", "#6b7280", "No visible entrance (~5% of geodes) — fully sealed in stone/calcite, must mine in")],
  }),
  t("fortress", "Nether Fortress", "#c0392b", "nether", "uncommon", "Blaze spawners, nether wart garden; blaze rods, wither skulls", { structNumber: 18 }),
  t("bastion", "Bastion Remnant", "#7f8c8d", "nether", "uncommon", "Piglin barter point; netherite ingot in treasure room", { structNumber: 19 }),
  t("ruined_portal_nether", "Ruined Portal", "#8e44ad", "nether", "uncommon", "Nether-side ruined portal; gold loot chest nearby", {
    variants: [v("giant", "Giant portal", "#c084fc", GIANT_SUMMARY), v("air_pocket", "Air pocket", "#38bdf8", "Generates with a pocket of air — safer to dig into")],
    structNumber: 12,
  }),
  t("end_city", "End City", "#f1c40f", "end", "uncommon", "Elytra in the attached ship; enchanted diamond and iron gear", {
    notableLoot: "Has End Ship",
    notableSummary: "Not every End City has one — the only reliable Elytra source when it does",
    structNumber: 21,
  }),
  t("end_gateway", "End Gateway", "#a855f7", "end", "common", "Teleports to outer End islands"),
  t("end_island", "End Island", "#6b7b8d", "end", "common", "Small floating island; chorus plants and fruit"),
];

const BY_TYPE = new Map(STRUCTURE_CATALOGUE.map((s) => [s.type, s]));

export function structureType(type: string): StructureType | null {
  return BY_TYPE.get(type) ?? null;
}

/** The types of a dimension in catalogue order. */
export function structuresOfDimension(dimension: string): StructureType[] {
  return STRUCTURE_CATALOGUE.filter((s) => s.dimension === dimension);
}

/** The Seed panel's order: rare, uncommon, common, then by label. */
export function structuresForPanel(dimension: string): StructureType[] {
  const rank = (r: Rarity) => RARITIES.indexOf(r);
  return structuresOfDimension(dimension).sort((a, b) => rank(a.rarity) - rank(b.rarity) || a.label.localeCompare(b.label));
}

/** The key that enables or hides one form of a type: type + ":" + tag, the plain form with "__base__". */
export function variantKey(type: string, tag: string | null | undefined): string {
  return type + ":" + (tag ? tag : "__base__");
}

const BADGE_LETTERS: Record<string, string> = { basement: "B", zombie: "Z", giant: "G", underground: "U", air_pocket: "A", sealed: "S" };

/** The letter a variant's badge shows. */
export function variantBadgeLetter(tag: string): string {
  return BADGE_LETTERS[tag] ?? tag.charAt(0).toUpperCase();
}

/** The summary shown for a hit: the variant's own when it has one, else the type's. */
export function structureSummary(type: string, tag: string | null | undefined): string {
  const s = structureType(type);
  if (!s) return "";
  const variant = tag ? s.variants.find((x) => x.tag === tag) : undefined;
  return variant?.summary ?? s.summary;
}
