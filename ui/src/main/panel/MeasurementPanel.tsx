// The right panel: the measurement in progress, then every recorded measurement in the order it
// was recorded. It draws only what the store holds; captures and renames go to the back end, and
// the list comes back with the next "free-measurement-updated".
import { useEffect } from "react";
import { useStore } from "zustand";
import { useShallow } from "zustand/react/shallow";

import { useCommands } from "../back-end";
import { commandErrorText } from "../measure/command-error";
import type { AppStore, StoredMeasurement } from "../store/app-store";
import type { ToastFields } from "../toast/toast-store";
import { OngoingMeasurementCard, RecordedMeasurementCard, type CardActions, type RecordedMeasurement } from "./MeasurementCards";

export interface MeasurementPanelProps {
  store: AppStore;
  toast: (fields: ToastFields) => unknown;
}

/**
 * The recorded part of the list, as the back end keeps it: oldest first, each new record at the
 * end. Placeholders of no measurement are not cards.
 */
export function recordedMeasurements(recorded: StoredMeasurement[]): RecordedMeasurement[] {
  return recorded.filter((m): m is RecordedMeasurement => m.type !== "none");
}

export function MeasurementPanel({ store, toast }: MeasurementPanelProps) {
  const commands = useCommands();
  const measurements = useStore(store, (s) => s.freeMeasurementMeasurements);
  const display = useStore(
    store,
    useShallow((s) => ({
      displayCoefficient: s.displayCoefficient,
      precision: s.precision,
      unitsSuffix: s.unitsSuffix,
      enableXOnlyOperation: s.enableXOnlyOperation,
    })),
  );
  const [ongoing, ...rest] = measurements;

  useEffect(() => {
    if (ongoing === undefined) console.error("No ongoing measurement");
  }, [ongoing]);

  const actions: CardActions = {
    rename: (uuid, name) => commands.renameMeasurement(uuid, name),
    onRenameRefused: (error) =>
      toast({ title: "Error renaming measurement", description: commandErrorText(error), variant: "destructive" }),
  };
  const capture = (finish: boolean) => {
    commands.addPoint(finish).catch((error: unknown) => {
      // Nothing to show: the card stays as the last event left it.
      console.warn("capture refused:", commandErrorText(error));
    });
  };

  return (
    <div data-region="measurement-panel" className="flex flex-col gap-4">
      {ongoing !== undefined && <OngoingMeasurementCard measurement={ongoing} display={display} actions={actions} capture={capture} />}
      <div className="flex flex-col gap-2">
        {recordedMeasurements(rest).map((m) => (
          <RecordedMeasurementCard key={m.uuid} measurement={m} display={display} actions={actions} />
        ))}
      </div>
    </div>
  );
}
