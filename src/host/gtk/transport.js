// The desktop window's transport: invokes go to the WebKit message handler "sorvel" as
// {cmd, args, texts}: the text arguments apart, as they stand, and the others as one JSON text (a
// long text, such as a request to the back end, is then not escaped into a second JSON text). Its
// reply is a text: "s" + a string result, "j" + a JSON result, or "e" + an error message. The
// host calls page callbacks by evaluating __SORVEL__.__runCallback(id, payload) in the page.
({
  post(id, cmd, args, resolveCall) {
    // A text holding half a surrogate pair goes with the JSON arguments, whose reader refuses it:
    // taken as it stands, WebKit would hand the host the text cut short at that place.
    const wellFormed = (text) =>
      typeof text.isWellFormed === "function" ? text.isWellFormed() : !/[\uD800-\uDFFF]/u.test(text);
    const texts = {};
    const others = {};
    for (const [name, value] of Object.entries(args)) {
      if (typeof value === "string" && wellFormed(value)) texts[name] = value;
      else others[name] = value;
    }
    let message;
    try {
      message = { cmd, args: JSON.stringify(others), texts };
    } catch (error) {
      resolveCall(id, false, error && error.message ? error.message : String(error));
      return;
    }
    window.webkit.messageHandlers.sorvel.postMessage(message).then(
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
