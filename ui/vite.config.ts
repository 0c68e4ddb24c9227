import { build } from "vite";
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
  // That script is built from src/site-notice/file-notice.ts, as a classic script of its own
  // (an IIFE: no module, no import), so that it turns the page's address into the folder and the
  // serving command with the same code as the page's export dialog.
  let root = ".";
  const fileNotice: Plugin = {
    name: "static-site-file-notice",
    apply: "build",
    configResolved(config) {
      root = config.root;
    },
    async generateBundle() {
      const built = await build({
        configFile: false,
        root,
        publicDir: false,
        logLevel: "warn",
        build: {
          write: false,
          minify: false,
          lib: {
            entry: `${root}/src/site-notice/file-notice.ts`,
            formats: ["iife"],
            name: "quillmereFileNotice",
            fileName: () => "file-notice.js",
          },
        },
      });
      const outputs = Array.isArray(built) ? built : [built];
      for (const out of outputs) {
        if (!("output" in out)) continue;
        for (const chunk of out.output) {
          if (chunk.type === "chunk") this.emitFile({ type: "asset", fileName: "file-notice.js", source: chunk.code });
        }
      }
    },
  };
  return {
    // Relative asset paths, so the same build works at the page root of the
    // program and inside an exported site's folder.
    base: "./",
    define: { __STATIC_SITE__: JSON.stringify(staticSite) },
    publicDir: staticSite ? "static-site" : false,
    plugins: staticSite ? [siteIcon, fileNotice] : [],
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
