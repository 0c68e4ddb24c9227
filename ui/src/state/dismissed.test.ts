import { describe, expect, it } from "vitest";
import { dismissStructure, listDismissed, loadDismissed, restoreAllDismissed, restoreDismissed } from "./dismissed";
import { dismissedKey, memoryStore } from "./storage";

describe("dismissed structures", () => {
  it("keeps one list per seed and survives a reload of storage", () => {
    const s = memoryStore();
    dismissStructure(s, 5n, "stronghold", -1234, 880);
    dismissStructure(s, 5n, "stronghold", -1234, 880);
    dismissStructure(s, 6n, "village", 16, 32);
    const reloaded = memoryStore(Object.fromEntries(s.data));
    expect(listDismissed(reloaded, 5n)).toEqual([{ key: "stronghold:-1234:880", type: "stronghold", x: -1234, z: 880 }]);
    expect(loadDismissed(reloaded, 6n)).toEqual(["village:16:32"]);
    restoreDismissed(reloaded, 5n, "stronghold:-1234:880");
    expect(loadDismissed(reloaded, 5n)).toEqual([]);
    restoreAllDismissed(reloaded, 6n);
    expect(loadDismissed(reloaded, 6n)).toEqual([]);
  });

  it.each([
    ["not json", "{"],
    ["an object", '{"a":1}'],
    ["a number", "7"],
  ])("reads %s as an empty list", (_name, stored) => {
    const s = memoryStore({ [dismissedKey(9n)]: stored });
    expect(loadDismissed(s, 9n)).toEqual([]);
  });

  it("skips entries that are not type:x:z", () => {
    const s = memoryStore({ [dismissedKey(9n)]: JSON.stringify(["mansion:1:2", 5, "x", "mansion:1.5:2", "<b>:1:2"]) });
    expect(loadDismissed(s, 9n)).toEqual(["mansion:1:2"]);
  });
});
