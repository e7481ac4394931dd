// The buttons under the camera view: the skew group (while skew correction is on), the
// measurement kinds and "Save to CSV". They keep no state: each starts one command, and what it
// changes comes back through the events into the store.
import { Save } from "lucide-react";
import type { ReactNode } from "react";

import { Button } from "../../components/ui/button";
import { cn } from "../../lib/cn";
import { useCommands } from "../back-end";
import { useAppStore } from "../store/app-store-provider";
import type { ToastFields } from "../toast/toast-store";
import { fireAndForget, TALL_BUTTON_CLASS } from "./fire-and-forget";
import { saveToCsv } from "./save-to-csv";
import { ArcLengthIcon, ICON_SIZE_PX, ICON_STROKE_WIDTH, LineIcon, PointIcon, StraightnessIcon } from "./measure-icons";
import { SkewControls } from "./SkewControls";

export interface MeasureControlsProps {
  toast: (fields: ToastFields) => unknown;
}

function TallButton({ label, icon, onClick, className }: { label: string; icon: ReactNode; onClick: () => void; className?: string }) {
  return (
    <Button className={cn(TALL_BUTTON_CLASS, className)} onClick={onClick}>
      {icon}
      {label}
    </Button>
  );
}

export function MeasureControls({ toast }: MeasureControlsProps) {
  const commands = useCommands();
  const skewShown = useAppStore((s) => s.enableSkewCorrection);
  const xOnly = useAppStore((s) => s.enableXOnlyOperation);
  return (
    <div data-region="measure-controls" className="flex flex-col gap-2">
      {skewShown && <SkewControls toast={toast} />}
      <div role="group" aria-label="Measurements" className="flex flex-row flex-wrap gap-2 rounded-md bg-zinc-300 p-2">
        <TallButton label="Point" icon={<PointIcon />} onClick={fireAndForget(() => commands.startMeasurePoint())} />
        <TallButton label="Line" icon={<LineIcon />} onClick={fireAndForget(() => commands.startMeasureLine())} />
        {!xOnly && (
          <>
            <TallButton
              label="Straightness"
              icon={<StraightnessIcon />}
              onClick={fireAndForget(() => commands.startMeasureLineStraightness())}
            />
            <TallButton label="Arc Length" icon={<ArcLengthIcon />} onClick={fireAndForget(() => commands.startMeasureArcLength())} />
          </>
        )}
      </div>
      <TallButton
        label="Save to CSV"
        className="m-2"
        icon={<Save size={ICON_SIZE_PX} strokeWidth={ICON_STROKE_WIDTH} aria-hidden="true" />}
        onClick={() => void saveToCsv(commands, toast)}
      />
    </div>
  );
}
