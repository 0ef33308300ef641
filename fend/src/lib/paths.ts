// Path texts as the back end and the host hand them over: either separator may occur, since a
// master file may come from another system ("C:\d\in.xlsx" or "/home/a/in.csv").

const kSeparators = /[/\\]/;

export function lastComponent(path: string): string {
  const parts = path.split(kSeparators);
  return parts[parts.length - 1] ?? "";
}

// The text before the last separator; "" when there is none or it stands first ("/a.csv").
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut > 0 ? path.slice(0, cut) : "";
}

// The last component without its last extension: "C:\d\in.xlsx" gives "in", ".csv" gives "".
export function stemOf(path: string): string {
  const name = lastComponent(path);
  const dot = name.lastIndexOf(".");
  return dot >= 0 ? name.slice(0, dot) : name;
}

export const saveTypes = ["csv", "tsv", "txt", "xlsx"] as const;
export type SaveType = (typeof saveTypes)[number];

// The save type that follows a loaded file: its extension in lower case when that is a type we
// write ("in.XLSX" gives "xlsx"), else "csv" ("in.xls" gives "csv").
export function saveTypeFor(path: string): SaveType {
  const name = lastComponent(path);
  const dot = name.lastIndexOf(".");
  const extension = dot >= 0 ? name.slice(dot + 1).toLowerCase() : "";
  return (saveTypes as readonly string[]).includes(extension) ? (extension as SaveType) : "csv";
}

// The name of a saved result: the typed name, or the master file's stem and "_flt"; the type is
// always appended, also to a typed name that has an extension ("report.xlsx" + csv gives
// "report.xlsx.csv").
export function outputFileName(typedName: string, masterPath: string, type: string): string {
  const base = typedName !== "" ? typedName : `${stemOf(masterPath) || "file"}_flt`;
  return `${base}.${type}`;
}
