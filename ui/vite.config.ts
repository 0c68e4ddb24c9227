import { defineConfig, type Plugin } from "vitest/config";

// Two builds of one page: the desktop page (default mode), embedded in the
// program and served under a strict Content-Security-Policy, and the viewer of
// exported sites (--mode static), whose data source reads the site's files.
// Both: plain files only, nothing inlined into index.html, relative paths.
export default defineConfig(({ mode }) => {
  const staticSite = mode === "static";
  // The site's icon is a real file beside index.html; a classic script beside it says how to
  // view the site when it is opened from its folder, where browsers refuse the module script.
  const siteIcon: Plugin = {
    name: "static-site-icon",
    transformIndexHtml: (html) =>
      html
        .replace('<link rel="icon" href="data:," />', '<link rel="icon" href="./favicon.png" />')
        .replace('<div id="app"></div>', '<div id="app"></div>\n    <script src="./file-notice.js"></script>'),
  };
  return {
    // Relative asset paths, so the same build works at the page root of the
    // program and inside an exported site's folder.
    base: "./",
    define: { __STATIC_SITE__: JSON.stringify(staticSite) },
    publicDir: staticSite ? "static-site" : false,
    plugins: staticSite ? [siteIcon] : [],
    build: {
      outDir: staticSite ? "dist-static" : "dist",
      assetsInlineLimit: 0,
      sourcemap: false,
    },
    test: {
      environment: "node",
      include: ["src/**/*.test.ts"],
      // Each test file still runs on its own, in a worker thread rather than a process of its
      // own: a quarter less CPU for the whole run.
      pool: "threads",
    },
  };
});
