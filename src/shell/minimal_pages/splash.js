// Minimal splash page: shows the start-up statuses, starts the start-up once, shows its failure.
(() => {
  const { invoke, listen } = window.tabulonPage;
  const statusTexts = {
    empty: "",
    initDatabase: "Initializing Database...",
    initModel: "Initializing Models...",
    launching: "",
  };
  const root = document.getElementById("root");
  const status = document.getElementById("status");
  const errorArea = document.getElementById("error");
  const errorText = document.getElementById("error-text");

  async function fitWindow() {
    try {
      await invoke("plugin:window|set_size", { width: root.scrollWidth, height: root.scrollHeight });
      await invoke("plugin:window|center", {});
    } catch {
      // Sizing is cosmetic.
    }
  }

  function initErrorText(error) {
    if (error && error.type === "db") return "An error occurred in the application database: " + error.message;
    if (error && error.type === "io") return "An error occurred in file io: " + error.message;
    return "There was an error in the application framework, and the app cannot be started.";
  }

  document.addEventListener("contextmenu", (e) => e.preventDefault());
  document.getElementById("close").addEventListener("click", () => invoke("quit", {}));

  listen("splash-screen-status", (delivery) => {
    const value = delivery.payload && delivery.payload.status;
    status.textContent = statusTexts[value] ?? "";
    fitWindow();
  });

  invoke("splashscreen_ready", {}).catch((error) => {
    errorText.textContent = initErrorText(error);
    errorArea.hidden = false;
    fitWindow();
  });
  fitWindow();
})();
