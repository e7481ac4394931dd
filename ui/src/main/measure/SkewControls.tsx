// The skew group: the reset button and the origin and skew-point clusters. Which buttons work and
// which are blue follows the back end's skew status alone; a click changes nothing here until the
// status event arrives. The reset asks first while recorded measurements are not saved.
import { Trash2 } from "lucide-react";
import { useState } from "react";

import type { SkewState } from "../../bindings/generated";
import { Button } from "../../components/ui/button";
import { cn } from "../../lib/cn";
import { type Commands, useCommands } from "../back-end";
import { useAppStore } from "../store/app-store-provider";
import type { ToastFields } from "../toast/toast-store";
import { commandErrorText } from "./command-error";
import { CornerIcon, ICON_SIZE_PX, ICON_STROKE_WIDTH } from "./measure-icons";
import { fireAndForget, TALL_BUTTON_CLASS } from "./fire-and-forget";
import { saveToCsv } from "./save-to-csv";
import { type UnsavedAnswer, UnsavedQuestion } from "./UnsavedQuestion";

/** What each status allows, and which clusters are drawn blue. */
export interface SkewButtonStates {
  resetEnabled: boolean;
  originEnabled: boolean;
  originAxesEnabled: boolean;
  skewEnabled: boolean;
  skewAxesEnabled: boolean;
  originBlue: boolean;
  skewBlue: boolean;
}

export function skewButtonStates(status: SkewState): SkewButtonStates {
  return {
    resetEnabled: status !== "none",
    originEnabled: status === "none",
    originAxesEnabled: status === "origin",
    skewEnabled: status === "origin",
    skewAxesEnabled: status === "full",
    originBlue: status !== "none",
    skewBlue: status === "full",
  };
}

const BLUE_CLASS = "bg-blue-600 hover:bg-blue-600/90";

interface ClusterProps {
  label: string;
  /** The cluster's accessible name, telling its two "X" and "Y" buttons from the other cluster's. */
  groupName: string;
  mainEnabled: boolean;
  axesEnabled: boolean;
  blue: boolean;
  set: (setX: boolean, setY: boolean) => Promise<unknown>;
}

/** The main button over two rows on the left, "X" and "Y" stacked on the right. */
function Cluster({ label, groupName, mainEnabled, axesEnabled, blue, set }: ClusterProps) {
  const colour = blue ? BLUE_CLASS : undefined;
  return (
    <div role="group" aria-label={groupName} className="grid grid-cols-[80px_40px] grid-rows-[40px_40px] gap-[2px]">
      <Button
        className={cn("row-span-2 h-full w-full flex-col rounded-none rounded-l-md [&_svg]:size-10", colour)}
        disabled={!mainEnabled}
        onClick={fireAndForget(() => set(true, true))}
      >
        <CornerIcon />
        {label}
      </Button>
      <Button
        className={cn("h-full w-full rounded-none rounded-tr-md px-0", colour)}
        disabled={!axesEnabled}
        onClick={fireAndForget(() => set(true, false))}
      >
        X
      </Button>
      <Button
        className={cn("h-full w-full rounded-none rounded-br-md px-0", colour)}
        disabled={!axesEnabled}
        onClick={fireAndForget(() => set(false, true))}
      >
        Y
      </Button>
    </div>
  );
}

/** How many recorded measurements are not saved, or null when the back end cannot say. */
async function unsavedCount(commands: Pick<Commands, "unsavedMeasurementCount">): Promise<number | null> {
  try {
    return await commands.unsavedMeasurementCount();
  } catch (error) {
    console.warn("command refused:", commandErrorText(error));
    return null;
  }
}

export interface SkewControlsProps {
  toast: (fields: ToastFields) => unknown;
}

export function SkewControls({ toast }: SkewControlsProps) {
  const commands = useCommands();
  const status = useAppStore((s) => s.skewAdjustmentStatus);
  const states = skewButtonStates(status);
  const [question, setQuestion] = useState<number | null>(null);
  const reset = fireAndForget(() => commands.resetFreeRoam());

  // Nothing unsaved: reset at once. Unsaved records: ask. Not known: nothing is thrown away.
  const askThenReset = async () => {
    const unsaved = await unsavedCount(commands);
    if (unsaved === 0) reset();
    else if (unsaved !== null) setQuestion(unsaved);
  };
  const answer = async (choice: UnsavedAnswer) => {
    setQuestion(null);
    if (choice === "discard" || (choice === "save" && (await saveToCsv(commands, toast)))) reset();
  };

  return (
    <div role="group" aria-label="Skew" className="flex flex-row flex-wrap gap-2 rounded-md bg-zinc-300 p-2">
      <Button
        className={cn(TALL_BUTTON_CLASS, "gap-0 text-xs")}
        disabled={!states.resetEnabled}
        onClick={() => void askThenReset()}
      >
        <Trash2 size={ICON_SIZE_PX} strokeWidth={ICON_STROKE_WIDTH} aria-hidden="true" />
        <span>Reset and Clear</span>
        <span>Measurements</span>
      </Button>
      <Cluster
        label="Set Origin"
        groupName="Skew origin"
        mainEnabled={states.originEnabled}
        axesEnabled={states.originAxesEnabled}
        blue={states.originBlue}
        set={(x, y) => commands.setSkewOrigin(x, y)}
      />
      <Cluster
        label="Set Skew"
        groupName="Skew point"
        mainEnabled={states.skewEnabled}
        axesEnabled={states.skewAxesEnabled}
        blue={states.skewBlue}
        set={(x, y) => commands.setSkewPoint(x, y)}
      />
      <UnsavedQuestion unsaved={question} answer={(choice) => void answer(choice)} />
    </div>
  );
}
