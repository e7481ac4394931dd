// A test page that shows the "Users" tab on its own, fed by the main page's store and event
// wiring, in a frame the size of the settings dialog.
import "../../src/styles/app.css";

import { createRoot } from "react-dom/client";

import { commands, events } from "../../src/bindings/generated";
import { TooltipProvider } from "../../src/components/ui/tooltip";
import { ToastProvider } from "../../src/components/ui/toast";
import { UsersTab } from "../../src/main/access/UsersTab";
import { createAppStore } from "../../src/main/store/app-store";
import { AppStoreProvider } from "../../src/main/store/app-store-provider";
import { storeEventHandlers, wireStoreEvents } from "../../src/main/store/event-wiring";
import { ToastArea } from "../../src/main/toast/ToastArea";
import { toaster } from "../../src/main/toast/toaster";

const store = createAppStore();
void wireStoreEvents(
  events,
  storeEventHandlers(store, {
    toast: toaster.toast,
    userAuthenticate: commands.userAuthenticate,
    setTimeout: (run, ms) => window.setTimeout(run, ms),
  }),
);

createRoot(document.getElementById("root") as HTMLElement).render(
  <AppStoreProvider store={store}>
    <TooltipProvider>
      <ToastProvider>
        <div className="flex size-full items-center justify-center bg-zinc-50">
          <div data-region="settings-frame" className="min-w-[768px] rounded-lg border border-border bg-background p-6 shadow-lg">
            <UsersTab />
          </div>
        </div>
        <ToastArea toaster={toaster} />
      </ToastProvider>
    </TooltipProvider>
  </AppStoreProvider>,
);
