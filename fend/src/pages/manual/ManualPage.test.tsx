import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { MemoryRouter } from "react-router";
import { lookup } from "../../i18n/lookup";
import { installMockPageApi, removeMockPageApi } from "../../test/mockPageApi";
import { ManualPage } from "./ManualPage";

afterEach(() => {
  cleanup();
  removeMockPageApi();
});

// The operators in the order the filter guide names them.
const kGuideOperators = [
  "is exactly", "not exactly", "only contains", "delete contains", "starts with", "not starts with",
  "ends with", "not ends with", "= equals", "< less than", "<= less than or equals", "> greater than",
  ">= greater or equals", "!= not equals", "is in", "not in", "delete duplicates", "delete empty cells",
  "delete non-empty cells", "replace", "math", "char extract",
];

// The other controls of the page that the manual names, by the keys of their labels.
const kNamedControls = [
  "buttons.selectFile", "buttons.newColumn", "buttons.update", "buttons.filtersFolder", "update.checkButton",
  "labels.peek", "labels.head", "labels.tail", "labels.full", "labels.group", "labels.saved",
  "labels.newColumnName", "labels.fromColumns", "labels.availableColumns", "newColumn.populateFrom",
  "newColumn.generateValueIf", "newColumn.ifTrue", "newColumn.ifFalse", "newColumnPanel.separatorInput",
  "options.existingColumns", "options.none", "placeholders.enterValue", "filter.value",
];

// The desktop window's menus are not translated; the manual names their items in English in every
// language.
const kMenuNames = [
  "Window:", "Help:", "Help", "Minimize", "Maximize", "Fullscreen", "Undo", "Redo", "Cut", "Copy", "Paste",
  "Select All", "Quit", "Manual", "Check for Updates", "Legal",
];

async function renderManual(language: string) {
  const api = installMockPageApi(() => "");
  api.store.set("settings", { language });
  render(
    <MemoryRouter>
      <ManualPage />
    </MemoryRouter>,
  );
  const title = lookup(language, "manual.title");
  await waitFor(() => expect(screen.getByRole("heading", { level: 1 }).textContent).toBe(title));
  return document.body.textContent ?? "";
}

// The first render loads the whole page and its dictionaries, which takes a while on a busy machine.
describe("ManualPage", { timeout: 20000 }, () => {
  it.each(["en", "ko", "ja"])("in %s names each filter as the operator choice labels it", async (language) => {
    await renderManual(language);
    const names = [...document.querySelectorAll(".manual-filter-card .manual-list > li > strong")].map(
      (node) => node.textContent,
    );
    expect(names).toEqual(kGuideOperators.map((operator) => lookup(language, `filter.${operator}`)));
  });

  it.each(["en", "ko", "ja"])("in %s fills every control name in from the interface's labels", async (language) => {
    const text = await renderManual(language);
    for (const key of kNamedControls) expect(text, key).toContain(lookup(language, key));
    expect(text).not.toMatch(/[{}]/);
    expect(text).not.toMatch(/\b(buttons|labels|options|filter|newColumn|newColumnPanel|placeholders|update)\.[A-Za-z]/);
  });

  it.each(["ko", "ja"])("in %s shows no English label of a page control", async (language) => {
    let text = await renderManual(language);
    for (const menuName of kMenuNames) text = text.split(menuName).join(" ");
    const english = [...kNamedControls, ...kGuideOperators.map((operator) => `filter.${operator}`)].map((key) =>
      lookup("en", key),
    );
    expect(english.filter((label) => text.includes(label))).toEqual([]);
  });
});
