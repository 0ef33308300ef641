import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TranslationProvider } from "../i18n";
import { installMockPageApi, removeMockPageApi } from "../test/mockPageApi";
import { FilterSetDetails } from "../pages/main/saved/FilterSetDetails";
import { GroupSetDetails } from "../pages/main/saved/GroupSetDetails";
import { ViewBoundary } from "./ViewBoundary";

afterEach(() => {
  cleanup();
  removeMockPageApi();
  vi.restoreAllMocks();
});

function Faulty({ fail }: { fail: boolean }) {
  if (fail) throw new Error("Cannot read properties of null (reading 'column')");
  return <p>view drawn</p>;
}

async function renderIn(language: string, ui: React.ReactNode) {
  const api = installMockPageApi(() => ({ status: "ok" }));
  api.store.set("settings", { language });
  const view = render(<TranslationProvider>{ui}</TranslationProvider>);
  await act(async () => {});
  return view;
}

describe("a view that fails while drawing", () => {
  it.each([
    ["en", "Saved stopped working: Cannot read properties of null (reading 'column')", "Try again"],
    ["ko", "저장됨에 문제가 생겨 멈췄습니다: Cannot read properties of null (reading 'column')", "다시 시도"],
  ])("says which view failed and why in %s, and the views beside it stay", async (language, text, retry) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await renderIn(
      language,
      <>
        <ViewBoundary view="labels.saved">
          <Faulty fail />
        </ViewBoundary>
        <ViewBoundary view="labels.filters">
          <Faulty fail={false} />
        </ViewBoundary>
      </>,
    );
    expect(screen.getByRole("alert").textContent).toContain(text);
    expect(screen.getByRole("button").textContent).toBe(retry);
    expect(screen.getByText("view drawn")).toBeTruthy();
  });

  it("draws the view again after another tab or route", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const view = await renderIn(
      "en",
      <ViewBoundary view="labels.saved" resetKey="saved">
        <Faulty fail />
      </ViewBoundary>,
    );
    expect(screen.queryByRole("alert")).not.toBeNull();
    view.rerender(
      <TranslationProvider>
        <ViewBoundary view="labels.saved" resetKey="filters">
          <Faulty fail={false} />
        </ViewBoundary>
      </TranslationProvider>,
    );
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("view drawn")).toBeTruthy();
  });
});

// Set files with null where rows, names or records belong: the details show what the back end
// would use of them, and never fail.
describe("details of a set with null items", () => {
  const nulls = { filter_sets: [null], new_cols: [null], sel_cols: [null, "id"] };
  const groupNulls = {
    group_by: [null, "city"],
    result_cols: [null],
    conditions: [null],
    having: [null],
    order_by: [null],
    pivot_columns: [null],
    new_cols: [null],
  };
  it.each([
    ["filter set", <FilterSetDetails data={nulls} />, ["id"]],
    ["group set", <GroupSetDetails data={groupNulls} />, ["1. city"]],
  ])("%s", async (_, details, shown) => {
    const { container } = await renderIn("en", details);
    for (const text of shown) expect(container.textContent).toContain(text);
    expect(container.textContent).not.toContain("2. ");
  });
});
