import { describe, expect, it } from "vitest";
import { cellText, kCutMark, kShownTextLimit, numberText, shownText } from "./cellText";
// The back end's float texts (its unit tests read the same table): the page must draw each number
// as a saved file holds it.
import floatTexts from "../../../tests/fixtures/texts/float_texts.json";

describe("numberText", () => {
  it.each(floatTexts.cases as [string, string][])("%s shows as saved", (decimal, text) => {
    expect(numberText(Number(decimal))).toBe(text);
  });
});

describe("cellText", () => {
  it.each([
    ["text", "text"],
    [" padded ", " padded "],
    [3.5, "3.5"],
    [12, "12"],
    [-0, "-0"],
    [1e21, "1000000000000000000000"],
    [1.5e-7, "0.00000015"],
    [true, "true"],
    [false, "false"],
    [null, ""],
    [undefined, ""],
  ])("%j shows %j", (value, text) => {
    expect(cellText(value)).toBe(text);
  });

  it("cuts a long text once, keeping a text the back end cut", () => {
    const long = "a".repeat(kShownTextLimit * 3);
    expect(cellText(long)).toBe("a".repeat(kShownTextLimit) + kCutMark);
    const cutByBackEnd = "b".repeat(kShownTextLimit) + kCutMark;
    expect(cellText(cutByBackEnd)).toBe(cutByBackEnd);
    expect(cellText("c".repeat(kShownTextLimit))).toBe("c".repeat(kShownTextLimit));
  });

  it("never cuts inside a surrogate pair", () => {
    const text = "x".repeat(9) + "😀" + "y".repeat(10);
    expect(shownText(text, 10)).toBe("x".repeat(9) + kCutMark);
    expect(shownText(text, 11)).toBe("x".repeat(9) + "😀" + kCutMark);
  });
});
