// The page server's transport: invokes are POSTed to /__sorvel/invoke and answered in the
// response ({ok, value}); page callbacks arrive on one server-sent event stream per page. The
// page's token travels as the cookie the server set when it served the page. Each invoke carries
// its call number, so that the server runs the page's calls in the order they were sent.
(function () {
  const pageId =
    typeof crypto !== "undefined" && crypto.randomUUID
      ? crypto.randomUUID()
      : String(Date.now()) + String(Math.random()).slice(2);
  let opened = null;
  let sent = Promise.resolve();
  // A body longer than a piece is turned into bytes a piece at a time, and the page goes on drawing
  // and answering between the pieces: at once, a body of many megabytes held the page for seconds.
  // A piece never ends between the two halves of a surrogate pair.
  const kPiece = 1 << 20;
  const pause = () => new Promise((resolve) => setTimeout(resolve, 0));
  async function bytesOf(text) {
    if (text.length <= kPiece) return text;
    const pieces = [];
    for (let start = 0; start < text.length; ) {
      let end = Math.min(start + kPiece, text.length);
      const last = text.charCodeAt(end - 1);
      if (end < text.length && last >= 0xd800 && last <= 0xdbff) end += 1;
      pieces.push(new Blob([text.slice(start, end)]));
      start = end;
      await pause();
    }
    return new Blob(pieces);
  }
  return {
    start(runCallback) {
      const source = new EventSource("/__sorvel/events?page=" + encodeURIComponent(pageId));
      opened = new Promise((resolve) => {
        source.addEventListener("open", resolve, { once: true });
        setTimeout(resolve, 2000);
      });
      source.addEventListener("message", (event) => {
        const message = JSON.parse(event.data);
        runCallback(message.callback, message.payload);
      });
    },
    post(id, cmd, args, resolveCall) {
      let body;
      try {
        body = JSON.stringify({ cmd, args });
      } catch (error) {
        resolveCall(id, false, error && error.message ? error.message : String(error));
        return;
      }
      // Each call goes out after the one before it, however long their bodies took to turn into bytes.
      const ready = Promise.all([opened, bytesOf(body), sent]);
      sent = ready.then(
        () => undefined,
        () => undefined,
      );
      ready
        .then(([, bytes]) =>
          fetch("/__sorvel/invoke", {
            method: "POST",
            headers: {
              "Content-Type": "application/json",
              "X-Sorvel-Page": pageId,
              "X-Sorvel-Call": String(id),
            },
            body: bytes,
          }),
        )
        .then((response) => response.json())
        .then(
          (answer) => resolveCall(id, answer.ok, answer.value),
          (error) => resolveCall(id, false, String(error)),
        );
    },
  };
})()
