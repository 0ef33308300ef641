import type { MouseEventHandler, ReactNode } from "react";

export interface AppButtonProps {
  onClick?: MouseEventHandler<HTMLButtonElement>;
  className?: string;
  tooltip?: string;
  disabled?: boolean;
  ariaLabel?: string;
  children?: ReactNode;
}

// The page's action button; its tooltip travels in data-tooltip and is drawn by the style sheet.
export function AppButton({ onClick, className, tooltip, disabled, ariaLabel, children }: AppButtonProps) {
  return (
    <button
      type="button"
      className={["mybutton", "tooltip", className].filter(Boolean).join(" ")}
      data-tooltip={tooltip}
      aria-label={ariaLabel ?? tooltip}
      onClick={onClick}
      disabled={disabled}
    >
      {children}
    </button>
  );
}
