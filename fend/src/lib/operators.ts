import type { Translate } from "../i18n";

// One option group of an operator choice: the label (not translated) and the operator names.
export interface OperatorGroup {
  label: string;
  names: string[];
}

// The fixed groups, each with its members in the order they are offered. Names of a column's
// operator list that no group holds go to "Other".
const kGroups: readonly OperatorGroup[] = [
  { label: "Clean", names: ["delete duplicates", "delete all if duplicates", "delete empty cells", "delete non-empty cells"] },
  { label: "Modify", names: ["replace", "math", "char extract"] },
  { label: "Contains", names: ["only contains", "delete contains"] },
  { label: "List", names: ["is in", "not in"] },
  { label: "Position", names: ["starts with", "not starts with", "ends with", "not ends with"] },
  { label: "Exact", names: ["is exactly", "not exactly"] },
  {
    label: "Compare",
    names: ["= equals", "!= not equals", "< less than", "<= less than or equals", "> greater than", ">= greater or equals"],
  },
];

// The groups of an operator choice for `list` without `excluded`: a group appears only when the
// list holds one of its members, and lists them in the group's order, not the list's. So
// ["is in", "math", "zap", "replace"] gives Modify [replace, math], List [is in], Other [zap].
export function operatorOptions(list: readonly string[], excluded: readonly string[] = []): OperatorGroup[] {
  const offered = list.filter((name) => !excluded.includes(name));
  const grouped = new Set(kGroups.flatMap((group) => group.names));
  const groups = kGroups.map((group) => ({ label: group.label, names: group.names.filter((name) => offered.includes(name)) }));
  groups.push({ label: "Other", names: [...new Set(offered.filter((name) => !grouped.has(name)))] });
  return groups.filter((group) => group.names.length > 0);
}

// The operators the new-column panel leaves out: "replace" (the panel sends no pairs), the
// operators that drop rows instead of labelling them, and "convert", which rewrites its own column.
// None of them makes a column; the back end refuses all but "replace".
export const kNoColumnOperators: readonly string[] = [
  "replace",
  "delete duplicates",
  "delete all if duplicates",
  "delete empty cells",
  "delete non-empty cells",
  "delete contains",
  "convert",
];

// The operators that read no value: choosing one empties the value and its placeholder.
const kNoValueOperators: ReadonlySet<string> = new Set([
  "delete duplicates",
  "delete all if duplicates",
  "delete empty cells",
  "delete non-empty cells",
]);

export function takesNoValue(operator: string): boolean {
  return kNoValueOperators.has(operator);
}

export const kMathPlaceholder = "e.g., *2, /4, +3, -5, mod 2, round(2), sqrt";

// The placeholder an operator brings for its value input, or null when it has none of its own.
export function ownPlaceholder(operator: string, t: Translate): string | null {
  switch (operator) {
    case "replace":
      return `${t("filter.oldNew")}, ${t("filter.oldNew")}, (${t("filter.caseInsensitive")})`;
    case "is exactly":
    case "not exactly":
    case "only contains":
    case "delete contains":
      return `${t("filter.value")} (${t("filter.caseInsensitive")})`;
    case "char extract":
      return t("filter.charExtract");
    case "math":
      return kMathPlaceholder;
    default:
      return null;
  }
}

// The placeholder of the Filters tab's value input after choosing `operator`: dates ask for
// yyyy-mm-dd, an operator without a placeholder of its own asks for a list of values.
export function filterValuePlaceholder(operator: string, dtype: string | undefined, t: Translate): string {
  if (takesNoValue(operator)) return "";
  if (dtype === "datetime64[ns]") return "yyyy-mm-dd";
  const value = t("filter.value");
  return ownPlaceholder(operator, t) ?? `${value}, ${value}, ...`;
}

// The placeholder of the new-column panel's operator value: an operator without one of its own
// shows its name.
export function newColumnValuePlaceholder(operator: string, t: Translate): string {
  if (takesNoValue(operator)) return "";
  return ownPlaceholder(operator, t) ?? operator;
}

// Whether an operator choice holds no operator.
export function isNoOperator(operator: string): boolean {
  return operator === "" || operator === "None";
}
