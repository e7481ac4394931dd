// A test-only page that shows one settings tab (?tab=camera or ?tab=calibration) alone, fed by the
// same store and event wiring as the main page, with the page's toast area. Built only by the
// browser tests (support/harness-build.ts), never into the program's pages.
import "../../src/styles/app.css";

import { useState } from "react";
import { createRoot } from "react-dom/client";

import { commands, events } from "../../src/bindings/generated";
import { ToastProvider } from "../../src/components/ui/toast";
import { TooltipProvider } from "../../src/components/ui/tooltip";
import { CalibrationTab } from "../../src/main/settings/calibration/CalibrationTab";
import { CameraSettingsTab } from "../../src/main/settings/camera/CameraSettingsTab";
import { createAppStore } from "../../src/main/store/app-store";
import { AppStoreProvider } from "../../src/main/store/app-store-provider";
import { storeEventHandlers, wireStoreEvents } from "../../src/main/store/event-wiring";
import { ToastArea } from "../../src/main/toast/ToastArea";
import { toaster } from "../../src/main/toast/toaster";

const store = createAppStore();
await wireStoreEvents(
  events,
  storeEventHandlers(store, {
    toast: toaster.toast,
    userAuthenticate: commands.userAuthenticate,
    setTimeout: (run, ms) => window.setTimeout(run, ms),
  }),
);

// The tests wait on the store to know that the events they emitted have arrived.
(window as { __harnessStore?: typeof store }).__harnessStore = store;

const tab = new URLSearchParams(window.location.search).get("tab");

/** The tab as the dialog shows it, with a switch that hides it and shows it afresh. */
function Harness() {
  const [shown, setShown] = useState(true);
  return (
    <TooltipProvider>
      <ToastProvider>
        <div className="flex size-full flex-col items-center overflow-y-auto bg-zinc-50 p-4">
          <button type="button" className="self-end text-xs underline" onClick={() => setShown((s) => !s)}>
            {shown ? "Hide tab" : "Show tab"}
          </button>
          <div data-harness="dialog" className="w-full max-w-[90vw] min-w-[768px] rounded-lg border bg-background p-6 shadow-lg">
            {shown && (tab === "camera" ? <CameraSettingsTab /> : <CalibrationTab />)}
          </div>
        </div>
        <ToastArea toaster={toaster} />
      </ToastProvider>
    </TooltipProvider>
  );
}

createRoot(document.getElementById("root") as HTMLElement).render(
  <AppStoreProvider store={store}>
    <Harness />
  </AppStoreProvider>,
);
