import { useTranslation } from "../../../i18n";
import { conditionOperators, takesValue, valuePlaceholder } from "../../../lib/groupRules";

export interface ConditionInputsProps {
  op: string;
  value: string;
  onOp: (op: string) => void;
  onValue: (value: string) => void;
  // The accessible names of the operator choice and of the value input.
  opLabel: string;
  valueLabel: string;
}

// The operator choice and the value input of a WHERE or HAVING row; the operators that test for
// blank cells take no value, so their input is disabled.
export function ConditionInputs({ op, value, onOp, onValue, opLabel, valueLabel }: ConditionInputsProps) {
  const { t } = useTranslation();
  const needsValue = takesValue(op);
  return (
    <>
      <select
        className="select group-op"
        aria-label={opLabel}
        title={conditionOperators.find((entry) => entry.op === op)?.tooltip}
        value={op}
        onChange={(event) => onOp(event.target.value)}
      >
        {conditionOperators.map((entry) => (
          <option key={entry.op} value={entry.op} title={entry.tooltip}>
            {entry.op}
          </option>
        ))}
      </select>
      <input
        className="input group-value"
        aria-label={valueLabel}
        placeholder={valuePlaceholder(op, t)}
        disabled={!needsValue}
        value={needsValue ? value : ""}
        onChange={(event) => onValue(event.target.value)}
      />
    </>
  );
}
