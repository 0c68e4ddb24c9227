import { defineConfig } from "vitest/config";

// The build output is embedded in the program and served under a strict
// Content-Security-Policy: plain files only, nothing inlined into index.html.
export default defineConfig({
  // Relative asset paths, so the same build works at the page root of the
  // program and inside an exported site's folder.
  base: "./",
  build: {
    outDir: "dist",
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.ts"],
  },
});
