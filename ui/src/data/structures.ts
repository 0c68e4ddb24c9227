// Records of the seed commands about structures, as the page receives them:
// structure hits, the chests of one structure, its rolled loot, the predicted
// spawn and the End gateway links. The readers check the shape of an answer
// and turn the commands' snake_case members into the page's names; records
// that lack a position or type are skipped. Pure functions, no state.

export interface StructureHit {
  /** The type name as the seed commands use it ("village", "stronghold", …). */
  type: string;
  x: number;
  z: number;
  flags: number;
  /** The variant's tag ("zombie", "giant", …), or null for the plain form. */
  variantTag: string | null;
  variantColor: string | null;
}

export interface StructureChest {
  x: number;
  z: number;
  /** Loot-table name, e.g. "chests/shipwreck_treasure"; "" when the chest has none. */
  table: string;
  /** Whether the chest stands on an End City's ship. */
  isShip: boolean;
}

export interface LootEnchantment {
  name: string;
  level: number;
}

export interface LootItem {
  chestX: number;
  chestZ: number;
  item: string;
  count: number;
  potion: string | null;
  enchantments: LootEnchantment[];
}

export interface GatewayLink {
  srcX: number;
  srcZ: number;
  dstX: number;
  dstZ: number;
}

type Rec = Record<string, unknown>;

const records = (raw: unknown): Rec[] => (Array.isArray(raw) ? raw.filter((r): r is Rec => typeof r === "object" && r !== null) : []);
const isInt = (v: unknown): v is number => Number.isInteger(v);
const text = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

export function readStructureHits(raw: unknown): StructureHit[] {
  const out: StructureHit[] = [];
  for (const r of records(raw)) {
    if (typeof r.struct_type !== "string" || !isInt(r.x) || !isInt(r.z)) continue;
    out.push({
      type: r.struct_type,
      x: r.x,
      z: r.z,
      flags: isInt(r.flags) ? r.flags : 0,
      variantTag: text(r.variant_tag),
      variantColor: text(r.variant_color),
    });
  }
  return out;
}

export function readStructureChests(raw: unknown): StructureChest[] {
  const out: StructureChest[] = [];
  for (const r of records(raw)) {
    if (!isInt(r.chest_x) || !isInt(r.chest_z)) continue;
    out.push({ x: r.chest_x, z: r.chest_z, table: typeof r.table === "string" ? r.table : "", isShip: r.is_ship === true });
  }
  return out;
}

export function readLootItems(raw: unknown): LootItem[] {
  const out: LootItem[] = [];
  for (const r of records(raw)) {
    if (!isInt(r.chest_x) || !isInt(r.chest_z) || typeof r.item !== "string") continue;
    const enchantments = records(r.enchantments)
      .filter((e) => typeof e.name === "string")
      .map((e) => ({ name: e.name as string, level: isInt(e.level) ? e.level : 1 }));
    out.push({
      chestX: r.chest_x,
      chestZ: r.chest_z,
      item: r.item,
      count: isInt(r.count) && r.count > 0 ? r.count : 1,
      potion: text(r.potion),
      enchantments,
    });
  }
  return out;
}

/** The predicted spawn: [x, z], or null. */
export function readSpawn(raw: unknown): { x: number; z: number } | null {
  if (!Array.isArray(raw) || raw.length < 2 || !isInt(raw[0]) || !isInt(raw[1])) return null;
  return { x: raw[0], z: raw[1] };
}

export function readGatewayLinks(raw: unknown): GatewayLink[] {
  const out: GatewayLink[] = [];
  for (const r of records(raw)) {
    if (!isInt(r.src_x) || !isInt(r.src_z) || !isInt(r.dst_x) || !isInt(r.dst_z)) continue;
    out.push({ srcX: r.src_x, srcZ: r.src_z, dstX: r.dst_x, dstZ: r.dst_z });
  }
  return out;
}
