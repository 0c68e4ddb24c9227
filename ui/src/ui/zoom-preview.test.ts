import { describe, expect, it } from "vitest";
import { zoomPreviewText, zoomToApply } from "./zoom-preview";

describe("the Zoom to box", () => {
  it.each([
    ["a whole zoom in range", "3", 3],
    ["the top of the range", "8", 8],
    ["the bottom of the excursion range", "-10", -10],
    ["a zoom above the range, held at 8", "12", 8],
    ["a zoom below the excursion range, held at -10", "-40", -10],
    ["a fraction, rounded", "6.4", 6],
    ["a half, rounded upwards", "-2.5", -2],
    ["an empty field: Go does nothing", "", null],
    ["blanks only", "  ", null],
    ["no number", "abc", null],
  ])("Go applies %s", (_name, text, zoom) => {
    expect(zoomToApply(text)).toBe(zoom);
  });

  it.each([
    ["zoom 0", 0, 1000, 600, "≈ 16 blocks/px — view spans ~16,000 × 9,600 blocks (X × Z)"],
    ["zoom 4, a block a pixel", 4, 1000, 600, "≈ 1 blocks/px — view spans ~1,000 × 600 blocks (X × Z)"],
    ["zoom 5", 5, 1000, 600, "≈ 0.5 blocks/px — view spans ~500 × 300 blocks (X × Z)"],
    ["zoom 6", 6, 1000, 600, "≈ 0.25 blocks/px — view spans ~250 × 150 blocks (X × Z)"],
    ["zoom 8", 8, 1000, 600, "≈ 0.0625 blocks/px — view spans ~63 × 38 blocks (X × Z)"],
    ["zoom -10", -10, 1000, 600, "≈ 16,384 blocks/px — view spans ~16,384,000 × 9,830,400 blocks (X × Z)"],
  ])("previews %s", (_name, zoom, w, h, text) => {
    expect(zoomPreviewText(zoom, w, h)).toBe(text);
  });
});
