// The right panel: the measurement in progress, then every recorded measurement in the order it
// was recorded (./RecordedCards). It draws only what the store holds; captures and renames go to
// the back end, and the list comes back with the next "free-measurement-updated". The measurement
// in progress stays at the top while the recorded list scrolls under it. A new position changes
// only the measurement in progress: the recorded cards are not drawn again for it.
import { useCallback, useEffect, useMemo } from "react";

import { useCommands } from "../back-end";
import { commandErrorText } from "../measure/command-error";
import { useAppStore, useAppStoreFields } from "../store/app-store-provider";
import type { ToastFields } from "../toast/toast-store";
import { OngoingMeasurementCard, type CardActions } from "./MeasurementCards";
import { RecordedCards } from "./RecordedCards";

export interface MeasurementPanelProps {
  toast: (fields: ToastFields) => unknown;
}

export function MeasurementPanel({ toast }: MeasurementPanelProps) {
  const commands = useCommands();
  const ongoing = useAppStore((s) => s.ongoingMeasurement);
  const recorded = useAppStore((s) => s.recordedMeasurements);
  const display = useAppStoreFields((s) => ({
    displayCoefficient: s.displayCoefficient,
    precision: s.precision,
    unitsSuffix: s.unitsSuffix,
    enableXOnlyOperation: s.enableXOnlyOperation,
  }));

  // On whether there is one, not on the measurement: an effect that follows the measurement in
  // progress would be scheduled at every position.
  const noOngoing = ongoing === undefined;
  useEffect(() => {
    if (noOngoing) console.error("No ongoing measurement");
  }, [noOngoing]);

  const actions: CardActions = useMemo(
    () => ({
      rename: (uuid, name) => commands.renameMeasurement(uuid, name),
      onRenameRefused: (error) =>
        toast({ title: "Error renaming measurement", description: commandErrorText(error), variant: "destructive" }),
    }),
    [commands, toast],
  );
  const capture = useCallback(
    (finish: boolean) => {
      commands.addPoint(finish).catch((error: unknown) => {
        // Nothing to show: the card stays as the last event left it.
        console.warn("capture refused:", commandErrorText(error));
      });
    },
    [commands],
  );

  // The card in progress sticks to the top of the scrolling panel, over a strip of the panel's own
  // colour that reaches the panel's top edge and the 16 px below the card, so the recorded cards
  // pass under it out of sight (and out of reach of clicks meant for it). Unscrolled, it stands
  // where it would without sticking. A card taller than the panel less room for a recorded card
  // scrolls inside its strip, so that neither its rows nor the list are ever out of reach.
  // The browser's own scroll anchoring is off: the recorded cards keep what is in view in place
  // themselves when a group above it is drawn, in every engine alike, and the two together would
  // move it twice.
  return (
    <div data-region="measurement-panel" className="pt-2 [overflow-anchor:none]">
      {ongoing !== undefined && (
        <div
          data-slot="ongoing-strip"
          className="sticky top-0 z-10 -mt-2 max-h-[calc(100cqh-6rem)] overflow-y-auto bg-zinc-200 pt-2 pb-4"
        >
          <OngoingMeasurementCard measurement={ongoing} display={display} actions={actions} capture={capture} />
        </div>
      )}
      <RecordedCards recorded={recorded} display={display} actions={actions} />
    </div>
  );
}
