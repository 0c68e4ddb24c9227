import { describe, expect, it } from "vitest";
import { celestial, clockText, skyColour, starAlpha } from "./daynight";

describe("day/night bar", () => {
  it("at 18000 draws the moon at the middle, the darkest sky and 00:00", () => {
    expect(celestial(18000, 200, 30)).toEqual({ body: "moon", x: 100, y: 5 });
    expect(skyColour(18000)).toEqual([6, 6, 18]);
    expect(clockText(18000)).toBe("00:00");
  });

  it("at 6000 draws the sun at the middle and 12:00", () => {
    expect(celestial(6000, 200, 30)).toEqual({ body: "sun", x: 100, y: 5 });
    expect(clockText(6000)).toBe("12:00");
  });

  it.each([
    [0, "06:00"],
    [500, "06:30"],
    [23999, "05:59"],
    [24000 + 1000, "07:00"],
  ])("time %i reads %s", (t, text) => {
    expect(clockText(t)).toBe(text);
  });

  it("interpolates the sky between stops and shows stars only at night", () => {
    expect(skyColour(1000)).toEqual([213, 170, 153]);
    expect(starAlpha(6000)).toBe(0);
    expect(starAlpha(18000)).toBeCloseTo(0.9);
    expect(starAlpha(13000)).toBeCloseTo(0.45);
  });
});
