import type { ReactNode } from "react";
import { FilesIcon, FilterAddIcon, ListIcon } from "../../components/icons";
import { useTranslation } from "../../i18n";
import { usePage, usePageActions } from "./shared/PageContext";
import type { TabName } from "./shared/pageStore";

const kTabs: ReadonlyArray<readonly [TabName, string, ReactNode]> = [
  ["filters", "labels.filters", <FilterAddIcon size={14} key="filters" />],
  ["group", "labels.group", <ListIcon size={14} key="group" />],
  ["saved", "labels.saved", <FilesIcon size={14} key="saved" />],
];

export function TabBar() {
  const { t } = useTranslation();
  const activeTab = usePage((s) => s.activeTab);
  const { openTab } = usePageActions();
  return (
    <div className="tab-bar" role="tablist">
      {kTabs.map(([tab, key, icon]) => (
        <button
          type="button"
          role="tab"
          key={tab}
          aria-selected={tab === activeTab}
          className={`tab${tab === activeTab ? " tab--active" : ""}`}
          onClick={() => openTab(tab)}
        >
          {icon}
          <span>{t(key)}</span>
        </button>
      ))}
    </div>
  );
}
