// Minimal main page: listens to every state event, then asks for the full state once.
(() => {
  const { invoke, listen } = window.tabulonPage;
  const events = [
    "enable-user-management", "enable-x-only-operation", "enable-nonlinear-correction",
    "enable-skew-correction", "connected-device-changed", "x-linear-correction-updated",
    "y-linear-correction-updated", "non-linear-correction-updated", "skew-adjustment-status-updated",
    "position-updated", "units-updated", "users-list-updated", "current-user-updated",
    "free-measurement-updated", "camera-index-updated", "camera-overlay-state-updated",
    "hardware-error", "hardware-autoconfigure-message",
  ];
  const list = document.getElementById("events");
  const items = new Map();

  document.addEventListener("contextmenu", (e) => e.preventDefault());
  for (const name of events) {
    listen(name, (delivery) => {
      let item = items.get(name);
      if (!item) {
        item = document.createElement("li");
        items.set(name, item);
        list.appendChild(item);
      }
      item.textContent = name + ": " + JSON.stringify(delivery.payload);
    });
  }
  invoke("request_all_state", {}).catch(() => {});
})();
