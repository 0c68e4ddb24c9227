// The game's own default values of its game rules, under both the current
// names and the older camelCase ones, and the World panel's order of a
// world's rules: the changed ones first, then by name. A rule counts as
// changed only when it is known here and its value differs; values are
// compared as the texts the world summary carries ("true", "false", "24").

const TRUE_RULES = [
  "advance_time", "advance_weather", "allow_entering_nether_using_portals", "block_drops", "block_explosion_drop_decay",
  "command_block_output", "command_blocks_work", "drowning_damage", "elytra_movement_check", "ender_pearls_vanish_on_death",
  "entity_drops", "fall_damage", "fire_damage", "forgive_dead_players", "freeze_damage", "global_sound_events", "locator_bar",
  "log_admin_commands", "mob_drops", "mob_explosion_drop_decay", "mob_griefing", "natural_health_regeneration",
  "player_movement_check", "projectiles_can_break_blocks", "pvp", "raids", "send_command_feedback",
  "show_advancement_messages", "show_death_messages", "spawn_mobs", "spawn_monsters", "spawn_patrols", "spawn_phantoms",
  "spawn_wandering_traders", "spawn_wardens", "spawner_blocks_work", "spectators_generate_chunks", "spread_vines",
  "tnt_explodes", "water_source_conversion",
  // Older names.
  "announceAdvancements", "blockExplosionDropDecay", "commandBlockOutput", "doDaylightCycle", "doEntityDrops", "doFireTick",
  "doInsomnia", "doMobLoot", "doMobSpawning", "doPatrolSpawning", "doTileDrops", "doTraderSpawning", "doVinesSpread",
  "doWardenSpawning", "doWeatherCycle", "drowningDamage", "enderPearlsVanishOnDeath", "fallDamage", "fireDamage",
  "forgiveDeadPlayers", "freezeDamage", "globalSoundEvents", "logAdminCommands", "mobExplosionDropDecay", "mobGriefing",
  "naturalRegeneration", "projectilesCanBreakBlocks", "sendCommandFeedback", "showDeathMessages", "spectatorsGenerateChunks",
  "waterSourceConversion",
];

const FALSE_RULES = [
  "immediate_respawn", "keep_inventory", "lava_source_conversion", "limited_crafting", "reduced_debug_info",
  "tnt_explosion_drop_decay", "universal_anger",
  // Older names.
  "disableElytraMovementCheck", "disableRaids", "doImmediateRespawn", "doLimitedCrafting", "keepInventory",
  "lavaSourceConversion", "reducedDebugInfo", "tntExplosionDropDecay", "universalAnger",
];

const NUMBER_RULES: Record<string, number> = {
  fire_spread_radius_around_player: 128,
  max_block_modifications: 32768,
  max_command_forks: 65536,
  max_command_sequence_length: 65536,
  max_entity_cramming: 24,
  max_snow_accumulation_height: 1,
  players_nether_portal_creative_delay: 0,
  players_nether_portal_default_delay: 80,
  players_sleeping_percentage: 100,
  random_tick_speed: 3,
  respawn_radius: 10,
  // Older names.
  commandModificationBlockLimit: 32768,
  maxCommandChainLength: 65536,
  maxCommandForkCount: 65536,
  maxEntityCramming: 24,
  playersNetherPortalCreativeDelay: 0,
  playersNetherPortalDefaultDelay: 80,
  playersSleepingPercentage: 100,
  randomTickSpeed: 3,
  snowAccumulationHeight: 1,
  spawnChunkRadius: 2,
  spawnRadius: 10,
};

/** The game's default of every rule it ships, as text. */
export const GAME_RULE_DEFAULTS: ReadonlyMap<string, string> = new Map<string, string>([
  ...TRUE_RULES.map((r): [string, string] => [r, "true"]),
  ...FALSE_RULES.map((r): [string, string] => [r, "false"]),
  ...Object.entries(NUMBER_RULES).map(([r, n]): [string, string] => [r, String(n)]),
]);

export interface GameRuleRow {
  name: string;
  value: string;
  /** The game's default when the value differs from it; null for unchanged and unknown rules. */
  changedFrom: string | null;
}

/** A world's rules as rows: changed ones first, then by name. */
export function gameRuleRows(rules: Record<string, string>): GameRuleRow[] {
  const rows = Object.entries(rules).map(([name, value]): GameRuleRow => {
    const def = GAME_RULE_DEFAULTS.get(name);
    return { name, value, changedFrom: def !== undefined && def !== value ? def : null };
  });
  return rows.sort((a, b) => {
    const ca = a.changedFrom !== null ? 0 : 1;
    const cb = b.changedFrom !== null ? 0 : 1;
    if (ca !== cb) return ca - cb;
    return a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
  });
}

/** The toggle's text: "Game rules (12, 2 changed)…" while hidden, "Hide game rules" while shown. */
export function gameRulesToggleText(rows: readonly GameRuleRow[], shown: boolean): string {
  if (shown) return "Hide game rules";
  const changed = rows.filter((r) => r.changedFrom !== null).length;
  return "Game rules (" + rows.length + (changed > 0 ? ", " + changed + " changed" : "") + ")…";
}
