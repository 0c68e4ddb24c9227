// Marker records as the page receives them from the marker commands (or from
// an exported site's marker files): block entities, entities and points of
// interest. Only the position and type are checked; every other member is
// optional and may be absent or null. Texts in them come from world data and
// are only ever shown as text.

export interface ItemRecord {
  id: string;
  count?: number | null;
  potion?: string | null;
  customName?: string | null;
  enchantments?: { id: string; level: number }[] | null;
  contents?: ItemRecord[] | null;
}

/** An item as an entity shows it (trades, equipment, chests). */
export interface EntityItem {
  id: string;
  count?: number | null;
  enchantment?: string | null;
}

export interface Trade {
  buy: EntityItem;
  buyB?: EntityItem | null;
  sell: EntityItem;
  uses?: number | null;
  maxUses?: number | null;
}

export interface BlockEntityRecord {
  type: string;
  x: number;
  y: number;
  z: number;
  items?: ItemRecord[] | null;
  // Stacks of `items` (nested ones included) the program left out of a region past its budget.
  itemsOmitted?: number | null;
  lootTable?: string | null;
  lootTier?: string | null;
  spawnType?: string | null;
  isOminous?: boolean | null;
  frontText?: string[] | null;
  backText?: string[] | null;
  honeyLevel?: number | null;
  beeCount?: number | null;
  primaryEffect?: string | null;
  secondaryEffect?: string | null;
  discId?: string | null;
  bookTitle?: string | null;
  bookAuthor?: string | null;
  ingredients?: ItemRecord[] | null;
  cookingItem?: string | null;
  cookingItems?: string[] | null;
  sherds?: string[] | null;
  canSummon?: boolean | null;
  exitPortal?: [number, number, number] | { x: number; y: number; z: number } | null;
  bannerColor?: string | null;
  bannerPatterns?: { color: string; pattern: string }[] | null;
  skullOwner?: string | null;
  eye?: boolean | null;
  suspiciousItem?: string | null;
  // Filled by the page: the point of interest at this block, and portal clusters.
  poiKind?: string | null;
  freeTickets?: number | null;
  portalBlocks?: number;
  portalCells?: { x: number; y: number; z: number }[];
  portalWidth?: number;
  portalHeight?: number;
}

export interface EntityRecord {
  type: string;
  x: number;
  y: number;
  z: number;
  customName?: string | null;
  isBaby?: boolean | null;
  villagerProfession?: string | null;
  villagerLevel?: number | null;
  villagerType?: string | null;
  trades?: Trade[] | null;
  conversionTime?: number | null;
  paintingVariant?: string | null;
  frameItem?: string | null;
  frameItemEnchantment?: string | null;
  frameRotation?: number | null;
  armorItems?: (EntityItem | null)[] | null;
  handItems?: (EntityItem | null)[] | null;
  armorStandInvisible?: boolean | null;
  horseVariant?: string | null;
  temper?: number | null;
  tamed?: boolean | null;
  saddled?: boolean | null;
  horseArmor?: string | null;
  speed?: number | null;
  jumpHeight?: number | null;
  chestItems?: EntityItem[] | null;
  llamaVariant?: string | null;
  llamaStrength?: number | null;
  llamaDecor?: string | null;
  dragonHealth?: number | null;
  dragonPhase?: number | null;
  witherHealth?: number | null;
  petVariant?: string | null;
  isScreaming?: boolean | null;
  isSitting?: boolean | null;
  hasNectar?: boolean | null;
  mobSize?: number | null;
  beamTarget?: { x: number; y: number; z: number } | null;
  oxidationLevel?: number | null;
  isWaxed?: boolean | null;
  collarColor?: string | null;
  isPlayerCreated?: boolean | null;
  lootTable?: string | null;
}

export interface PoiRecord {
  kind: string;
  x: number;
  y: number;
  z: number;
  freeTickets?: number | null;
}

export interface RegionMarkers {
  blockEntities: BlockEntityRecord[];
  entities: EntityRecord[];
  poi: PoiRecord[];
}

type Positioned = { x: number; y: number; z: number };

function positioned(v: unknown): v is Record<string, unknown> & Positioned {
  if (typeof v !== "object" || v === null) return false;
  const r = v as Record<string, unknown>;
  return [r.x, r.y, r.z].every((n) => typeof n === "number" && Number.isFinite(n));
}

function strip(id: string): string {
  return id.startsWith("minecraft:") ? id.slice("minecraft:".length) : id;
}

/** Records with a text member `key` and a position; anything else is skipped. */
function records<T>(raw: unknown, key: "type" | "kind"): T[] {
  if (!Array.isArray(raw)) return [];
  const out: T[] = [];
  for (const r of raw) {
    if (!positioned(r) || typeof r[key] !== "string") continue;
    out.push({ ...r, [key]: strip(r[key] as string) } as T);
  }
  return out;
}

export function readBlockEntities(raw: unknown): BlockEntityRecord[] {
  return records<BlockEntityRecord>(raw, "type");
}

export function readEntities(raw: unknown): EntityRecord[] {
  return records<EntityRecord>(raw, "type");
}

export function readPoi(raw: unknown): PoiRecord[] {
  return records<PoiRecord>(raw, "kind");
}

/** The answer of get_region_markers_cmd; members that are not lists count as empty. */
export function readRegionMarkers(raw: unknown): RegionMarkers {
  const r = (typeof raw === "object" && raw !== null ? raw : {}) as Record<string, unknown>;
  return { blockEntities: readBlockEntities(r.blockEntities), entities: readEntities(r.entities), poi: readPoi(r.poi) };
}
