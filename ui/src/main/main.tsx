// The main page: the store and its event wiring first, then the one state refresh, then the page.
import "../styles/app.css";

import { createRoot } from "react-dom/client";

import { invoke } from "../bindings/bridge";
import { commands, events } from "../bindings/generated";
import { suppressContextMenu } from "../shell/context-menu";
import { centerWindow } from "../shell/window";
import { AccessGate } from "./access/AccessGate";
import { LogoutButton } from "./access/LogoutButton";
import { UsersTab } from "./access/UsersTab";
import { CommandsProvider } from "./back-end";
import { MainLayout } from "./layout/MainLayout";
import { MeasureControls } from "./measure/MeasureControls";
import { MeasurementPanel } from "./panel/MeasurementPanel";
import { CalibrationTab } from "./settings/calibration/CalibrationTab";
import { CameraSettingsTab } from "./settings/camera/CameraSettingsTab";
import { SettingsButton } from "./settings/SettingsButton";
import { SettingsDialog } from "./settings/SettingsDialog";
import { createAppStore } from "./store/app-store";
import { AppStoreProvider } from "./store/app-store-provider";
import { storeEventHandlers, storeEventTextReaders, wireStoreEvents } from "./store/event-wiring";
import { toaster } from "./toast/toaster";

/** The main window is centred once the page has laid itself out. */
const CENTER_AFTER_FIRST_RENDER_MS = 300;

suppressContextMenu();

const appStore = createAppStore();
const handlers = storeEventHandlers(appStore, {
  toast: toaster.toast,
  newestToast: () => toaster.list()[0],
  userAuthenticate: commands.userAuthenticate,
  setTimeout: (run, ms) => window.setTimeout(run, ms),
});
// Every registration is posted before the refresh is invoked, and the shell handles one page's
// messages in order, so none of the refresh's events can be missed.
void wireStoreEvents(events, handlers, storeEventTextReaders(appStore, handlers));
commands.requestAllState().catch(() => {
  // Not reported: the store keeps its initial values until the individual events arrive.
});

// "v" and the application version, for the settings dialog; the page waits for it before it renders.
const appVersionText = await invoke<string>("plugin:app|version").then(
  (version) => `v${version}`,
  (error: unknown) => {
    console.error("cannot read the application version:", error);
    return "";
  },
);

// Every component reaches the back end through one provider (./back-end), and the store through
// another (./store/app-store-provider).
createRoot(document.getElementById("root") as HTMLElement).render(
  <CommandsProvider commands={commands}>
    <AppStoreProvider store={appStore}>
      <MainLayout
        toaster={toaster}
        appVersionText={appVersionText}
        measureControls={<MeasureControls toast={toaster.toast} />}
        measurementPanel={<MeasurementPanel toast={toaster.toast} />}
        cornerButtons={
          <>
            <LogoutButton />
            <SettingsButton />
          </>
        }
        accessGate={
          <AccessGate
            settingsDialog={
              <SettingsDialog
                appVersionText={appVersionText}
                usersTab={<UsersTab />}
                cameraTab={<CameraSettingsTab />}
                calibrationTab={<CalibrationTab />}
              />
            }
          />
        }
      />
    </AppStoreProvider>
  </CommandsProvider>,
);
setTimeout(() => {
  centerWindow().catch((error: unknown) => console.warn("could not centre the main window:", error));
}, CENTER_AFTER_FIRST_RENDER_MS);
