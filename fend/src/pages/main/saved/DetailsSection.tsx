import type { ReactNode } from "react";

// A labelled part of a saved set's details: the label, a rule, then the lines.
export function DetailsSection({ label, children }: { label: string; children?: ReactNode }) {
  return (
    <>
      <div className="saved-details__label">{label}</div>
      <hr className="saved-details__rule" />
      {children}
    </>
  );
}
