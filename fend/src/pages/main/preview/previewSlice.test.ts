import { afterEach, describe, expect, it } from "vitest";
import { installMockPageApi, removeMockPageApi, type MockPageApi } from "../../../test/mockPageApi";
import { actionsOf, fakeBackend, newPage, preview, type Request } from "../shared/testPage";

let api: MockPageApi;
const slices = () => api.backendRequests().filter((request) => "get_preview_slice" in request);

afterEach(() => removeMockPageApi());

describe("head and tail pages", () => {
  it("fetches the rows of the chosen mode once per preview", async () => {
    api = installMockPageApi(fakeBackend());
    const page = newPage();
    actionsOf(page).choosePreviewMode("tail");
    expect(slices()).toEqual([]);
    await actionsOf(page).loadMasterFile("/data/a.csv");
    await expect.poll(() => page.getState().preview.tailRows).toHaveLength(50);
    actionsOf(page).choosePreviewMode("peek");
    actionsOf(page).choosePreviewMode("tail");
    expect(slices()).toEqual([{ get_preview_slice: true, mode: "tail", limit: 50 }]);
  });

  it("drops a page that arrives after a newer preview", async () => {
    let answerOld: () => void = () => {};
    const oldHeld = new Promise<void>((resolve) => (answerOld = resolve));
    const backend = fakeBackend();
    let tailRequests = 0;
    api = installMockPageApi(backend, {
      call_backend: async (args) => {
        const request = JSON.parse(String(args.fdata)) as Request;
        if (request.mode === "tail" && ++tailRequests === 1) {
          await oldHeld;
          return JSON.stringify({ status: "ok", data_preview: preview(["old"], 3) });
        }
        return JSON.stringify(backend(request));
      },
    });
    const page = newPage();
    actionsOf(page).choosePreviewMode("tail");
    await actionsOf(page).loadMasterFile("/data/a.csv");
    await actionsOf(page).applySelection(["a"]);
    await expect.poll(() => page.getState().preview.tailRows).toHaveLength(50);
    answerOld();
    await oldHeld;
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(page.getState().preview.tailRows).toHaveLength(50);
    expect(tailRequests).toBe(2);
  });
});
