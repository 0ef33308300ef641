export { hasPageApi, invoke, kNoPageApi } from "./pageApi";
export type { PageApi } from "./pageApi";
export { listen, kDragDropEvent } from "./events";
export type { Unlisten, DragDropPayload } from "./events";
export { callBackend, openFileDialog, shellOpen, openExternal, platformName, setWindowSize, centerWindow } from "./services";
export { openStore } from "./store";
export type { KeyValueStore } from "./store";
export { checkForUpdate, downloadAndInstall, relaunch } from "./updater";
export type { UpdateRecord, DownloadEvent } from "./updater";
