import { said, type NotePart } from "./notes";
import type { Translate } from "../i18n";

// One row of the filter list, as sent to the back end and stored in a filter set.
export interface FilterItem {
  id: string;
  column: string;
  name: string;
  value: string;
  sort: string;
}

// The description of a row: the operator with its value, then the sort when one is chosen. A
// sort-only row made before any operator was chosen has an empty name and shows " | Sort: ASC".
export function filterDescription(item: FilterItem, t: Translate): string {
  let text = item.name !== "" ? `${t(`filter.${item.name}`)} : [${item.value}]` : "";
  if (item.sort && item.sort !== "None") text += ` | ${t("filter.sort")}: ${t(`options.${item.sort}`)}`;
  return text;
}

export function hasSameItem(list: readonly FilterItem[], item: Omit<FilterItem, "id">): boolean {
  return list.some(
    (other) =>
      other.column === item.column && other.name === item.name && other.value === item.value && other.sort === item.sort,
  );
}

// The last path component of a saved file's path, with either separator.
export function pathTail(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1];
}

// The toast of a saved filter set: the reply's message is split at its colons, its first part
// translated, the rest (which starts with a space) kept: "Filters are saved :  sales.json".
export function savedSetToast(message: string): NotePart[] {
  const [head, ...rest] = message.split(":");
  return [said("message", head), ` : ${rest.join(":")}`];
}
