// Debian's Chromium, headless, as every browser test drives it (through
// playwright-core): no sandbox (tests may run as root in CI), no GPU and none
// of the browser's own network traffic.
//
// Nor the browser's own omnibox popup: a headless window still builds it (two
// pages of the browser's own UI, chrome://omnibox-popup.top-chrome, in a
// renderer of their own) for every page a test opens, and never shows it. That
// costs about as much CPU as the test's page itself does to load; no test
// looks at the browser's UI, and the tests' pages are not touched by it.

import { createRequire } from "node:module";
import { chromium } from "playwright-core";

// Chromium reads only the last --disable-features it is given, and playwright-core passes its
// own before ours: ours repeats that list (of playwright-core 1.66.0) so that none of it is lost.
const PLAYWRIGHT_VERSION = "1.66.0";
const PLAYWRIGHT_DISABLED_FEATURES = [
  "AvoidUnnecessaryBeforeUnloadCheckSync",
  "DestroyProfileOnBrowserClose",
  "HttpsUpgrades",
  "HttpsFirstBalancedModeAutoEnable",
  "LensOverlay",
  "MediaRouter",
  "PaintHolding",
  "SuppressFullscreenFromUnfocusedView",
  "ThirdPartyStoragePartitioning",
  "AvoidCorsURLLoaderRestartOnRedirect",
  "TcpPortRandomizationWin",
  "OptimizationHints",
  "NetworkTimeServiceQuerying",
  "AimEnabled",
  "PreconnectToSearch",
  "msForceBrowserSignIn",
  "msEdgeUpdateLaunchServicesPreferredVersion",
];
const OMNIBOX_POPUP_FEATURES = ["WebUIOmniboxPopup", "WebUIOmniboxAimPopup", "WebUIOmniboxFullPopup"];

const installed = createRequire(import.meta.url)("playwright-core/package.json").version;
if (installed !== PLAYWRIGHT_VERSION) {
  throw new Error(
    `playwright-core ${installed} is installed, but headless-chromium.mjs repeats the --disable-features of ${PLAYWRIGHT_VERSION}: ` +
      "compare them with the new version's list (the browser's command line shows it) and update both",
  );
}

export function launchChromium() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      `--disable-features=${[...PLAYWRIGHT_DISABLED_FEATURES, ...OMNIBOX_POPUP_FEATURES].join(",")}`,
    ],
  });
}
