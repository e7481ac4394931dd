// The page side of the page bridge (docs/page-bridge.md), just enough for the two minimal pages.
(() => {
  const callbacks = new Map();
  let lastId = 0;

  function register(callback) {
    lastId += 1;
    callbacks.set(lastId, callback);
    return lastId;
  }

  function post(message) {
    window.webkit.messageHandlers.tabulon.postMessage(JSON.stringify(message));
  }

  function receive(text) {
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    if (message.kind === "reply") {
      const callback = callbacks.get(message.id);
      if (callback) callback({ ok: message.ok, value: message.value });
    } else if (message.kind === "event") {
      const callback = callbacks.get(message.handler);
      if (callback) callback({ event: message.event, id: message.handler, payload: message.payload });
    } else if (message.kind === "callback") {
      const callback = callbacks.get(message.id);
      if (callback) callback(message.payload);
    }
  }

  function invoke(cmd, payload = {}) {
    return new Promise((resolve, reject) => {
      const id = register((reply) => {
        callbacks.delete(id);
        if (reply.ok) resolve(reply.value);
        else reject(reply.value);
      });
      post({ kind: "invoke", id, cmd, payload });
    });
  }

  function listen(event, handler) {
    const handlerId = register(handler);
    post({ kind: "listen", event, handler: handlerId });
    return () => {
      callbacks.delete(handlerId);
      post({ kind: "unlisten", event, handler: handlerId });
    };
  }

  window.__tabulonBridge = { receive };
  window.tabulonPage = { invoke, listen };
})();
