import { useTranslation } from "../../../i18n";
import { operatorOptions } from "../../../lib/operators";

export interface OperatorSelectProps {
  operators: readonly string[];
  excluded?: readonly string[];
  value: string;
  noneText: string;
  ariaLabel: string;
  className?: string;
  onChange: (operator: string) => void;
}

// An operator choice: a "None" entry, then the column's operators in labelled groups. No operator
// chosen yet (the empty start value) shows as "None".
export function OperatorSelect({ operators, excluded, value, noneText, ariaLabel, className, onChange }: OperatorSelectProps) {
  const { t } = useTranslation();
  return (
    <select
      className={["select", className].filter(Boolean).join(" ")}
      aria-label={ariaLabel}
      value={value === "" ? "None" : value}
      onChange={(event) => onChange(event.target.value)}
    >
      <option value="None">{noneText}</option>
      {operatorOptions(operators, excluded).map((group) => (
        <optgroup key={group.label} label={group.label}>
          {group.names.map((name) => (
            <option key={name} value={name} title={name}>
              {t(`filter.${name}`)}
            </option>
          ))}
        </optgroup>
      ))}
    </select>
  );
}
