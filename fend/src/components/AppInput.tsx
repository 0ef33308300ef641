import type { ChangeEventHandler, KeyboardEventHandler } from "react";

export interface AppInputProps {
  type?: string;
  className?: string;
  value?: string | number;
  checked?: boolean;
  onChange?: ChangeEventHandler<HTMLInputElement>;
  onKeyDown?: KeyboardEventHandler<HTMLInputElement>;
  placeholder?: string;
  disabled?: boolean;
  ariaLabel?: string;
  title?: string;
  min?: number;
}

// A text, number or checkbox input; a checkbox binds "checked", every other type "value".
export function AppInput({ type = "text", className, value, checked, ariaLabel, ...rest }: AppInputProps) {
  const bound = type === "checkbox" ? { checked: checked ?? false } : { value: value ?? "" };
  return (
    <input
      type={type}
      className={["input", className].filter(Boolean).join(" ")}
      aria-label={ariaLabel}
      {...bound}
      {...rest}
    />
  );
}
