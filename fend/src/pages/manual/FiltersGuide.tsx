import type { ReactNode } from "react";
import { CodeBlock, ExampleLine, type Translate } from "./manualParts";

const kTextFilters: ReadonlyArray<readonly [key: string, hasExample: boolean]> = [
  ["isExactly", true],
  ["notExactly", true],
  ["onlyContains", true],
  ["deleteContains", true],
  ["startsWith", true],
  ["notStartsWith", false],
  ["endsWith", true],
  ["notEndsWith", false],
];

// The number filters' names are the operators themselves and stay untranslated.
const kNumberFilters: ReadonlyArray<readonly [name: string, key: string]> = [
  ["= Equals", "equals"],
  ["< Less Than", "lessThan"],
  ["<= Less Than or Equals", "lessThanOrEquals"],
  ["> Greater Than", "greaterThan"],
  [">= Greater or Equals", "greaterOrEquals"],
  ["!= Not Equals", "notEquals"],
];

const kCleaningFilters: ReadonlyArray<readonly [name: string, key: string]> = [
  ["Delete Duplicates", "deleteDuplicates"],
  ["Delete Empty Cells", "deleteEmpty"],
  ["Delete Non-Empty Cells", "deleteNonEmpty"],
];

function Entry({ name, description, children }: { name: string; description: string; children?: ReactNode }) {
  return (
    <li>
      <strong>{name}</strong>
      {" — "}
      {description}
      {children}
    </li>
  );
}

function FilterCard({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="manual-card manual-filter-card">
      <h4 className="manual-label-title">{title}</h4>
      {children}
    </div>
  );
}

export function FiltersGuide({ t }: { t: Translate }) {
  const g = (key: string) => t(`manual.filtersGuide.${key}`);
  const modify = (key: string) => g(`modifyData.${key}`);
  return (
    <section id="filters-guide" className="manual-guide">
      <h3 className="manual-guide__title">3.1 {g("title")}</h3>
      <div className="manual-info">{g("caseInsensitiveNote")}</div>
      <div className="manual-filter-cards">
        <FilterCard title={g("textFilters.title")}>
          <ul className="manual-list">
            {kTextFilters.map(([key, hasExample]) => (
              <Entry key={key} name={g(`textFilters.${key}.name`)} description={g(`textFilters.${key}.description`)}>
                {hasExample && <ExampleLine>{g(`textFilters.${key}.example`)}</ExampleLine>}
              </Entry>
            ))}
          </ul>
        </FilterCard>
        <FilterCard title={g("numberFilters.title")}>
          <ul className="manual-list">
            {kNumberFilters.map(([name, key]) => (
              <Entry key={key} name={name} description={g(`numberFilters.${key}`)} />
            ))}
          </ul>
        </FilterCard>
        <FilterCard title={g("listFilters.title")}>
          <ul className="manual-list">
            {["isIn", "notIn"].map((key) => (
              <Entry key={key} name={g(`listFilters.${key}.name`)} description={g(`listFilters.${key}.description`)}>
                <CodeBlock lines={[g(`listFilters.${key}.example1`), g(`listFilters.${key}.example2`)]} />
              </Entry>
            ))}
          </ul>
        </FilterCard>
        <FilterCard title={g("cleaningFilters.title")}>
          <ul className="manual-list">
            {kCleaningFilters.map(([name, key]) => (
              <Entry key={key} name={name} description={g(`cleaningFilters.${key}`)} />
            ))}
          </ul>
        </FilterCard>
        <FilterCard title={modify("title")}>
          <ul className="manual-list">
            <Entry name={modify("replace.name")} description={modify("replace.description")}>
              <ExampleLine>{modify("replace.example1")}</ExampleLine>
              <div className="manual-info">
                <strong>*</strong> {modify("replace.note")}
              </div>
              <ExampleLine>{modify("replace.example2")}</ExampleLine>
              <ExampleLine>{modify("replace.example3")}</ExampleLine>
            </Entry>
            <Entry name={modify("math.name")} description={modify("math.description")}>
              <ExampleLine>{modify("math.examples")}</ExampleLine>
            </Entry>
            <Entry name={modify("charExtract.name")} description={modify("charExtract.description")}>
              <CodeBlock
                lines={["first5", "last5", "firstMinus1", "lastMinus1", "copyNote"].map((key) =>
                  modify(`charExtract.${key}`),
                )}
              />
            </Entry>
          </ul>
        </FilterCard>
      </div>
    </section>
  );
}
