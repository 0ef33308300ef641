import type { ReactNode } from "react";

export interface GroupBlockProps {
  number: number;
  label: string;
  name: string;
  controls: ReactNode;
  children?: ReactNode;
}

// One numbered block of the builder: its label and controls, and under them its list.
export function GroupBlock({ number, label, name, controls, children }: GroupBlockProps) {
  return (
    <section className="group-block" data-block={name}>
      <span className="group-block__number">{number}</span>
      <div className="group-block__head">
        <span className="section-label">{label}</span>
      </div>
      <div className="group-block__controls">{controls}</div>
      {children}
    </section>
  );
}
