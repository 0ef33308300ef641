import type { ReactNode } from "react";
import { cellText } from "../../../lib/cellText";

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

// A member of a set file as its details draw it: a text, number or boolean as the page draws any
// cell (a very long text cut, 1e21 written out), anything else (a list, an object, nothing) empty.
export function detailText(value: unknown): string {
  return typeof value === "string" || typeof value === "number" || typeof value === "boolean" ? cellText(value) : "";
}
