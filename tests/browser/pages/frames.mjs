// The longest time between two frames of a page, for the page tests and benches that report how
// long the page stayed unanswering: `watchFrames` starts recording, `longestFrame` reads it.
export const watchFrames = (page) =>
  page.evaluate(() => {
    window.__longestFrame = 0;
    let last = performance.now();
    const tick = (now) => {
      window.__longestFrame = Math.max(window.__longestFrame, now - last);
      last = now;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });

export const longestFrame = (page) => page.evaluate(() => Math.round(window.__longestFrame));
