// Removes `name` when present, else appends it.
export function toggled(list: readonly string[], name: string): string[] {
  return list.includes(name) ? list.filter((item) => item !== name) : [...list, name];
}

export type ListUpdate = string[] | ((previous: string[]) => string[]);

export function applyUpdate(previous: string[], update: ListUpdate): string[] {
  return typeof update === "function" ? update(previous) : update;
}
