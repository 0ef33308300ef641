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
    post(id, body, resolveCall) {
      (opened || Promise.resolve())
        .then(() =>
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
