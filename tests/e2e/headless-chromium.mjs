// Debian's Chromium, headless, as every browser test drives it (through
// playwright-core): no sandbox (tests may run as root in CI), no GPU and none
// of the browser's own network traffic.

import { chromium } from "playwright-core";

export function launchChromium() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"],
  });
}
