import { describe, expect, it } from "vitest";
import { themeFor } from "./uiEffects";

describe("themeFor", () => {
  const at = (hour: number, minute = 0) => new Date(2026, 0, 1, hour, minute);
  it.each([
    [true, false, at(19, 59), "light"],
    [true, true, at(19, 59), "light"],
    [true, false, at(20, 0), "dark"],
    [true, false, at(5, 59), "dark"],
    [true, true, at(6, 0), "light"],
    [false, true, at(12), "dark"],
    [false, false, at(23), "light"],
  ])("auto %s, dark %s at %s gives %s", (auto_mode, dark_mode, now, theme) => {
    expect(themeFor({ auto_mode, dark_mode }, now)).toBe(theme);
  });
});
