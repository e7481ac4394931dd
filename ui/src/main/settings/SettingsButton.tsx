// The gear at the bottom right that opens the settings, for those allowed to change them.
import { Settings } from "lucide-react";

import { Button } from "../../components/ui/button";
import { Tooltip, TooltipContent, TooltipTrigger } from "../../components/ui/tooltip";
import { useAppStore, useAppStoreApi } from "../store/app-store-provider";
import { settingsAllowed } from "./settings-access";

export function SettingsButton() {
  const store = useAppStoreApi();
  const allowed = useAppStore(settingsAllowed);
  const label = allowed ? "Open Settings" : "Admin user must be logged in to access system settings";
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        {/* A disabled button gets no pointer events: the wrapper still shows the tooltip. */}
        <span tabIndex={allowed ? -1 : 0} className="inline-flex">
          <Button
            variant="ghost"
            aria-label={label}
            disabled={!allowed}
            onClick={() => store.getState().setSettingsOpen(true)}
            className="size-12 p-1 [&_svg]:size-10"
          >
            <Settings strokeWidth={1.75} aria-hidden="true" />
          </Button>
        </span>
      </TooltipTrigger>
      <TooltipContent>{label}</TooltipContent>
    </Tooltip>
  );
}
