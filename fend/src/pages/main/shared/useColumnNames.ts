import { useCallback, useEffect, useMemo, useReducer, useState } from "react";
import { kNamePage, matchingColumns, NamePages, namesArePaged } from "../../../lib/columnNames";
import { usePage } from "./PageContext";

// A search typed into a paged list waits this long for the next key before it is sent.
const kSearchPauseMs = 150;

export interface ColumnNames {
  // How many names match; null while the first reply of a search is on its way.
  count: number | null;
  // The name at `index` among those that match, once it is here.
  nameAt: (index: number) => string | undefined;
  // Fetches the names [from, to) that are not here yet (nothing to fetch for an ordinary table).
  want: (from: number, to: number) => void;
}

// The working table's column names that contain `search` (all for a blank one), for a list that
// draws only some of them: held whole for an ordinary table, fetched a page at a time for a wide
// one.
export function useColumnNames(search: string): ColumnNames {
  const { columns, columnCount, client } = usePage((s) => ({ columns: s.columns, columnCount: s.columnCount, client: s.client }));
  const paged = namesArePaged(columns, columnCount);
  const local = useMemo(() => (paged ? null : matchingColumns(columns, search)), [paged, columns, search]);

  const needle = search.trim();
  const [sent, setSent] = useState(needle);
  useEffect(() => {
    if (!paged) return;
    const timer = setTimeout(() => setSent(needle), needle === "" ? 0 : kSearchPauseMs);
    return () => clearTimeout(timer);
  }, [paged, needle]);
  // A new list of columns (another file, header row or created column) starts afresh.
  const pages = useMemo(
    () => (paged ? (sent === "" ? new NamePages("", columns, columnCount) : new NamePages(sent, null, null)) : null),
    [paged, columns, columnCount, sent],
  );
  const [, redraw] = useReducer((n: number) => n + 1, 0);

  const want = useCallback(
    (from: number, to: number) => {
      if (!pages) return;
      for (const page of pages.missing(from, to)) {
        void client.columnNames(page * kNamePage, kNamePage, pages.search === "" ? undefined : pages.search).then((outcome) => {
          const reply = outcome.kind === "ok" ? outcome.reply : null;
          pages.take(page, reply ? reply.names : null, reply?.total);
          if (reply) redraw();
        });
      }
    },
    [pages, client],
  );
  // A search's first page is fetched at once: it tells how many names match.
  useEffect(() => {
    if (pages && pages.total === null) want(0, kNamePage);
  }, [pages, want]);

  if (local) return { count: local.length, nameAt: (index) => local[index], want: noWant };
  // While a new search waits to be sent, the list shows nothing rather than the old search's names.
  const count = pages && sent === needle ? pages.total : null;
  return { count, nameAt: (index) => pages?.nameAt(index), want };
}

const noWant = () => {};
