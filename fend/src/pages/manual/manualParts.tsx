import type { ReactNode } from "react";

export type Translate = (key: string) => string;

// A manual text names the page's controls by their own dictionary keys in braces, such as
// "{options.existingColumns}", so that it shows each control exactly as the interface labels it
// in the same language.
export function withLabels(text: string, t: Translate): string {
  return text.replace(/\{([^{}]+)\}/g, (_, key: string) => t(key));
}

// A card section of the manual with its anchor and numbered heading.
export function ManualSection({ id, heading, children }: { id: string; heading: string; children: ReactNode }) {
  return (
    <section id={id} className="manual-card manual-section">
      <h2 className="manual-section__title">{heading}</h2>
      {children}
    </section>
  );
}

// An item of a grid: a title above a text.
export function ManualItem({ title, text }: { title: string; text: string }) {
  return (
    <div className="manual-item">
      <h4 className="manual-item__title">{title}</h4>
      <p className="manual-text">{text}</p>
    </div>
  );
}

export function ExampleLine({ children }: { children: ReactNode }) {
  return <div className="manual-example">{children}</div>;
}

// A code block: an optional label, then its lines; a line given as [text] is indented.
export function CodeBlock({ label, lines }: { label?: string; lines: Array<string | [string]> }) {
  return (
    <div className="manual-code">
      {label && <div className="manual-code__label">{label}</div>}
      {lines.map((line, index) =>
        Array.isArray(line) ? (
          <div key={index} className="manual-code__line manual-code__line--indented">{line[0]}</div>
        ) : (
          <div key={index} className="manual-code__line">{line}</div>
        ),
      )}
    </div>
  );
}
