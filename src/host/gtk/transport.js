// The desktop window's transport: invokes go to the WebKit message handler "sorvel", whose
// reply is a text: "s" + a string result, "j" + a JSON result, or "e" + an error message. The
// host calls page callbacks by evaluating __SORVEL__.__runCallback(id, payload) in the page.
({
  post(id, body, resolveCall) {
    window.webkit.messageHandlers.sorvel.postMessage(body).then(
      (reply) => {
        const kind = reply.charAt(0);
        const rest = reply.slice(1);
        if (kind === "s") resolveCall(id, true, rest);
        else if (kind === "j") resolveCall(id, true, JSON.parse(rest));
        else resolveCall(id, false, rest);
      },
      (error) => resolveCall(id, false, error && error.message ? error.message : String(error)),
    );
  },
})
