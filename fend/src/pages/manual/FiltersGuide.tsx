import type { ReactNode } from "react";
import { CodeBlock, ExampleLine, type Translate } from "./manualParts";

// Each filter is named as the operator choice shows it (the dictionary text of "filter." and the
// operator), so the guide and the page agree in every language.
const kTextFilters: ReadonlyArray<readonly [key: string, operator: string, hasExample: boolean]> = [
  ["isExactly", "is exactly", true],
  ["notExactly", "not exactly", true],
  ["onlyContains", "only contains", true],
  ["deleteContains", "delete contains", true],
  ["startsWith", "starts with", true],
  ["notStartsWith", "not starts with", false],
  ["endsWith", "ends with", true],
  ["notEndsWith", "not ends with", false],
];

const kNumberFilters: ReadonlyArray<readonly [operator: string, key: string]> = [
  ["= equals", "equals"],
  ["< less than", "lessThan"],
  ["<= less than or equals", "lessThanOrEquals"],
  ["> greater than", "greaterThan"],
  [">= greater or equals", "greaterOrEquals"],
  ["!= not equals", "notEquals"],
];

const kListFilters: ReadonlyArray<readonly [key: string, operator: string]> = [
  ["isIn", "is in"],
  ["notIn", "not in"],
];

const kCleaningFilters: ReadonlyArray<readonly [operator: string, key: string]> = [
  ["delete duplicates", "deleteDuplicates"],
  ["delete empty cells", "deleteEmpty"],
  ["delete non-empty cells", "deleteNonEmpty"],
];

const kCharExtractLines = ["first5", "last5", "noSign", "shortCell", "copyNote"];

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
  const operator = (name: string) => t(`filter.${name}`);
  return (
    <section id="filters-guide" className="manual-guide">
      <h3 className="manual-guide__title">3.1 {g("title")}</h3>
      <div className="manual-info">{g("caseInsensitiveNote")}</div>
      <div className="manual-filter-cards">
        <FilterCard title={g("textFilters.title")}>
          <ul className="manual-list">
            {kTextFilters.map(([key, name, hasExample]) => (
              <Entry key={key} name={operator(name)} description={g(`textFilters.${key}.description`)}>
                {hasExample && <ExampleLine>{g(`textFilters.${key}.example`)}</ExampleLine>}
              </Entry>
            ))}
          </ul>
        </FilterCard>
        <FilterCard title={g("numberFilters.title")}>
          <ul className="manual-list">
            {kNumberFilters.map(([name, key]) => (
              <Entry key={key} name={operator(name)} description={g(`numberFilters.${key}`)} />
            ))}
          </ul>
        </FilterCard>
        <FilterCard title={g("listFilters.title")}>
          <ul className="manual-list">
            {kListFilters.map(([key, name]) => (
              <Entry key={key} name={operator(name)} description={g(`listFilters.${key}.description`)}>
                <CodeBlock lines={[g(`listFilters.${key}.example1`), g(`listFilters.${key}.example2`)]} />
              </Entry>
            ))}
          </ul>
        </FilterCard>
        <FilterCard title={g("cleaningFilters.title")}>
          <ul className="manual-list">
            {kCleaningFilters.map(([name, key]) => (
              <Entry key={key} name={operator(name)} description={g(`cleaningFilters.${key}`)} />
            ))}
          </ul>
        </FilterCard>
        <FilterCard title={modify("title")}>
          <ul className="manual-list">
            <Entry name={operator("replace")} description={modify("replace.description")}>
              <ExampleLine>{modify("replace.example1")}</ExampleLine>
              <div className="manual-info">
                <strong>*</strong> {modify("replace.note")}
              </div>
              <ExampleLine>{modify("replace.example2")}</ExampleLine>
              <ExampleLine>{modify("replace.example3")}</ExampleLine>
            </Entry>
            <Entry name={operator("math")} description={modify("math.description")}>
              <ExampleLine>{modify("math.examples")}</ExampleLine>
            </Entry>
            <Entry name={operator("char extract")} description={modify("charExtract.description")}>
              <CodeBlock lines={kCharExtractLines.map((key) => modify(`charExtract.${key}`))} />
            </Entry>
          </ul>
        </FilterCard>
      </div>
    </section>
  );
}
