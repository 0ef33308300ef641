// A dropped or chosen "file://" URI as a plain path: the path part percent-decoded, and the "/"
// before a drive letter dropped ("file:///C:/data/a%20b.csv" gives "C:/data/a b.csv"). Any other
// text, or a URI that does not parse, comes back unchanged.
export function fileUriToPath(text: string): string {
  if (!text.startsWith("file://")) return text;
  try {
    const path = decodeURIComponent(new URL(text).pathname);
    return /^\/[A-Za-z]:/.test(path) ? path.slice(1) : path;
  } catch {
    return text;
  }
}
