// The marker taxonomy: the sections of the marker panel with the block-entity
// and entity types each lists, and the default marker groups built from them.
// Pure data and lookups; shared by the page state (default groups) and the
// marker layer (group types).

export interface MarkerSection {
  id: string;
  label: string;
  color: string;
  beTypes: string[];
  entityTypes: string[];
  children?: MarkerSection[];
}

const s = (id: string, label: string, color: string, beTypes: string[], entityTypes: string[] = []): MarkerSection => ({
  id,
  label,
  color,
  beTypes,
  entityTypes,
});
const parent = (id: string, label: string, color: string, children: MarkerSection[]): MarkerSection => ({
  id,
  label,
  color,
  beTypes: [],
  entityTypes: [],
  children,
});

export const MARKER_SECTIONS: readonly MarkerSection[] = [
  parent("villagers", "Villagers", "#3b82f6", [
    s("people", "People", "#3b82f6", [], ["villager", "wandering_trader", "zombie_villager_curing", "zombie_villager"]),
    s("jobsites", "Job Sites & Beds", "#2563eb", [
      "composter",
      "loom",
      "fletching_table",
      "grindstone",
      "smithing_table",
      "cartography_table",
      "cauldron",
      "stonecutter",
      "bed",
      "bell",
    ]),
  ]),
  s(
    "storage",
    "Storage",
    "#a0522d",
    ["chest", "trapped_chest", "barrel", "shulker_box", "copper_chest", "ender_chest", "chiseled_bookshelf", "decorated_pot"],
    ["chest_minecart", "chest_boat"],
  ),
  s(
    "redstone",
    "Redstone",
    "#dc2626",
    [
      "comparator",
      "daylight_detector",
      "piston",
      "hopper",
      "dropper",
      "dispenser",
      "crafter",
      "sculk_sensor",
      "calibrated_sculk_sensor",
      "sculk_shrieker",
      "sculk_catalyst",
      "lightning_rod",
    ],
    ["hopper_minecart"],
  ),
  s("workstations", "Workstations", "#bf360c", [
    "furnace",
    "blast_furnace",
    "smoker",
    "campfire",
    "soul_campfire",
    "brewing_stand",
    "enchanting_table",
    "lectern",
    "jukebox",
  ]),
  s("portals", "Portals & Travel", "#9333ea", ["nether_portal", "end_portal", "end_gateway", "end_portal_frame", "end_portal_frame_eye", "lodestone"]),
  s("spawners", "Spawners & Vaults", "#8b0000", ["mob_spawner", "trial_spawner", "vault"]),
  s("decor", "Signs & Decor", "#d4a017", ["sign", "banner", "skull"], ["painting", "item_frame", "glow_item_frame", "armor_stand"]),
  parent("animals", "Animals", "#84cc16", [
    s("farm", "Farm", "#84cc16", [], ["cow", "pig", "chicken", "sheep", "mooshroom", "rabbit"]),
    s("wild", "Wild", "#65a30d", [], ["fox", "panda", "frog", "turtle", "sniffer", "armadillo", "bee", "goat", "axolotl", "sulfur_cube"]),
    s("fish", "Fish", "#0ea5e9", [], ["tropical_fish", "salmon", "cod"]),
    s("pets", "Pets", "#f472b6", [], ["wolf", "cat", "parrot", "allay"]),
    s("golems", "Golems", "#94a3b8", [], ["iron_golem", "copper_golem", "snow_golem"]),
  ]),
  parent("hostile", "Hostile", "#4d7c0f", [
    s("undead", "Undead", "#4d7c0f", [], ["zombie", "husk", "drowned", "skeleton", "stray", "wither_skeleton", "bogged"]),
    s("illagers", "Illagers", "#6b7280", [], ["pillager", "vindicator", "evoker", "vex", "ravager", "illusioner"]),
    s("nether", "Nether", "#b91c1c", [], ["piglin", "piglin_brute", "hoglin", "zoglin", "zombified_piglin", "ghast", "blaze", "magma_cube"]),
    s("end", "End", "#7e22ce", [], ["enderman", "endermite", "shulker"]),
    s("other_hostile", "Other", "#a16207", [], ["creeper", "spider", "cave_spider", "silverfish", "witch", "slime", "guardian", "breeze", "phantom"]),
  ]),
  s("bosses", "Bosses", "#7e22ce", [], ["ender_dragon", "wither", "elder_guardian", "warden", "creaking", "end_crystal"]),
  s("vehicles", "Vehicles & Mounts", "#d97706", [], [
    "horse",
    "donkey",
    "mule",
    "skeleton_horse",
    "zombie_horse",
    "llama",
    "trader_llama",
    "camel",
    "happy_ghast",
    "strider",
    "boat",
  ]),
  s("nature", "Nature", "#a3803a", ["beehive", "bee_nest", "suspicious_sand", "suspicious_gravel"]),
  s("power", "Power", "#00bcd4", ["beacon", "conduit"]),
  s("technical", "Technical", "#64748b", ["command_block", "chain_command_block", "repeating_command_block", "structure_block", "jigsaw"], ["ender_pearl"]),
  s("other", "Other", "#f97316", ["uncategorized"], ["named_mobs", "uncategorized"]),
];

function flatten(sections: readonly MarkerSection[]): MarkerSection[] {
  return sections.flatMap((x) => (x.children ? flatten(x.children) : [x]));
}

const LEAVES = flatten(MARKER_SECTIONS);
const LISTED_BE = new Set(LEAVES.flatMap((x) => x.beTypes).filter((t) => t !== "uncategorized"));
const LISTED_ENTITY = new Set(LEAVES.flatMap((x) => x.entityTypes).filter((t) => t !== "uncategorized" && t !== "named_mobs"));

/** Whether the taxonomy lists a block-entity group type (the catch-all excepted). */
export function listsBlockEntityType(t: string): boolean {
  return LISTED_BE.has(t);
}

/** Whether the taxonomy lists an entity group type (the catch-alls excepted). */
export function listsEntityType(t: string): boolean {
  return LISTED_ENTITY.has(t);
}

/** Every block-entity and entity type of the named sections, children included. */
export function typesOfSections(ids: string[]): { beTypes: string[]; entityTypes: string[] } {
  const picked = MARKER_SECTIONS.filter((x) => ids.includes(x.id));
  const leaves = flatten(picked);
  return { beTypes: leaves.flatMap((x) => x.beTypes), entityTypes: leaves.flatMap((x) => x.entityTypes) };
}

export interface DefaultGroup {
  id: string;
  name: string;
  color: string;
  beTypes: string[];
  entityTypes: string[];
}

const fromSections = (id: string, name: string, color: string, sections: string[]): DefaultGroup => ({ id, name, color, ...typesOfSections(sections) });

/** The 15 default marker groups. */
export function defaultGroups(): DefaultGroup[] {
  return [
    fromSections("storage", "Storage", "#a0522d", ["storage"]),
    fromSections("villagers", "Villagers", "#3b82f6", ["villagers"]),
    fromSections("spawners", "Spawners & Vaults", "#8b0000", ["spawners"]),
    fromSections("mobs", "Hostile", "#4d7c0f", ["hostile"]),
    fromSections("bosses", "Bosses", "#7e22ce", ["bosses"]),
    fromSections("animals", "Animals", "#84cc16", ["animals"]),
    fromSections("mounts", "Vehicles & Mounts", "#d97706", ["vehicles"]),
    fromSections("decoration", "Signs & Decor", "#d4a017", ["decor"]),
    fromSections("redstone", "Redstone", "#dc2626", ["redstone"]),
    fromSections("utility", "Workstations", "#bf360c", ["workstations", "power"]),
    fromSections("portals", "Portals & Travel", "#9333ea", ["portals"]),
    fromSections("nature", "Nature", "#a3803a", ["nature"]),
    fromSections("technical", "Technical", "#64748b", ["technical"]),
    { id: "named_mobs", name: "Named Mobs", color: "#facc15", beTypes: [], entityTypes: ["named_mobs"] },
    { id: "uncategorized", name: "Uncategorized", color: "#f97316", beTypes: ["uncategorized"], entityTypes: ["uncategorized"] },
  ];
}

/** Colours offered for new groups. */
export const GROUP_QUICK_COLOURS = [
  "#a0522d", "#8b0000", "#3b82f6", "#84cc16", "#7e22ce", "#d4a017", "#bf360c", "#06b6d4",
  "#ec4899", "#f97316", "#64748b", "#15803d", "#7c3aed", "#e11d48", "#0891b2",
];
