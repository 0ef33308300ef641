export { hasPageApi, invoke, kNoPageApi } from "./pageApi";
export type { PageApi } from "./pageApi";
export { listen, kDragDropEvent } from "./events";
export type { Unlisten, DragDropPayload } from "./events";
export { callBackend, openFileDialog, shellOpen, openExternal, platformName, setWindowSize, centerWindow } from "./services";
export { openStore, kStoreResetEvent, storeResetPayload } from "./store";
export type { KeyValueStore, StoreResetPayload } from "./store";
export { checkForUpdate, downloadAndInstall, relaunch } from "./updater";
export type { UpdateRecord, DownloadEvent } from "./updater";
