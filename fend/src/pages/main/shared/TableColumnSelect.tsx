import { kNone } from "../../../lib/groupRules";
import { kWindowedFrom } from "./ChipWindow";
import { ColumnPicker } from "./ColumnPicker";
import { ColumnSelect, type ColumnSelectProps } from "../group/ColumnSelect";
import { usePage } from "./PageContext";

// Whether the working table has too many columns for a drop-down or a run of chips drawn whole.
export function useLongColumnList(): boolean {
  return usePage((s) => s.columnCount > kWindowedFrom);
}

// A choice among the working table's columns: a drop-down of `choices` for an ordinary table; for
// a long one, a picker over every name that draws only those in view, with `excluded` names shown
// but not choosable.
export function TableColumnSelect({ excluded = [], ...props }: ColumnSelectProps & { excluded?: readonly string[] }) {
  const long = useLongColumnList();
  if (!long) return <ColumnSelect {...props} />;
  return (
    <ColumnPicker
      value={props.value}
      onChange={props.onChange}
      label={props.label}
      leading={[{ value: kNone, label: props.noneText }]}
      excluded={excluded}
      className={["group-column", props.className].filter(Boolean).join(" ")}
    />
  );
}
