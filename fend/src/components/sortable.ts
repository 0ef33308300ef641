import { PointerSensor, closestCenter, useSensor, useSensors, type DragEndEvent } from "@dnd-kit/core";
import { arrayMove } from "@dnd-kit/sortable";

// A drag starts only after the pointer moved 4 px with the button held, so a click stays a click.
export function useSortSensors() {
  return useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 4 } }));
}

// The drop target is the item whose centre is nearest the dragged item's centre.
export const sortCollision = closestCenter;

// The list after a drop: the dragged item moves to the target's index and the items between shift
// by one. Unknown ids leave the list as it is.
export function droppedOrder<T>(items: readonly T[], idOf: (item: T) => string, event: DragEndEvent): T[] {
  const { active, over } = event;
  if (!over || active.id === over.id) return [...items];
  const from = items.findIndex((item) => idOf(item) === active.id);
  const to = items.findIndex((item) => idOf(item) === over.id);
  if (from < 0 || to < 0) return [...items];
  return arrayMove([...items], from, to);
}

// The chip lists announce nothing to screen readers.
export const silentAnnouncements = {
  announcements: {
    onDragStart: () => undefined,
    onDragMove: () => undefined,
    onDragOver: () => undefined,
    onDragEnd: () => undefined,
    onDragCancel: () => undefined,
  },
  screenReaderInstructions: { draggable: "" },
};
