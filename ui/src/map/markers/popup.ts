// What a marker's pop-up and tooltip say: the title, the block position and
// the type's lines, the one-line summaries of tooltips, and the follow rows
// of portals. Pure functions of a record; the layer turns the lines into DOM
// nodes with their texts set as text (world texts are never markup).

import type { BlockEntityRecord, EntityItem, EntityRecord, ItemRecord, Trade } from "../../data/markers";
import {
  blockEntityStyle,
  dragonPhase,
  entityStyle,
  isBanner,
  isContainer,
  isSign,
  isSkull,
  jumpRank,
  lootTier,
  professionLabel,
  speedRank,
  titleCase,
  unopenedLoot,
  villagerLevel,
  COPPER_STAGES,
} from "./style";

export interface Line {
  text: string;
  /** "head" starts a list; "badge" is a coloured rank; "strong" is bold; "muted" is a quiet note. */
  kind?: "head" | "badge" | "strong" | "muted";
  color?: string;
  indent?: number;
}

export interface FollowTarget {
  /** The button's target name ("Nether", "Overworld", "End", "Obsidian platform", "gateway exit"). */
  label: string;
  dimension: string;
  x: number;
  z: number;
  estimate: boolean;
}

export interface Popup {
  title: string;
  subtitle: string | null;
  coords: string;
  lines: Line[];
  follow: FollowTarget | null;
}

export interface PopupContext {
  dimension: string;
  edition: string;
  /** The world spawn (end-portal follow rows in the End). */
  spawn: { x: number; z: number } | null;
}

const coords = (x: number, y: number, z: number) => `X: ${x}, Y: ${y}, Z: ${z}`;
const count = (n: number | null | undefined) => (typeof n === "number" && Number.isFinite(n) ? n : 1);
const bare = (id: string) => id.replace(/^minecraft:/, "");
const isAir = (item: EntityItem | null | undefined) => !item || !item.id || bare(item.id) === "air" || count(item.count) <= 0;

/** An item stack: "×N Name of Potion “Custom” [Enchantment 2, …]". */
export function itemText(it: ItemRecord): string {
  let s = `×${count(it.count)} ${titleCase(it.id)}`;
  if (it.potion) s += ` of ${titleCase(it.potion)}`;
  if (it.customName) s += ` “${it.customName}”`;
  if (it.enchantments && it.enchantments.length > 0) {
    s += ` [${it.enchantments.map((e) => titleCase(e.id) + (e.level >= 2 ? ` ${e.level}` : "")).join(", ")}]`;
  }
  return s;
}

/** An entity's item: "×N Name [enchantments]". */
export function entityItemText(it: EntityItem): string {
  return `×${count(it.count)} ${titleCase(it.id)}` + (it.enchantment ? ` [${it.enchantment}]` : "");
}

function itemLines(items: ItemRecord[], indent = 0): Line[] {
  const out: Line[] = [];
  for (const it of items) {
    out.push({ text: itemText(it), indent });
    if (it.contents && it.contents.length > 0) out.push(...itemLines(it.contents, indent + 1));
  }
  return out;
}

/** Bedrock's loot tables whose names run their words together, with the words apart. */
const BEDROCK_TABLE_WORDS: Readonly<Record<string, string>> = {
  buriedtreasure: "buried_treasure",
  shipwrecksupply: "shipwreck_supply",
  shipwrecktreasure: "shipwreck_treasure",
};

/**
 * The table's last path part title-cased: "chests/simple_dungeon" → "Simple
 * Dungeon"; Bedrock's "loot_tables/chests/buriedtreasure.json" → "Buried Treasure".
 */
export function lootTableName(table: string): string {
  const last = (bare(table).split("/").pop() ?? table).replace(/\.json$/i, "");
  return titleCase(BEDROCK_TABLE_WORDS[last.toLowerCase()] ?? last);
}

/** One trade: "buy [+ second buy] → sell", with "(uses/max)" when a maximum exists. */
export function tradeText(t: Trade): string {
  let s = entityItemText(t.buy);
  if (!isAir(t.buyB)) s += ` + ${entityItemText(t.buyB!)}`;
  s += ` → ${entityItemText(t.sell)}`;
  if ((t.maxUses ?? 0) > 0) s += ` (${t.uses ?? 0}/${t.maxUses})`;
  return s;
}

function exitOf(b: BlockEntityRecord): { x: number; y: number; z: number } | null {
  const e = b.exitPortal;
  if (Array.isArray(e) && e.length >= 3) return { x: e[0], y: e[1], z: e[2] };
  if (e && !Array.isArray(e) && typeof e.x === "number") return e;
  return null;
}

/** The follow row of a portal block entity (Java worlds only). */
export function followTarget(b: BlockEntityRecord, ctx: PopupContext): FollowTarget | null {
  if (ctx.edition !== "java") return null;
  if (b.type === "nether_portal") {
    if (ctx.dimension === "overworld") return { label: "Nether", dimension: "nether", x: Math.floor(b.x / 8), z: Math.floor(b.z / 8), estimate: true };
    if (ctx.dimension === "nether") return { label: "Overworld", dimension: "overworld", x: b.x * 8, z: b.z * 8, estimate: true };
    return null;
  }
  if (b.type === "end_portal") {
    if (ctx.dimension !== "end") return { label: "End", dimension: "end", x: 100, z: 0, estimate: false };
    const sp = ctx.spawn ?? { x: 0, z: 0 };
    return { label: "Overworld", dimension: "overworld", x: sp.x, z: sp.z, estimate: true };
  }
  if (b.type === "end_gateway" && ctx.dimension === "end") {
    const e = exitOf(b);
    if (!e) return null;
    const platform = e.x === 100 && e.z === 0;
    return { label: platform ? "Obsidian platform" : "gateway exit", dimension: "end", x: e.x, z: e.z, estimate: false };
  }
  return null;
}

function portalLines(b: BlockEntityRecord, ctx: PopupContext): Line[] {
  const n = b.portalBlocks ?? 1;
  const lines: Line[] = [{ text: `${b.portalWidth ?? 1}×${b.portalHeight ?? 1} portal · ${n} ${n === 1 ? "block" : "blocks"}` }];
  if (b.type === "nether_portal" && ctx.dimension === "overworld") {
    lines.push({ text: `Est. Nether: X: ${Math.round(b.x / 8)}, Z: ${Math.round(b.z / 8)}` });
  } else if (b.type === "nether_portal" && ctx.dimension === "nether") {
    lines.push({ text: `Est. Overworld: X: ${b.x * 8}, Z: ${b.z * 8}` });
  }
  return lines;
}

const PROFESSION_KINDS = new Set([
  "farmer",
  "fisherman",
  "shepherd",
  "fletcher",
  "cleric",
  "weaponsmith",
  "armorer",
  "toolsmith",
  "librarian",
  "cartographer",
  "leatherworker",
  "butcher",
  "mason",
]);

function blockLines(b: BlockEntityRecord, ctx: PopupContext): Line[] {
  const t = b.type;
  const L: Line[] = [];
  const listOr = (head: string, items: ItemRecord[] | null | undefined, none = "Empty") => {
    if (items && items.length > 0) L.push({ text: head, kind: "head" }, ...itemLines(items, 1));
    else L.push({ text: none, kind: "muted" });
  };
  // Stacks the program left out of a region past its budget: never "Empty", always counted.
  const omitted = b.itemsOmitted ?? 0;
  if (t === "chiseled_bookshelf") {
    const items = b.items ?? [];
    if (items.length > 0) L.push({ text: `Books (${items.length}/6)`, kind: "head" }, ...itemLines(items, 1));
    else if (omitted === 0) L.push({ text: "Empty", kind: "muted" });
  } else if (t === "crafter") {
    const items = b.items ?? [];
    if (items.length > 0) L.push({ text: `Grid (${items.length} items)`, kind: "head" }, ...itemLines(items, 1));
    else if (omitted === 0) L.push({ text: "Empty", kind: "muted" });
  } else if (isContainer(t)) {
    if (unopenedLoot(b)) {
      const tier = lootTier(b.lootTier);
      L.push({ text: tier.text, kind: "badge", color: tier.color }, { text: "Unopened chest", kind: "strong" }, { text: lootTableName(b.lootTable!) });
    } else if (omitted > 0) L.push({ text: "Contents", kind: "head" }, ...itemLines(b.items ?? [], 1));
    else listOr("Contents", b.items);
  } else if (t === "mob_spawner") {
    L.push({ text: `Spawns: ${b.spawnType ? titleCase(b.spawnType) : "Unknown"}` });
  } else if (t === "trial_spawner") {
    L.push({ text: `Spawns: ${b.spawnType ? titleCase(b.spawnType) : "Unknown"}` });
    if (b.isOminous) L.push({ text: "Ominous", kind: "strong" });
  } else if (isSign(t)) {
    const front = (b.frontText ?? []).filter((s) => s.length > 0);
    const back = (b.backText ?? []).filter((s) => s.length > 0);
    if (front.length === 0 && back.length === 0) L.push({ text: "Blank sign", kind: "muted" });
    for (const s of front) L.push({ text: s });
    if (back.length > 0) {
      L.push({ text: "Back", kind: "head" });
      for (const s of back) L.push({ text: s });
    }
  } else if (t === "beehive" || t === "bee_nest") {
    const honey = b.honeyLevel ?? 0;
    L.push({ text: honey > 0 ? `Honey: ${honey}/5 ${"🍯".repeat(Math.min(5, honey))}` : "Honey: None" });
    L.push({ text: `Bees inside: ${b.beeCount ?? 0}` });
  } else if (t === "beacon") {
    L.push({ text: `Primary: ${b.primaryEffect ? titleCase(b.primaryEffect) : "None"}` });
    if (b.secondaryEffect) L.push({ text: `Secondary: ${titleCase(b.secondaryEffect)}` });
  } else if (t === "jukebox") {
    if (b.discId) L.push({ text: `Disc: ${titleCase(b.discId)}` });
  } else if (t === "lectern") {
    if (b.bookTitle) {
      L.push({ text: `Book: ${b.bookTitle}` });
      if (b.bookAuthor) L.push({ text: `by ${b.bookAuthor}` });
    } else L.push({ text: "No book", kind: "muted" });
  } else if (t === "brewing_stand") {
    listOr("Contents", b.ingredients);
  } else if (t === "furnace" || t === "blast_furnace" || t === "smoker") {
    L.push(b.cookingItem ? { text: `Cooking: ${titleCase(b.cookingItem)}` } : { text: "Idle", kind: "muted" });
  } else if (t === "campfire" || t === "soul_campfire") {
    const items = b.cookingItems ?? [];
    if (items.length > 0) for (const i of items) L.push({ text: titleCase(i) });
    else L.push({ text: "Empty", kind: "muted" });
  } else if (t === "decorated_pot") {
    const sides = ["North", "East", "South", "West"];
    (b.sherds ?? []).slice(0, 4).forEach((s, i) => L.push({ text: `${sides[i]}: ${titleCase(s)}` }));
  } else if (t === "sculk_shrieker") {
    L.push({ text: b.canSummon ? "Can summon Warden" : "Cannot summon Warden" });
  } else if (t === "vault") {
    if (b.lootTable) L.push({ text: `Loot: ${lootTableName(b.lootTable)}` });
  } else if (t === "end_gateway") {
    const e = exitOf(b);
    if (e) L.push({ text: "Exit: " }, { text: coords(e.x, e.y, e.z), kind: "strong" });
    else L.push({ text: "Exit portal not yet linked", kind: "muted" });
  } else if (t === "suspicious_sand" || t === "suspicious_gravel" || t === "brushable_block") {
    if (b.lootTable) L.push({ text: `Unexcavated ${lootTableName(b.lootTable)}` });
    else if (b.suspiciousItem) L.push({ text: `Contains: ${titleCase(b.suspiciousItem)}` });
    else L.push({ text: "Already excavated", kind: "muted" });
  } else if (isBanner(t)) {
    if (b.bannerColor) L.push({ text: `Color: ${titleCase(b.bannerColor)}` });
    const pats = b.bannerPatterns ?? [];
    if (pats.length > 0) {
      L.push({ text: `Patterns (${pats.length})`, kind: "head" });
      for (const p of pats) L.push({ text: `${titleCase(p.color)} ${titleCase(p.pattern)}`, indent: 1 });
    } else L.push({ text: "No patterns", kind: "muted" });
  } else if (isSkull(t)) {
    L.push(b.skullOwner ? { text: `Owner: ${b.skullOwner}` } : { text: "No owner", kind: "muted" });
  }
  if (omitted > 0) L.push({ text: `${omitted} ${omitted === 1 ? "stack" : "stacks"} not listed: too many items in this region`, kind: "muted" });
  if (typeof b.portalBlocks === "number") L.push(...portalLines(b, ctx));
  if (b.poiKind && PROFESSION_KINDS.has(b.poiKind)) {
    L.push({ text: `${professionLabel(b.poiKind)} job site` });
    if (b.freeTickets === 0) L.push({ text: "Claimed", kind: "muted" });
  } else if (b.poiKind === "home" && b.freeTickets === 0) {
    L.push({ text: "Claimed", kind: "muted" });
  }
  return L;
}

function yesNo(v: boolean | null | undefined, yes: string, no: string): Line {
  return { text: v ? yes : no };
}

function villagerLines(e: EntityRecord): Line[] {
  const L: Line[] = [];
  const lv = villagerLevel(e.villagerLevel);
  if (lv) L.push({ text: lv.text, kind: "badge", color: lv.color });
  const prof = professionLabel(e.villagerProfession) ?? (e.type === "wandering_trader" ? null : "Unemployed");
  const parts = [prof, e.villagerType ? titleCase(e.villagerType) : null].filter((p): p is string => !!p);
  if (parts.length > 0) L.push({ text: parts.join(" · ") });
  const trades = e.trades ?? [];
  if (trades.length > 0) {
    L.push({ text: `Trades (${trades.length})`, kind: "head" });
    for (const t of trades) L.push({ text: tradeText(t), indent: 1 });
  }
  return L;
}

function tierRows(e: EntityRecord): Line[] {
  const L: Line[] = [];
  if (typeof e.speed === "number") {
    const r = speedRank(e.speed);
    L.push({ text: `Speed: ${r.text} · ${e.speed.toFixed(1)} bps`, kind: "badge", color: r.color });
  }
  if (typeof e.jumpHeight === "number") {
    const r = jumpRank(e.jumpHeight);
    L.push({ text: `Jump: ${r.text} · ${e.jumpHeight.toFixed(1)} blk`, kind: "badge", color: r.color });
  }
  return L;
}

function chestLines(items: EntityItem[] | null | undefined): Line[] {
  if (!items || items.length === 0) return [];
  return [{ text: "Chest", kind: "head" }, ...items.map((i) => ({ text: entityItemText(i), indent: 1 }))];
}

function speedLine(e: EntityRecord): Line[] {
  return typeof e.speed === "number" ? [{ text: `Speed: ${e.speed.toFixed(1)} bps` }] : [];
}

const variant = (v: string | null | undefined): Line[] => (v ? [{ text: titleCase(v) }] : []);
const tamed = (e: EntityRecord) => yesNo(e.tamed, "Tamed", "Wild");

function entityLines(e: EntityRecord): Line[] {
  const L: Line[] = [];
  switch (e.type) {
    case "villager":
    case "wandering_trader":
      L.push(...villagerLines(e));
      break;
    case "zombie_villager":
      L.push(...villagerLines(e));
      if ((e.conversionTime ?? 0) > 0) L.push({ text: `Curing… ~${Math.ceil(e.conversionTime! / 20)}s remaining`, kind: "strong" });
      break;
    case "painting":
      L.push(e.paintingVariant ? { text: titleCase(e.paintingVariant) } : { text: "Unknown variant", kind: "muted" });
      break;
    case "item_frame":
    case "glow_item_frame": {
      let s = e.frameItem ? titleCase(e.frameItem) : "empty";
      if (e.frameItemEnchantment) s += ` [${e.frameItemEnchantment}]`;
      s += ` · ${45 * (e.frameRotation ?? 0)}°`;
      L.push({ text: s });
      break;
    }
    case "armor_stand": {
      const armor = e.armorItems ?? [];
      const hands = e.handItems ?? [];
      const slots: [string, EntityItem | null | undefined][] = [
        ["Boots", armor[0]],
        ["Leggings", armor[1]],
        ["Chestplate", armor[2]],
        ["Helmet", armor[3]],
        ["Hand", hands[0]],
        ["Offhand", hands[1]],
      ];
      const worn = slots.filter(([, it]) => !isAir(it));
      for (const [name, it] of worn) L.push({ text: `${name}: ${entityItemText(it!)}` });
      if (worn.length === 0) L.push({ text: "No equipment", kind: "muted" });
      if (e.armorStandInvisible) L.push({ text: "Invisible" });
      break;
    }
    case "horse":
      L.push(...variant(e.horseVariant));
      L.push(e.tamed ? { text: "Tamed" } : { text: typeof e.temper === "number" && e.temper > 0 ? `Wild · Temper ${e.temper}` : "Wild" });
      if (e.saddled) L.push({ text: "Saddled" });
      if (e.horseArmor) L.push({ text: `Armor: ${titleCase(e.horseArmor)}` });
      L.push(...tierRows(e));
      break;
    case "donkey":
    case "mule":
      L.push(tamed(e), ...speedLine(e), ...chestLines(e.chestItems));
      break;
    case "zombie_horse":
    case "skeleton_horse":
      L.push(tamed(e), ...tierRows(e), ...chestLines(e.chestItems));
      break;
    case "camel":
      L.push(yesNo(e.saddled, "Saddled", "No saddle"), ...speedLine(e));
      break;
    case "llama":
    case "trader_llama":
      L.push(...variant(e.llamaVariant), tamed(e));
      if (typeof e.llamaStrength === "number") L.push({ text: `Strength: ${e.llamaStrength} (${3 * e.llamaStrength} slots)` });
      if (e.llamaDecor) L.push({ text: `Carpet: ${titleCase(e.llamaDecor)}` });
      L.push(...speedLine(e), ...chestLines(e.chestItems));
      break;
    case "ender_dragon":
      if (typeof e.dragonHealth === "number") L.push({ text: `Health: ${Math.round(e.dragonHealth)}/200` });
      if (typeof e.dragonPhase === "number") L.push({ text: `Phase: ${dragonPhase(e.dragonPhase)}` });
      break;
    case "wither":
      if (typeof e.witherHealth === "number") L.push({ text: `Health: ${Math.round(e.witherHealth)}/300` });
      break;
    case "elder_guardian":
      L.push({ text: "Infects nearby players with Mining Fatigue" });
      break;
    case "warden":
      L.push({ text: "Avoid making sounds nearby" });
      break;
    case "parrot":
    case "wolf":
    case "cat":
      L.push(...variant(e.petVariant), tamed(e));
      if (e.type !== "parrot" && e.collarColor) L.push({ text: `Collar: ${titleCase(e.collarColor)}` });
      break;
    case "pig":
      L.push(...variant(e.petVariant));
      if (e.saddled) L.push({ text: "Saddled" });
      break;
    case "cow":
    case "chicken":
    case "mooshroom":
    case "frog":
    case "salmon":
      L.push(...variant(e.petVariant));
      break;
    case "sheep":
      if (e.petVariant) L.push({ text: `Wool: ${titleCase(e.petVariant)}` });
      if (e.isScreaming) L.push({ text: "Sheared" });
      break;
    case "rabbit":
      if (e.petVariant) L.push({ text: bare(e.petVariant) === "killer" ? "[Killer Bunny]" : titleCase(e.petVariant) });
      break;
    case "armadillo":
      if (e.petVariant) L.push({ text: `State: ${titleCase(e.petVariant)}` });
      break;
    case "strider":
      L.push(yesNo(e.saddled, "Saddled", "No saddle"));
      break;
    case "goat":
      L.push(yesNo(e.isScreaming, "Screaming Goat", "Normal Goat"));
      break;
    case "axolotl":
      if (e.petVariant) L.push({ text: titleCase(e.petVariant) + (bare(e.petVariant) === "blue" ? " [Rare]" : "") });
      break;
    case "iron_golem":
      L.push(yesNo(e.isPlayerCreated, "Player built", "Village spawned"));
      break;
    case "fox":
      L.push(...variant(e.petVariant));
      if (e.isSitting) L.push({ text: "Sitting" });
      break;
    case "panda":
      if (e.petVariant) L.push({ text: `Genes: ${e.petVariant.split(/[\/,]/).map((g) => titleCase(g.trim())).join(" / ")}` });
      break;
    case "bee":
      if (e.hasNectar) L.push({ text: "Carrying nectar" });
      break;
    case "tropical_fish":
      L.push(...variant(e.petVariant));
      break;
    case "shulker":
      L.push(e.petVariant ? { text: titleCase(e.petVariant) } : { text: "Default purple" });
      break;
    case "snow_golem":
      // A sheared snow golem has lost its pumpkin.
      L.push(yesNo(!e.isScreaming, "Has pumpkin", "No pumpkin (sheared)"));
      break;
    case "phantom":
      if (typeof e.mobSize === "number") L.push({ text: `Size: ${e.mobSize} · ${20 + 10 * e.mobSize} HP` });
      break;
    case "end_crystal":
      L.push(e.beamTarget ? { text: `Beam: ${coords(e.beamTarget.x, e.beamTarget.y, e.beamTarget.z)}` } : { text: "No beam target", kind: "muted" });
      break;
    case "copper_golem": {
      const stage = typeof e.oxidationLevel === "number" && e.oxidationLevel >= 0 && e.oxidationLevel <= 3 ? Math.floor(e.oxidationLevel) : 0;
      L.push({ text: COPPER_STAGES[stage][0], kind: "badge", color: COPPER_STAGES[stage][1] });
      if (e.isWaxed) L.push({ text: "Waxed" });
      if (stage === 3) L.push({ text: "Statue — immobile" });
      for (const it of e.handItems ?? []) if (!isAir(it)) L.push({ text: entityItemText(it!) });
      break;
    }
    case "happy_ghast":
      L.push(yesNo(e.saddled, "Harnessed", "No harness"));
      break;
    case "allay": {
      const held = (e.handItems ?? []).find((it) => !isAir(it));
      L.push(held ? { text: `Carrying: ${entityItemText(held)}` } : { text: "Not carrying anything", kind: "muted" });
      break;
    }
    case "boat":
      if (e.petVariant) L.push({ text: `${titleCase(e.petVariant)} wood` });
      break;
    case "chest_minecart":
    case "hopper_minecart":
    case "chest_boat":
      if (e.lootTable) L.push({ text: `Unopened ${lootTableName(e.lootTable)}`, kind: "strong" });
      else if (e.chestItems && e.chestItems.length > 0) L.push({ text: "Contents", kind: "head" }, ...e.chestItems.map((i) => ({ text: entityItemText(i), indent: 1 })));
      else L.push({ text: "Empty", kind: "muted" });
      break;
    case "ender_pearl":
      L.push({
        text: "Likely a stasis chunk loader — pearls normally land within a second, so one surviving to a save is almost always parked in a bubble column on purpose.",
      });
      break;
  }
  if (e.isBaby) L.push({ text: "Baby" });
  return L;
}

export function blockEntityPopup(b: BlockEntityRecord, ctx: PopupContext): Popup {
  return { title: blockEntityStyle(b).label, subtitle: null, coords: coords(b.x, b.y, b.z), lines: blockLines(b, ctx), follow: followTarget(b, ctx) };
}

export function entityPopup(e: EntityRecord): Popup {
  const label = entityStyle(e).label;
  const named = !!e.customName;
  return {
    title: named ? `“${e.customName}”` : label,
    subtitle: named ? label : null,
    coords: coords(e.x, e.y, e.z),
    lines: entityLines(e),
    follow: null,
  };
}

// ---- tooltips ----

export function blockEntitySummary(b: BlockEntityRecord, ctx: PopupContext): string {
  const label = blockEntityStyle(b).label;
  const parts = [label];
  if (isContainer(b.type) && b.type !== "chiseled_bookshelf") {
    if (unopenedLoot(b)) parts.push("Unopened", lootTier(b.lootTier).text, lootTableName(b.lootTable!));
    else if (b.items && b.items.length > 0) parts.push(`${b.items.length} items`);
  } else if (b.type === "chiseled_bookshelf") {
    parts.push(`${(b.items ?? []).length}/6 books`);
  } else if (b.type === "beehive" || b.type === "bee_nest") {
    parts.push(`Honey ${b.honeyLevel ?? 0}/5`, `${b.beeCount ?? 0} bees`);
  } else if (b.type === "mob_spawner" || b.type === "trial_spawner") {
    if (b.spawnType) parts.push(titleCase(b.spawnType));
  }
  if (typeof b.portalBlocks === "number") {
    parts.push(`${b.portalWidth}×${b.portalHeight}`);
    const f = followTarget(b, ctx);
    if (f) parts.push(`→ ${f.label} ${f.estimate ? "~" : ""}${f.x}, ${f.estimate ? "~" : ""}${f.z}`);
  }
  return parts.join(" · ");
}

export function entitySummary(e: EntityRecord): string {
  const label = entityStyle(e).label;
  const parts = [e.customName ? `${label} “${e.customName}”` : label];
  if (e.type === "villager" || e.type === "zombie_villager" || e.type === "wandering_trader") {
    const lv = villagerLevel(e.villagerLevel);
    if (lv) parts.push(lv.text);
    if (e.villagerType) parts.push(titleCase(e.villagerType));
    const n = (e.trades ?? []).length;
    if (n > 0) parts.push(`${n} ${n === 1 ? "trade" : "trades"}`);
  } else if (e.type === "llama" || e.type === "trader_llama") {
    if (typeof e.llamaStrength === "number") parts.push(`${3 * e.llamaStrength} slots`);
  } else if (e.type === "ender_pearl") {
    return "Likely a stasis chunk loader";
  } else if ((e.type === "horse" || e.type === "zombie_horse" || e.type === "skeleton_horse") && typeof e.speed === "number") {
    parts.push(`${e.speed.toFixed(1)} bps`);
  }
  return parts.join(" · ");
}

/** The context-menu label of a marker: a spawner with its mob in brackets, a named entity with its name in quotes. */
export function blockEntityMenuLabel(b: BlockEntityRecord): string {
  const label = blockEntityStyle(b).label;
  return (b.type === "mob_spawner" || b.type === "trial_spawner") && b.spawnType ? `${label} (${titleCase(b.spawnType)})` : label;
}

export function entityMenuLabel(e: EntityRecord): string {
  const label = entityStyle(e).label;
  return e.customName ? `${label} "${e.customName}"` : label;
}
