// The settings dialog: a tab row with the version at its right, the active tab's content (only that
// one exists, so leaving a tab ends what it was doing) and a Close button. The other tabs are
// plugged in by their owners; a tab is offered only while its content is given and its feature is on.
import { CircleX } from "lucide-react";
import { useState, type ReactNode } from "react";

import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "../../components/ui/dialog";
import { cn } from "../../lib/cn";
import { useAppStore, useAppStoreApi } from "../store/app-store-provider";
import { settingsAllowed } from "./settings-access";
import { SystemTab } from "./SystemTab";

export type SettingsTab = "system" | "camera" | "users" | "nonlinear-planar-calibration";

export interface SettingsDialogProps {
  /** "v" and the application version, shown at the right end of the tab row. */
  appVersionText: string;
  cameraTab?: ReactNode;
  /** Offered only while user management is on. */
  usersTab?: ReactNode;
  /** Offered only while nonlinear correction is on. */
  calibrationTab?: ReactNode;
}

interface TabEntry {
  value: SettingsTab;
  label: string;
  content: ReactNode;
}

export function SettingsDialog({ appVersionText, cameraTab, usersTab, calibrationTab }: SettingsDialogProps) {
  const store = useAppStoreApi();
  const open = useAppStore((s) => s.settingsOpen);
  const allowed = useAppStore(settingsAllowed);
  const userManagement = useAppStore((s) => s.enableUserManagement);
  const nonlinear = useAppStore((s) => s.enableNonlinearCorrection);
  // Kept while the dialog is closed, so it reopens on the tab it was closed on.
  const [chosenTab, setChosenTab] = useState<SettingsTab>("system");

  const tabs: TabEntry[] = [{ value: "system", label: "System", content: <SystemTab /> }];
  if (cameraTab !== undefined) tabs.push({ value: "camera", label: "Camera", content: cameraTab });
  if (usersTab !== undefined && userManagement) tabs.push({ value: "users", label: "Users", content: usersTab });
  if (calibrationTab !== undefined && nonlinear) {
    tabs.push({ value: "nonlinear-planar-calibration", label: "2D Calibration", content: calibrationTab });
  }
  // A tab that is no longer offered gives way to System.
  const active = tabs.find((tab) => tab.value === chosenTab) ?? tabs[0];
  if (active.value !== chosenTab) setChosenTab(active.value);

  return (
    <Dialog open={open && allowed} onOpenChange={(isOpen) => store.getState().setSettingsOpen(isOpen)}>
      <DialogContent
        showCloseButton={false}
        className={cn(
          "flex w-fit max-w-[90vw] min-w-[768px] flex-col gap-4 overflow-y-auto sm:max-w-[90vw]",
          "max-h-[90vh] min-h-[50vh]",
        )}
      >
        <DialogTitle className="sr-only">Settings</DialogTitle>
        <DialogDescription className="sr-only">Settings</DialogDescription>
        <div className="relative flex items-center justify-center">
          <div role="tablist" aria-label="Settings" className="inline-flex rounded-lg bg-zinc-100 p-1">
            {tabs.map((tab) => (
              <button
                key={tab.value}
                type="button"
                role="tab"
                id={`settings-tab-${tab.value}`}
                aria-selected={tab.value === active.value}
                aria-controls="settings-tab-panel"
                onClick={() => setChosenTab(tab.value)}
                className={cn(
                  "rounded-md px-3 py-1 text-sm font-medium text-zinc-500 outline-none focus-visible:ring-1 focus-visible:ring-ring",
                  tab.value === active.value && "bg-background text-foreground shadow-xs",
                )}
              >
                {tab.label}
              </button>
            ))}
          </div>
          <span className="absolute right-0 text-sm text-zinc-500">{appVersionText}</span>
        </div>
        {/* Keyed by the tab, so a tab chosen again starts afresh. */}
        <div key={active.value} role="tabpanel" id="settings-tab-panel" aria-labelledby={`settings-tab-${active.value}`}>
          {active.content}
        </div>
        <div className="flex-1" />
        <div className="flex justify-end">
          <Button variant="outline" onClick={() => store.getState().setSettingsOpen(false)}>
            Close
            <CircleX aria-hidden="true" />
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
