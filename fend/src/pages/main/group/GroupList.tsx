import type { ReactNode } from "react";
import { DndContext, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { SortableRow } from "../../../components/SortableRow";
import { TrashIcon } from "../../../components/icons";
import { droppedOrder, silentAnnouncements, sortCollision, useSortSensors } from "../../../components/sortable";
import { useTranslation } from "../../../i18n";

export interface GroupListProps<T> {
  items: readonly T[];
  idOf: (item: T) => string;
  textOf: (item: T) => ReactNode;
  // The box at the left of a row from the second on (the join of a condition).
  connectorOf?: (item: T) => string;
  onReorder: (items: T[]) => void;
  onRemove: (id: string) => void;
  // Names the list for the page's tests and styles.
  name: string;
}

// One list of the builder: numbered rows that can be dragged into a new order, each with a remove
// button. Taller lists scroll.
export function GroupList<T>({ items, idOf, textOf, connectorOf, onReorder, onRemove, name }: GroupListProps<T>) {
  const { t } = useTranslation();
  const sensors = useSortSensors();
  const ids = items.map(idOf);
  const onDragEnd = (event: DragEndEvent) => onReorder(droppedOrder(items, idOf, event));
  return (
    <div className="group-list" data-list={name}>
      <DndContext
        sensors={sensors}
        collisionDetection={sortCollision}
        onDragEnd={onDragEnd}
        accessibility={silentAnnouncements}
      >
        <SortableContext items={ids} strategy={verticalListSortingStrategy}>
          {items.map((item, index) => (
            <SortableRow key={ids[index]} id={ids[index]}>
              {connectorOf && index > 0 && <span className="group-item__join">{connectorOf(item)}</span>}
              <span className="group-item__position">{index + 1}</span>
              <span className="group-item__text">{textOf(item)}</span>
              <button
                type="button"
                className="icon-button group-item__remove"
                title={t("buttons.delete")}
                aria-label={t("buttons.delete")}
                onClick={() => onRemove(ids[index])}
              >
                <TrashIcon size={13} />
              </button>
            </SortableRow>
          ))}
        </SortableContext>
      </DndContext>
    </div>
  );
}
