import { useSortable } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";

export interface SortableChipProps {
  name: string;
  className?: string;
  onClick?: () => void;
}

// A column chip that can be dragged within its list; its identity is the column name.
export function SortableChip({ name, className, onClick }: SortableChipProps) {
  const { attributes, listeners, setNodeRef, transform, transition } = useSortable({ id: name });
  return (
    <span
      ref={setNodeRef}
      className={["chip", className].filter(Boolean).join(" ")}
      style={{ transform: CSS.Translate.toString(transform), transition, cursor: "grab" }}
      onClick={onClick}
      {...attributes}
      {...listeners}
    >
      {name === "" ? "-" : name}
    </span>
  );
}
