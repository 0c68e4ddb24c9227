import { describe, expect, it } from "vitest";
import { structureSummary, structuresForPanel, variantBadgeLetter, variantKey } from "./structure-catalogue";

describe("structure catalogue", () => {
  it("orders a dimension's types rare, uncommon, common, then by label", () => {
    expect(structuresForPanel("nether").map((s) => s.type)).toEqual(["bastion", "fortress", "ruined_portal_nether"]);
    const ow = structuresForPanel("overworld").map((s) => s.rarity);
    expect(ow.indexOf("uncommon")).toBeGreaterThan(ow.lastIndexOf("rare"));
    expect(ow.indexOf("common")).toBeGreaterThan(ow.lastIndexOf("uncommon"));
    expect(structuresForPanel("end").map((s) => s.label)).toEqual(["End City", "End Gateway", "End Island"]);
  });

  it.each([
    ["ruined_portal", "giant", "ruined_portal:giant", "G", "Oversized portal — extra loot chest"],
    ["igloo", null, "igloo:__base__", null, "Snow biomes; may have a basement"],
    ["village", "zombie", "village:zombie", "Z", "No doors or torches; zombie villager inhabitants"],
    ["village", "snowy", "village:snowy", "S", "Villager trades, beds, workstations"],
  ])("%s / %s: key, badge and summary", (type, tag, key, letter, summary) => {
    expect(variantKey(type, tag)).toBe(key);
    if (tag && letter) expect(variantBadgeLetter(tag)).toBe(letter);
    expect(structureSummary(type, tag)).toBe(summary);
  });
});
