// The page listens only to events the program sends: every event the data
// source can subscribe to is emitted somewhere in the program's shell.

import { expect, test } from "vitest";
import { PROGRAM_EVENTS } from "./source";

const shellSources = import.meta.glob<string>("../../../src/shell/**/*.{cpp,h}", { query: "?raw", import: "default", eager: true });

test("every event the page can listen to is one the program emits", () => {
  const code = Object.values(shellSources).join("\n");
  const emitted = new Set([...code.matchAll(/emit\([^;]*?"([a-z-]+:[a-z-]+)"/g)].map((m) => m[1]));
  // The export commands name their done and error events in their ExportCommand record
  // (commands/export_run.h), which emits them.
  for (const record of code.matchAll(/ExportCommand k\w+\{[^}]*\}/g)) {
    for (const m of record[0].matchAll(/"([a-z-]+:[a-z-]+)"/g)) emitted.add(m[1]);
  }
  expect(emitted).toContain("region:changed");
  for (const event of PROGRAM_EVENTS) expect(emitted, event).toContain(event);
});
