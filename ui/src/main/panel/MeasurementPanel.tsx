// The right panel: the measurement in progress, then every recorded measurement in the order it
// was recorded. It draws only what the store holds; captures and renames go to the back end, and
// the list comes back with the next "free-measurement-updated". The measurement in progress stays
// at the top while the recorded list scrolls under it, and a new record is scrolled into view.
import { memo, useEffect, useLayoutEffect, useMemo, useRef } from "react";
import { useStore } from "zustand";
import { useShallow } from "zustand/react/shallow";

import { useCommands } from "../back-end";
import { commandErrorText } from "../measure/command-error";
import type { AppStore, StoredMeasurement } from "../store/app-store";
import type { ToastFields } from "../toast/toast-store";
import { OngoingMeasurementCard, RecordedMeasurementCard, type CardActions, type RecordedMeasurement } from "./MeasurementCards";
import type { RowDisplay } from "./rows";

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

interface RecordedCardsProps {
  /** The whole list; the cards are items 1 onward. */
  measurements: StoredMeasurement[];
  display: RowDisplay;
  actions: CardActions;
}

/** Cards are drawn in groups of this many, so that a new record draws its own group again, not every card. */
export const CARDS_PER_GROUP = 64;

interface CardGroupProps {
  measurements: RecordedMeasurement[];
  display: RowDisplay;
  actions: CardActions;
}

interface CardsProps {
  measurements: readonly unknown[];
  display: RowDisplay;
  actions: CardActions;
}

/** Whether cards drawn from `before` would draw the same from `after`: the same display, actions and record objects from item `from` on. */
function drawsTheSame(before: CardsProps, after: CardsProps, from = 0): boolean {
  const [a, b] = [before.measurements, after.measurements];
  return before.display === after.display && before.actions === after.actions && a.length === b.length && a.every((m, i) => i < from || m === b[i]);
}

/** One group of recorded cards, drawn again only when one of its records, the display or the actions change. */
const CardGroup = memo(
  function CardGroup({ measurements, display, actions }: CardGroupProps) {
    return measurements.map((m) => <RecordedMeasurementCard key={m.uuid} measurement={m} display={display} actions={actions} />);
  },
  (before, after) => drawsTheSame(before, after),
);

/**
 * The recorded cards. They draw again only when a recorded measurement, the display or the actions
 * change: the event wiring keeps unchanged records as the same objects, so a new position, which
 * changes only the measurement in progress, leaves them as they are. The column is a block, not a
 * flex box: a card added at its end then repaints only itself, where a flex column repaints all
 * it shows.
 */
const RecordedCards = memo(
  function RecordedCards({ measurements, display, actions }: RecordedCardsProps) {
    const recorded = recordedMeasurements(measurements.slice(1));
    const groups: RecordedMeasurement[][] = [];
    for (let i = 0; i < recorded.length; i += CARDS_PER_GROUP) groups.push(recorded.slice(i, i + CARDS_PER_GROUP));
    const column = useRef<HTMLDivElement>(null);
    const countShown = useRef(recorded.length);
    // A capture records one measurement, which comes last: once drawn, it is scrolled into view
    // (before the frame is painted). A list that brings several at once, as the state the page
    // starts with does, is left where it is.
    useLayoutEffect(() => {
      const before = countShown.current;
      countShown.current = recorded.length;
      if (recorded.length === before + 1) column.current?.lastElementChild?.scrollIntoView({ block: "nearest" });
    }, [recorded.length]);
    return (
      <div ref={column} className="space-y-2">
        {groups.map((group, i) => (
          // Keyed by place: group i always holds the cards from i × CARDS_PER_GROUP on.
          <CardGroup key={i} measurements={group} display={display} actions={actions} />
        ))}
      </div>
    );
  },
  // Item 0 is the measurement in progress, drawn by its own card.
  (before, after) => drawsTheSame(before, after, 1),
);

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
  const ongoing = measurements[0];

  useEffect(() => {
    if (ongoing === undefined) console.error("No ongoing measurement");
  }, [ongoing]);

  const actions: CardActions = useMemo(
    () => ({
      rename: (uuid, name) => commands.renameMeasurement(uuid, name),
      onRenameRefused: (error) =>
        toast({ title: "Error renaming measurement", description: commandErrorText(error), variant: "destructive" }),
    }),
    [commands, toast],
  );
  const capture = (finish: boolean) => {
    commands.addPoint(finish).catch((error: unknown) => {
      // Nothing to show: the card stays as the last event left it.
      console.warn("capture refused:", commandErrorText(error));
    });
  };

  // The card in progress sticks to the top of the scrolling panel, over a strip of the panel's own
  // colour that reaches the panel's top edge and the 16 px below the card, so the recorded cards
  // pass under it out of sight (and out of reach of clicks meant for it). Unscrolled, it stands
  // where it would without sticking. A card taller than the panel less room for a recorded card
  // scrolls inside its strip, so that neither its rows nor the list are ever out of reach.
  return (
    <div data-region="measurement-panel" className="pt-2">
      {ongoing !== undefined && (
        <div
          data-slot="ongoing-strip"
          className="sticky top-0 z-10 -mt-2 max-h-[calc(100cqh-6rem)] overflow-y-auto bg-zinc-200 pt-2 pb-4"
        >
          <OngoingMeasurementCard measurement={ongoing} display={display} actions={actions} capture={capture} />
        </div>
      )}
      <RecordedCards measurements={measurements} display={display} actions={actions} />
    </div>
  );
}
