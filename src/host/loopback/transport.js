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
  // The invoke's body, {"cmd": …, "args": {…}}. A long text argument (a request to the back end,
  // say) is escaped and turned into bytes a piece at a time, and the page goes on drawing and
  // answering between the pieces: at once, a request of many megabytes held the page for seconds.
  // A surrogate pair cut between two pieces is escaped as its two halves, which JSON reads as the
  // one character again. Arguments that JSON leaves out (undefined, functions) are left out; what
  // JSON.stringify throws on is thrown.
  const kPiece = 1 << 20;
  const pause = () => new Promise((resolve) => setTimeout(resolve, 0));
  async function bodyOf(cmd, args) {
    const parts = [`{"cmd":${JSON.stringify(cmd)},"args":{`];
    let pieces = false;
    for (const [name, value] of Object.entries(args)) {
      const key = `${parts.length > 1 ? "," : ""}${JSON.stringify(name)}:`;
      if (typeof value !== "string" || value.length <= kPiece) {
        const text = JSON.stringify(value);
        if (text !== undefined) parts.push(key, text);
        continue;
      }
      parts.push(key);
      pieces = true;
      parts.push('"');
      for (let start = 0; start < value.length; ) {
        const end = Math.min(start + kPiece, value.length);
        parts.push(new Blob([JSON.stringify(value.slice(start, end)).slice(1, -1)]));
        start = end;
        await pause();
      }
      parts.push('"');
    }
    parts.push("}}");
    return pieces ? new Blob(parts) : parts.join("");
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
      // Each call goes out after the one before it, however long their bodies took to make.
      const ready = Promise.all([opened, bodyOf(cmd, args), sent]);
      sent = ready.then(
        () => undefined,
        () => undefined,
      );
      ready
        .then(([, body]) =>
          fetch("/__sorvel/invoke", {
            method: "POST",
            headers: {
              "Content-Type": "application/json",
              "X-Sorvel-Page": pageId,
              "X-Sorvel-Call": String(id),
            },
            body,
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
