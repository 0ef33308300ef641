import { AppButton } from "../../../components/AppButton";
import { EditIcon, TrashIcon } from "../../../components/icons";
import { useTranslation } from "../../../i18n";
import { filterDescription, type FilterItem } from "../../../lib/filterItems";

export interface FilterRowsProps {
  items: readonly FilterItem[];
  onEdit: (item: FilterItem) => void;
  onRemove: (id: string) => void;
}

// The filter list: the column, what the row does, and its Edit and Delete buttons.
export function FilterRows({ items, onEdit, onRemove }: FilterRowsProps) {
  const { t } = useTranslation();
  return (
    <ul className="filter-rows" data-testid="filter-rows">
      {items.map((item) => {
        const description = filterDescription(item, t);
        return (
          <li key={item.id} className="filter-row">
            <span className="filter-row__column" title={item.column}>
              {item.column}
            </span>
            <span className="filter-row__text" title={description}>
              {description}
            </span>
            <span className="filter-row__buttons">
              <AppButton className="icon-button" tooltip={t("buttons.edit")} onClick={() => onEdit(item)}>
                <EditIcon size={13} />
              </AppButton>
              <AppButton className="icon-button" tooltip={t("buttons.delete")} onClick={() => onRemove(item.id)}>
                <TrashIcon size={13} />
              </AppButton>
            </span>
          </li>
        );
      })}
    </ul>
  );
}
