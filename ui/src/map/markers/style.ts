// How each marker looks: its colour, initial and label by type, the group
// types it is filtered by, and its badges (loot tier, villager level, horse
// speed and jump, zombie-villager ring). Pure functions of a record.

import type { BlockEntityRecord, EntityRecord } from "../../data/markers";
import { listsBlockEntityType, listsEntityType } from "../../lib/marker-taxonomy";

export const OTHER_COLOUR = "#f97316";

/** "wither_skeleton" → "Wither Skeleton"; a namespace is dropped. */
export function titleCase(id: string): string {
  const bare = id.includes(":") ? id.slice(id.indexOf(":") + 1) : id;
  return bare
    .split(/[_\s]+/)
    .filter((w) => w.length > 0)
    .map((w) => w[0].toUpperCase() + w.slice(1))
    .join(" ");
}

// ---- levels and tiers ----

export interface Rank {
  text: string;
  color: string;
  /** The badge text: 5 for the best row down to 1. */
  badge: string;
}

const RANK_COLOURS = ["#ffd700", "#d97706", "#f59e0b", "#9ca3af", "#6b7280"];

export const LOOT_TIERS: Record<string, { text: string; color: string }> = {
  S: { text: "★★★ Exceptional", color: "#ffd700" },
  A: { text: "★★ High", color: "#f59e0b" },
  B: { text: "★ Moderate", color: "#9ca3af" },
  C: { text: "◇ Common", color: "#6b7280" },
};

/** A loot tier letter; a missing or unknown tier counts as B. */
export function lootTier(tier: string | null | undefined): { letter: string; text: string; color: string } {
  const letter = tier && tier in LOOT_TIERS ? tier : "B";
  return { letter, ...LOOT_TIERS[letter] };
}

const VILLAGER_LEVELS: [string, string][] = [
  ["◇ Novice", "#6b7280"],
  ["★ Apprentice", "#9ca3af"],
  ["★★ Journeyman", "#f59e0b"],
  ["★★★ Expert", "#d97706"],
  ["★★★★ Master", "#ffd700"],
];

export function villagerLevel(level: number | null | undefined): Rank | null {
  if (typeof level !== "number" || !Number.isInteger(level) || level < 1 || level > 5) return null;
  const [text, color] = VILLAGER_LEVELS[level - 1];
  return { text, color, badge: String(level) };
}

function rank(value: number, steps: number[], names: string[]): Rank {
  let i = steps.findIndex((min) => value >= min);
  if (i < 0) i = steps.length;
  return { text: names[i], color: RANK_COLOURS[i], badge: String(5 - i) };
}

/** Horse speed in blocks per second. */
export function speedRank(bps: number): Rank {
  return rank(bps, [13, 11, 9, 7], ["★★★★ Elite", "★★★ Great", "★★ Good", "★ Fair", "◇ Slow"]);
}

/** Horse jump height in blocks. */
export function jumpRank(blocks: number): Rank {
  return rank(blocks, [5, 4, 3, 2], ["★★★★ Elite", "★★★ Great", "★★ Good", "★ Fair", "◇ Low"]);
}

export const DRAGON_PHASES = [
  "Circling",
  "Strafing",
  "Fly to Portal",
  "Land on Portal",
  "Leave Portal",
  "Breath Attack",
  "Looking for Target",
  "Roar",
  "Charge",
  "Dying",
  "Hovering",
];

export function dragonPhase(n: number): string {
  return Number.isInteger(n) && n >= 0 && n < DRAGON_PHASES.length ? DRAGON_PHASES[n] : String(n);
}

export const COPPER_STAGES: [string, string][] = [
  ["Copper", "#cf8344"],
  ["Exposed", "#b08a6a"],
  ["Weathered", "#7aad8e"],
  ["Oxidized", "#4a9e89"],
];

function copperStage(level: number | null | undefined): [string, string] {
  const i = typeof level === "number" && level >= 0 && level <= 3 ? Math.floor(level) : 0;
  return COPPER_STAGES[i];
}

// ---- styles by type ----

export interface MarkerStyle {
  color: string;
  initial: string;
  label: string;
}

const PROFESSIONS: Record<string, [string, string, string]> = {
  farmer: ["#4caf50", "F", "Farmer"],
  fisherman: ["#0288d1", "F", "Fisherman"],
  shepherd: ["#a5d6a7", "S", "Shepherd"],
  fletcher: ["#8bc34a", "F", "Fletcher"],
  cleric: ["#7b1fa2", "C", "Cleric"],
  weaponsmith: ["#e64a19", "W", "Weaponsmith"],
  armorer: ["#b71c1c", "A", "Armorer"],
  toolsmith: ["#f57c00", "T", "Toolsmith"],
  librarian: ["#795548", "L", "Librarian"],
  cartographer: ["#00897b", "C", "Cartographer"],
  leatherworker: ["#a1887f", "L", "Leatherworker"],
  butcher: ["#546e7a", "B", "Butcher"],
  mason: ["#78909c", "M", "Mason"],
  nitwit: ["#66bb6a", "N", "Nitwit"],
};

/** The label of a profession id ("minecraft:librarian" → "Librarian"); null for none. */
export function professionLabel(p: string | null | undefined): string | null {
  if (!p) return null;
  const bare = p.replace(/^minecraft:/, "");
  if (bare === "" || bare === "none") return null;
  return PROFESSIONS[bare]?.[2] ?? titleCase(bare);
}

const ENTITY_STYLES: Record<string, [string, string, string?]> = {
  villager: ["#3b82f6", "V"],
  wandering_trader: ["#06b6d4", "T"],
  painting: ["#92400e", "P"],
  item_frame: ["#78716c", "F"],
  glow_item_frame: ["#a3e635", "F"],
  armor_stand: ["#6b7280", "A"],
  horse: ["#d97706", "H"],
  donkey: ["#a16207", "D"],
  mule: ["#7c3aed", "M"],
  zombie_horse: ["#15803d", "H"],
  skeleton_horse: ["#e5e7eb", "H"],
  llama: ["#f5f0e8", "L"],
  trader_llama: ["#0ea5e9", "L"],
  camel: ["#c2853a", "C"],
  ender_dragon: ["#7e22ce", "D"],
  elder_guardian: ["#0369a1", "G"],
  warden: ["#052e16", "W"],
  wither: ["#1c1c1c", "W"],
  chest_minecart: ["#a0522d", "C"],
  hopper_minecart: ["#6b7280", "H"],
  ender_pearl: ["#22d3ee", "P", "Ender Pearl (chunk loader?)"],
  boat: ["#b08d57", "B"],
  chest_boat: ["#8b6914", "C"],
  wolf: ["#94a3b8", "W"],
  cat: ["#fb923c", "C"],
  parrot: ["#22c55e", "P"],
  allay: ["#7dd3fc", "A"],
  pig: ["#f9a8d4", "P"],
  strider: ["#dc2626", "S"],
  goat: ["#d4d4aa", "G"],
  axolotl: ["#f0abfc", "X"],
  iron_golem: ["#b0bec5", "I"],
  cow: ["#78350f", "C"],
  chicken: ["#fef9c3", "C"],
  sheep: ["#e5e7eb", "S"],
  mooshroom: ["#dc2626", "M"],
  rabbit: ["#d97706", "R"],
  frog: ["#16a34a", "F"],
  turtle: ["#15803d", "T"],
  sniffer: ["#b45309", "S"],
  armadillo: ["#92400e", "A"],
  zombie_villager: ["#4d7a3a", "Z"],
  fox: ["#e8720c", "F"],
  panda: ["#1e1e1e", "P"],
  bee: ["#f5c518", "B"],
  tropical_fish: ["#f97316", "F"],
  salmon: ["#e05c3a", "S"],
  cod: ["#c8a064", "C"],
  shulker: ["#9b59b6", "S"],
  snow_golem: ["#bfdbfe", "S"],
  phantom: ["#4c1d95", "P"],
  end_crystal: ["#e879f9", "E"],
  happy_ghast: ["#94d9f5", "G"],
  creaking: ["#5a4a3a", "C"],
  sulfur_cube: ["#d6c546", "S"],
  zombie: ["#4a7c3a", "Z"],
  husk: ["#c2a878", "H"],
  drowned: ["#2e7d6b", "D"],
  skeleton: ["#d1d5db", "S"],
  stray: ["#a8c5c9", "S"],
  wither_skeleton: ["#3f3f3f", "W"],
  bogged: ["#7c8d5e", "B"],
  creeper: ["#3ea63e", "C"],
  spider: ["#5c3a21", "S"],
  cave_spider: ["#1f4d3d", "C"],
  silverfish: ["#9ca3af", "S"],
  endermite: ["#5b21b6", "E"],
  enderman: ["#1a1a2e", "E"],
  witch: ["#6d28d9", "W"],
  slime: ["#4ade80", "S"],
  magma_cube: ["#ea580c", "M"],
  guardian: ["#0ea5a4", "G"],
  pillager: ["#6b7c93", "P"],
  vindicator: ["#8b4513", "V"],
  evoker: ["#701a75", "E"],
  vex: ["#93c5fd", "V"],
  ravager: ["#6b4423", "R"],
  illusioner: ["#7e3a93", "I"],
  zombified_piglin: ["#f4a988", "Z"],
  piglin: ["#eab08c", "P"],
  piglin_brute: ["#c2703f", "P"],
  hoglin: ["#8b5a2b", "H"],
  zoglin: ["#6b6b6b", "Z"],
  ghast: ["#e5e5e5", "G"],
  blaze: ["#fbbf24", "B"],
  breeze: ["#7dd3fc", "B"],
};

function firstLetter(text: string): string {
  const ch = [...text.trim()][0];
  return ch ? ch.toUpperCase() : "?";
}

export function entityStyle(e: EntityRecord): MarkerStyle {
  const prof = e.villagerProfession?.replace(/^minecraft:/, "") ?? "";
  if ((e.type === "villager" || e.type === "zombie_villager") && PROFESSIONS[prof]) {
    const [color, initial, label] = PROFESSIONS[prof];
    return { color, initial, label: e.type === "zombie_villager" ? `Zombie ${label}` : label };
  }
  if (e.type === "copper_golem") {
    const [stage, color] = copperStage(e.oxidationLevel);
    return { color, initial: "C", label: e.isWaxed ? `Waxed ${stage} Golem` : `${stage} Golem` };
  }
  const known = ENTITY_STYLES[e.type];
  if (known) return { color: known[0], initial: known[1], label: known[2] ?? titleCase(e.type) };
  return { color: OTHER_COLOUR, initial: firstLetter(e.customName || e.type), label: titleCase(e.type) };
}

const POI_STYLES: Record<string, [string, string]> = {
  nether_portal: ["#9333ea", "P"],
  lodestone: ["#6366f1", "L"],
  composter: ["#4caf50", "C"],
  loom: ["#a5d6a7", "L"],
  fletching_table: ["#8bc34a", "F"],
  grindstone: ["#e64a19", "G"],
  smithing_table: ["#f57c00", "S"],
  cartography_table: ["#00897b", "C"],
  cauldron: ["#a1887f", "C"],
  stonecutter: ["#78909c", "S"],
  bed: ["#e91e63", "B"],
};

const BLOCK_STYLES: Record<string, [string, string, string?]> = {
  barrel: ["#8b4513", "B"],
  hopper: ["#6b7280", "H"],
  dropper: ["#6b7280", "D"],
  dispenser: ["#6b7280", "D"],
  mob_spawner: ["#8b0000", "M", "Spawner"],
  trial_spawner: ["#cc4400", "T"],
  beehive: ["#f0a500", "H"],
  bee_nest: ["#f0a500", "H"],
  bell: ["#4f46e5", "B"],
  lectern: ["#795548", "L"],
  brewing_stand: ["#4a148c", "W"],
  blast_furnace: ["#bf360c", "A"],
  smoker: ["#78909c", "K"],
  beacon: ["#00bcd4", "B"],
  jukebox: ["#6a1b9a", "J"],
  conduit: ["#06b6d4", "C"],
  furnace: ["#bf360c", "F"],
  campfire: ["#e64a19", "C"],
  soul_campfire: ["#e64a19", "C"],
  decorated_pot: ["#c1440e", "P"],
  sculk_shrieker: ["#1b5e20", "W"],
  sculk_sensor: ["#0e7490", "S"],
  calibrated_sculk_sensor: ["#0e7490", "C"],
  vault: ["#ffd700", "V"],
  end_gateway: ["#1a0033", "G"],
  end_portal: ["#4c1d95", "E"],
  chiseled_bookshelf: ["#92400e", "B"],
  crafter: ["#475569", "C"],
  brushable_block: ["#c2a878", "S", "Suspicious Block"],
  comparator: ["#dc2626", "C"],
  daylight_detector: ["#eab308", "D"],
  piston: ["#9ca3af", "P", "Moving Piston"],
  sculk_catalyst: ["#0f766e", "S"],
  lightning_rod: ["#f59e0b", "L"],
  ender_chest: ["#164e63", "E"],
  enchanting_table: ["#3b82f6", "E"],
  suspicious_sand: ["#d4a96a", "S"],
  suspicious_gravel: ["#9ca3af", "S"],
  command_block: ["#f59e0b", "C"],
  chain_command_block: ["#fbbf24", "C"],
  repeating_command_block: ["#a78bfa", "C"],
  structure_block: ["#7c3aed", "S"],
  jigsaw: ["#6d28d9", "J"],
};

const TECHNICAL = new Set(["structure_void", "barrier", "light", "test_block", "test_instance_block"]);

export function isSign(t: string): boolean {
  return t === "sign" || t.endsWith("_sign");
}
export function isShulkerBox(t: string): boolean {
  return t === "shulker_box" || t.endsWith("_shulker_box");
}
export function isCopperChest(t: string): boolean {
  return t.endsWith("copper_chest");
}
export function isBanner(t: string): boolean {
  return t === "banner" || t.endsWith("_banner");
}
export function isSkull(t: string): boolean {
  return t === "skull" || t.endsWith("_head") || t.endsWith("_skull");
}

/** Block entities that hold items and may carry an unopened loot table. */
export function isContainer(t: string): boolean {
  return (
    t === "chest" ||
    t === "trapped_chest" ||
    t === "barrel" ||
    t === "hopper" ||
    t === "dropper" ||
    t === "dispenser" ||
    t === "chiseled_bookshelf" ||
    t === "crafter" ||
    isShulkerBox(t) ||
    isCopperChest(t)
  );
}

export function blockEntityStyle(b: BlockEntityRecord): MarkerStyle {
  const t = b.type;
  const label = titleCase(t);
  if (t === "end_portal_frame") {
    return b.eye
      ? { color: "#7c3aed", initial: "F", label: "End Portal Frame (eye placed)" }
      : { color: "#6b7280", initial: "F", label: "End Portal Frame (empty)" };
  }
  if (isShulkerBox(t)) return { color: "#9b59b6", initial: "S", label };
  if (isCopperChest(t)) return { color: "#c17b52", initial: "C", label };
  if (isSign(t)) return { color: "#d4a017", initial: "S", label: "Sign" };
  if (isBanner(t)) return { color: "#be185d", initial: "B", label };
  if (isSkull(t)) return { color: "#e2e8f0", initial: "H", label: b.skullOwner ? `${b.skullOwner}'s Head` : "Skull" };
  const known = BLOCK_STYLES[t];
  if (known) return { color: known[0], initial: known[1], label: known[2] ?? label };
  const poi = POI_STYLES[t];
  if (poi) return { color: poi[0], initial: poi[1], label };
  if (isContainer(t) || t.endsWith("chest")) return { color: "#a0522d", initial: "C", label };
  if (TECHNICAL.has(t)) return { color: "#64748b", initial: "T", label };
  return { color: OTHER_COLOUR, initial: firstLetter(t), label };
}

// ---- group types ----

/** The type a block entity is filtered by; "uncategorized" when the taxonomy does not list it. */
export function blockEntityGroupType(b: BlockEntityRecord): string {
  const t = b.type;
  let g = t;
  if (t === "end_portal_frame" && b.eye) g = "end_portal_frame_eye";
  else if (isSign(t)) g = "sign";
  else if (isShulkerBox(t)) g = "shulker_box";
  else if (isCopperChest(t)) g = "copper_chest";
  else if (isBanner(t)) g = "banner";
  else if (t === "brushable_block") g = "suspicious_sand";
  else if (isSkull(t)) g = "skull";
  return listsBlockEntityType(g) ? g : "uncategorized";
}

/** The types an entity is filtered by: its own (or "uncategorized"), and "named_mobs" when named. */
export function entityGroupTypes(e: EntityRecord): string[] {
  let g = e.type;
  if (e.type === "zombie_villager") g = (e.conversionTime ?? 0) > 0 ? "zombie_villager_curing" : "zombie_villager";
  const out = [listsEntityType(g) ? g : "uncategorized"];
  if (e.customName) out.push("named_mobs");
  return out;
}

// ---- badges ----

export interface Badge {
  text: string;
  color: string;
  /** Where it sits on the marker. */
  place: "top-right" | "bottom-right" | "bottom-left";
}

export interface MarkerLook extends MarkerStyle {
  badges: Badge[];
  /** A dashed border in the tier colour (unopened loot), with opacity 0.7. */
  dashed: string | null;
  /** A coloured ring (zombie villagers). */
  ring: string | null;
}

export function unopenedLoot(b: BlockEntityRecord): boolean {
  return isContainer(b.type) && typeof b.lootTable === "string" && b.lootTable.length > 0;
}

export function blockEntityLook(b: BlockEntityRecord): MarkerLook {
  const style = blockEntityStyle(b);
  if (!unopenedLoot(b)) return { ...style, badges: [], dashed: null, ring: null };
  const tier = lootTier(b.lootTier);
  return { ...style, badges: [{ text: tier.letter, color: tier.color, place: "top-right" }], dashed: tier.color, ring: null };
}

const HORSES = new Set(["horse", "zombie_horse", "skeleton_horse"]);

export function entityLook(e: EntityRecord): MarkerLook {
  const style = entityStyle(e);
  const badges: Badge[] = [];
  let ring: string | null = null;
  if (e.type === "villager" || e.type === "zombie_villager") {
    const lv = villagerLevel(e.villagerLevel);
    if (lv) badges.push({ text: lv.badge, color: lv.color, place: "top-right" });
  }
  if (e.type === "zombie_villager") ring = (e.conversionTime ?? 0) > 0 ? "#f59e0b" : "#ef4444";
  if (HORSES.has(e.type)) {
    if (typeof e.speed === "number") {
      const r = speedRank(e.speed);
      badges.push({ text: r.badge, color: r.color, place: "bottom-left" });
    }
    if (typeof e.jumpHeight === "number") {
      const r = jumpRank(e.jumpHeight);
      badges.push({ text: r.badge, color: r.color, place: "bottom-right" });
    }
  }
  return { ...style, badges, dashed: null, ring };
}
