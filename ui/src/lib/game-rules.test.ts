import { describe, expect, it } from "vitest";
import { GAME_RULE_DEFAULTS, gameRuleRows, gameRulesToggleText } from "./game-rules";

describe("game rules against the game's defaults", () => {
  it.each([
    ["current name at its default", "keep_inventory", "false", null],
    ["current name changed", "keep_inventory", "true", "false"],
    ["older name changed", "keepInventory", "true", "false"],
    ["number at its default", "randomTickSpeed", "3", null],
    ["number changed", "random_tick_speed", "10", "3"],
    ["older spawn-chunk radius changed", "spawnChunkRadius", "0", "2"],
    ["unknown rule is never changed", "myModRule", "anything", null],
  ])("%s", (_name, rule, value, changedFrom) => {
    expect(gameRuleRows({ [rule]: value })).toEqual([{ name: rule, value, changedFrom }]);
  });

  it("knows both naming generations", () => {
    expect(GAME_RULE_DEFAULTS.get("doDaylightCycle")).toBe("true");
    expect(GAME_RULE_DEFAULTS.get("advance_time")).toBe("true");
    expect(GAME_RULE_DEFAULTS.get("max_command_forks")).toBe("65536");
  });

  it("lists changed rules first, then all by name", () => {
    const rows = gameRuleRows({ mobGriefing: "true", keepInventory: "true", doFireTick: "false", announceAdvancements: "true", zeta: "1" });
    expect(rows.map((r) => r.name)).toEqual(["doFireTick", "keepInventory", "announceAdvancements", "mobGriefing", "zeta"]);
  });

  it.each([
    ["some changed", { keepInventory: "true", mobGriefing: "true" }, false, "Game rules (2, 1 changed)…"],
    ["none changed", { keepInventory: "false" }, false, "Game rules (1)…"],
    ["shown", { keepInventory: "true" }, true, "Hide game rules"],
  ])("toggle text: %s", (_n, rules, shown, text) => {
    expect(gameRulesToggleText(gameRuleRows(rules), shown)).toBe(text);
  });
});
