import { kNone } from "../../../lib/groupRules";

export interface ColumnSelectProps {
  value: string;
  choices: readonly string[];
  // The text of the "None" entry.
  noneText: string;
  onChange: (value: string) => void;
  label: string;
  className?: string;
}

// A column choice of the builder: "None" first, then the given names.
export function ColumnSelect({ value, choices, noneText, onChange, label, className }: ColumnSelectProps) {
  return (
    <select
      className={["select", "group-column", className].filter(Boolean).join(" ")}
      aria-label={label}
      value={value}
      onChange={(event) => onChange(event.target.value)}
    >
      <option value={kNone}>{noneText}</option>
      {choices.map((name, index) => (
        <option key={`${index}:${name}`} value={name}>
          {name}
        </option>
      ))}
    </select>
  );
}
