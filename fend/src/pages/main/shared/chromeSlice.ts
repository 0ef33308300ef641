import type { Outcome } from "../../../lib/backend";
import { kNoNote, said, type Note, type NotePart } from "../../../lib/notes";
import type { SliceCreator } from "./slice";

export type TabName = "filters" | "group" | "saved";

// How a request that did not succeed is told. The back end's message goes to the toast and to the
// status line as each asks: by its dictionary entry under that section ("message" or "info"), or
// "asSent". `prefix` comes before it in both; `mark` puts the repeat mark after the toast, right
// after the text ("tight") or after a space ("spaced"). A host fault is told in the status line
// only with `rejectedToStatus` (the console has it anyway); an empty reply is told already.
export interface ReportHow {
  toast?: "message" | "asSent";
  status?: "message" | "info" | "asSent";
  mark?: "tight" | "spaced";
  prefix?: readonly NotePart[];
  rejectedToStatus?: boolean;
}
export type Direction = "forward" | "back";

// The operations whose request may take seconds; while one runs, its button is disabled and a
// second press of it sends nothing.
export type BusyTask = "save" | "quickSave" | "filters" | "query" | "newColumn" | "convert";

// What frames the data: the tabs, the settings menu, the status line and toast, the column search
// and the drop highlight.
export interface ChromeSlice {
  activeTab: TabName;
  tabDirection: Direction;
  popoverOpen: boolean;
  // The texts of the status line and the toast, drawn in the page's language when shown.
  status: Note;
  toast: Note;
  mark: "" | "!";
  columnSearch: string;
  dragHighlight: boolean;
  // The operations running now.
  busy: Readonly<Partial<Record<BusyTask, true>>>;

  setStatus: (...parts: NotePart[]) => void;
  showToast: (...parts: NotePart[]) => void;
  // Tells what went wrong with a request as `how` asks; true when it succeeded.
  report: (outcome: Outcome<unknown>, how: ReportHow) => boolean;
  // The mark to put after a toast text, flipped on every call so that the same text twice still
  // shows a new toast.
  repeatMark: () => string;
  // Shows a tab as it is, sliding in from `direction`, with no other step (opening the Saved tab
  // also lists its sets: the openTab action).
  showTab: (tab: TabName, direction: Direction) => void;
  setPopoverOpen: (open: boolean) => void;
  setColumnSearch: (text: string) => void;
  setDragHighlight: (on: boolean) => void;
  // Marks `task` as running; false (and nothing changes) when it runs already.
  startBusy: (task: BusyTask) => boolean;
  endBusy: (task: BusyTask) => void;
}

export const createChromeSlice: SliceCreator<ChromeSlice> = (set, get) => ({
  activeTab: "filters",
  tabDirection: "forward",
  popoverOpen: false,
  status: kNoNote,
  toast: kNoNote,
  mark: "",
  columnSearch: "",
  dragHighlight: false,
  busy: {},

  setStatus: (...parts) => set({ status: parts }),
  showToast: (...parts) => set({ toast: parts }),
  report: (outcome, how) => {
    if (outcome.kind === "ok") return true;
    if (outcome.kind === "rejected" && how.rejectedToStatus) get().setStatus(String(outcome.error));
    if (outcome.kind !== "failed") return false;
    const told = (as: "message" | "info" | "asSent"): NotePart => (as === "asSent" ? outcome.message : said(as, outcome.message));
    const prefix = how.prefix ?? [];
    if (how.status) get().setStatus(...prefix, told(how.status));
    if (how.toast) {
      const mark = how.mark === undefined ? [] : [how.mark === "spaced" ? ` ${get().repeatMark()}` : get().repeatMark()];
      get().showToast(...prefix, told(how.toast), ...mark);
    }
    return false;
  },
  repeatMark: () => {
    const current = get().mark;
    set({ mark: current === "" ? "!" : "" });
    return current;
  },
  showTab: (tab, direction) => set({ activeTab: tab, tabDirection: direction }),
  setPopoverOpen: (open) => set({ popoverOpen: open }),
  setColumnSearch: (text) => set({ columnSearch: text }),
  setDragHighlight: (on) => set({ dragHighlight: on }),
  startBusy: (task) => {
    if (get().busy[task]) return false;
    set({ busy: { ...get().busy, [task]: true } });
    return true;
  },
  endBusy: (task) => {
    const { [task]: _ended, ...others } = get().busy;
    set({ busy: others });
  },
});
