import { describe, expect, it } from "vitest";
import type { Outcome } from "../../../lib/backend";
import { keyed } from "../../../lib/notes";
import type { ReportHow } from "./chromeSlice";
import { newPage, shown } from "./testPage";

const failed: Outcome<unknown> = { kind: "failed", message: "Columns does not match!", reply: { status: "500" } };

// The back end's message "Columns does not match!" has a dictionary entry under "message" only.
describe("report", () => {
  it.each<[string, ReportHow, string, string, string]>([
    ["translated toast, info status", { toast: "message", status: "info" }, "ko", "열이 일치하지 않습니다!", "Columns does not match!"],
    ["as sent with a spaced mark", { toast: "asSent", status: "asSent", mark: "spaced" }, "en", "Columns does not match! ", "Columns does not match!"],
    ["a prefix before both, tight mark", { toast: "message", status: "message", mark: "tight", prefix: [keyed("message.cannotOpenFile", { name: "a.csv" }), ": "] }, "en", "Cannot open a.csv: Columns does not match!", "Cannot open a.csv: Columns does not match!"],
  ])("%s", (_, how, language, toast, status) => {
    const page = newPage();
    expect(page.getState().report(failed, how)).toBe(false);
    expect(shown(page, language)).toMatchObject({ toastText: toast, statusText: status });
    // The mark flips, so the same failure again shows a new toast.
    page.getState().report(failed, how);
    if (how.mark) expect(shown(page, language).toastText).not.toBe(toast);
  });

  it("tells a host fault only where asked, and nothing of a success or an empty reply", () => {
    const page = newPage();
    expect(page.getState().report({ kind: "ok", reply: {} }, { toast: "message", status: "info" })).toBe(true);
    page.getState().report({ kind: "empty" }, { toast: "message" });
    page.getState().report({ kind: "rejected", error: new Error("denied") }, { toast: "message" });
    expect(shown(page)).toMatchObject({ toastText: "", statusText: "" });
    page.getState().report({ kind: "rejected", error: new Error("denied") }, { rejectedToStatus: true });
    expect(shown(page).statusText).toBe("Error: denied");
  });
});
