// Waits on the page's drawing: `nextFrame` until the next frame is about to be drawn, `afterPaint`
// until that frame has been drawn (work started then no longer holds back what was just shown).

export function nextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

export function afterPaint(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== "function") setTimeout(resolve, 0);
    else requestAnimationFrame(() => setTimeout(resolve, 0));
  });
}
