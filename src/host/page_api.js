// The page API: defines window.__SORVEL__ once per page. The host completes this function
// expression with the transport object and the OS information: `(<this>)(transport, os);`.
// transport.post(callId, command, args, resolveCall) sends one invoke (args an object);
// transport.start(runCallback), when present, starts the channel on which the host calls page
// callbacks.
(function (transport, os) {
  "use strict";
  if (window.__SORVEL__) return;
  const callbacks = new Map();
  const pending = new Map();
  let nextCallback = 1;
  let nextCall = 1;

  function transformCallback(fn, once) {
    if (typeof fn !== "function") throw new TypeError("transformCallback needs a function");
    const id = nextCallback++;
    callbacks.set(id, { fn, once: Boolean(once) });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, payload) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    try {
      entry.fn(payload);
    } catch (error) {
      console.error(error);
    }
  }

  function resolveCall(callId, ok, value) {
    const call = pending.get(callId);
    if (!call) return;
    pending.delete(callId);
    if (ok) call.resolve(value);
    else call.reject(new Error(typeof value === "string" ? value : JSON.stringify(value)));
  }

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      if (typeof cmd !== "string") {
        reject(new TypeError("invoke needs a command name"));
        return;
      }
      if (args !== undefined && (args === null || typeof args !== "object" || Array.isArray(args))) {
        reject(new TypeError("invoke needs its arguments as an object"));
        return;
      }
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      transport.post(id, cmd, args === undefined ? {} : args, resolveCall);
    });
  }

  // The object stays open: tests may wrap its methods. The global itself cannot be replaced.
  const api = {
    invoke,
    transformCallback,
    unregisterCallback,
    os: Object.freeze(os),
    __resolve: resolveCall,
    __runCallback: runCallback,
  };
  Object.defineProperty(window, "__SORVEL__", { value: api, writable: false, configurable: false });
  if (transport.start) transport.start(runCallback);
})
