import { applyRequest, saveRequest, savedSetFileName } from "../../../../lib/groupRules";
import { keyed } from "../../../../lib/notes";
import { applyDataReply } from "./previewActions";
import { toastMarked, toastSpacedMark, type Action, type PageStoreApi, type Step } from "./action";

// Without a master file the Group tab's requests are not sent; the toast says so. True then.
function fileMissing(store: PageStoreApi) {
  if (store.getState().masterPath !== null) return false;
  toastMarked(store, keyed("message.selectFile"));
  return true;
}

export const addGroupBy: Step<[]> = (store) => () => {
  if (!store.getState().addGroupByChoice()) store.getState().showToast(keyed("message.groupByExists"));
};

// The Group tab's Apply: the builder's query on the working table.
export const applyQuery: Action<[], void> = (store, deps) => async () => {
  if (fileMissing(store)) return;
  const outcome = await deps.client.applyQuery(applyRequest(store.getState().group));
  const page = store.getState();
  if (!page.report(outcome, { status: "asSent", toast: "asSent", mark: "spaced" }) || outcome.kind !== "ok") return;
  applyDataReply(store, deps)(outcome.reply);
  const text = keyed("groupTab.applied");
  page.setStatus(text);
  toastSpacedMark(store, text);
};

// Save view's Save: the builder's lists, the sheet and the new columns as a group set.
export const saveGroupSettings: Action<[], void> = (store, { client }) => async () => {
  if (fileMissing(store)) return;
  const { group, activeSheet, newColumnRecords } = store.getState();
  const outcome = await client.saveGroupSet(saveRequest(group, group.setName, newColumnRecords, activeSheet));
  const page = store.getState();
  if (!page.report(outcome, { status: "asSent", toast: "asSent", mark: "spaced" }) || outcome.kind !== "ok") return;
  const text = [keyed("groupTab.savedAs"), ` ${savedSetFileName(outcome.reply.file_path)}`];
  page.setStatus(...text);
  toastSpacedMark(store, ...text);
  page.setGroupInputs({ setName: "", saveMode: false });
};
