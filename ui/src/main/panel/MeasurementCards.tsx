// The two cards of the panel: the measurement in progress, with its capture buttons, and a
// recorded measurement. Both rename their measurement from the name field in their header.
import { memo, type ReactNode } from "react";

import { Button } from "../../components/ui/button";
import type { RecordedMeasurement, StoredMeasurement } from "../store/app-store";
import { NameField } from "./NameField";
import { ArcRows, LineRows, OngoingStraightnessRows, PointRows, RecordedStraightnessRows, type RowDisplay } from "./rows";

export interface CardActions {
  rename: (uuid: string, name: string) => Promise<unknown>;
  onRenameRefused: (error: unknown) => void;
}

export const NO_MEASUREMENT_TITLE = "No Measurement in progress...";

/** Header buttons: square, side borders, the last one rounded at the card's top right corner. */
const HEADER_BUTTON_CLASS = "rounded-none border-x border-zinc-300 last:rounded-tr-lg";

/**
 * A card clips what is wider than itself with `overflow: clip`, not `hidden`: a hidden overflow
 * makes each card a scrolling box of its own, and the page then lays out and places a thousand of
 * them again whenever one card is added. The header and the body clip, each to its own square
 * box, not the card to its rounded one: every repaint inside a rounded clip costs the web view
 * a mask, and the card in progress is repainted at every position. Nothing inside reaches the
 * rounded corners (the header's end pieces round their own, the body keeps its padding), so the
 * card looks the same.
 */
function Card({ kind, uuid, header, children }: { kind: "ongoing" | "recorded"; uuid?: string; header: ReactNode; children?: ReactNode }) {
  return (
    <article data-card={kind} data-uuid={uuid} className="rounded-lg border border-zinc-300 bg-white shadow-sm">
      <div className="flex flex-row overflow-clip">{header}</div>
      {children && <div className="flex flex-col gap-1 overflow-clip px-4 py-2">{children}</div>}
    </article>
  );
}

function OngoingRows({ measurement, display }: { measurement: Exclude<StoredMeasurement, { type: "none" }>; display: RowDisplay }) {
  switch (measurement.type) {
    case "point":
      return <PointRows point={measurement.point} display={display} />;
    case "line":
      return <LineRows line={measurement.line} display={display} />;
    case "lineStraightness":
      return <OngoingStraightnessRows straightness={measurement.lineStraightness} display={display} />;
    case "arcLength":
      return <ArcRows arc={measurement.arcLength} display={display} />;
  }
}

/**
 * The name field and capture buttons of the card in progress: drawn again only when the
 * measurement's name or kind changes, not at every position that moves its rows.
 */
const OngoingHeader = memo(function OngoingHeader({
  uuid,
  name,
  straightness,
  actions,
  capture,
}: {
  uuid: string;
  name: string;
  straightness: boolean;
  actions: CardActions;
  capture: (finish: boolean) => void;
}) {
  return (
    <>
      <NameField
        uuid={uuid}
        name={name}
        rename={actions.rename}
        onRenameRefused={actions.onRenameRefused}
        className="rounded-none rounded-tl-lg"
      />
      <Button className={HEADER_BUTTON_CLASS} onClick={() => capture(false)}>
        Capture
      </Button>
      {straightness && (
        <Button className={HEADER_BUTTON_CLASS} onClick={() => capture(true)}>
          Capture Last
        </Button>
      )}
    </>
  );
});

export function OngoingMeasurementCard({
  measurement,
  display,
  actions,
  capture,
}: {
  measurement: StoredMeasurement;
  display: RowDisplay;
  actions: CardActions;
  /** Takes the current position; `finish` ends a straightness. */
  capture: (finish: boolean) => void;
}) {
  if (measurement.type === "none") {
    return (
      <Card kind="ongoing" header={<h2 className="px-4 py-2 text-sm font-semibold">{NO_MEASUREMENT_TITLE}</h2>} />
    );
  }
  const header = (
    <OngoingHeader
      key={measurement.uuid}
      uuid={measurement.uuid}
      name={measurement.name}
      straightness={measurement.type === "lineStraightness"}
      actions={actions}
      capture={capture}
    />
  );
  return (
    <Card kind="ongoing" uuid={measurement.uuid} header={header}>
      <OngoingRows measurement={measurement} display={display} />
    </Card>
  );
}

function RecordedRows({ measurement, display }: { measurement: RecordedMeasurement; display: RowDisplay }) {
  switch (measurement.type) {
    case "point":
      return <PointRows point={measurement.point} display={display} />;
    case "line":
      return <LineRows line={measurement.line} display={display} />;
    case "lineStraightness":
      return <RecordedStraightnessRows straightness={measurement.lineStraightness} display={display} />;
    case "arcLength":
      return <ArcRows arc={measurement.arcLength} display={display} />;
  }
}

/** Draws again only when its measurement, the display or the actions change. */
export const RecordedMeasurementCard = memo(function RecordedMeasurementCard({
  measurement,
  display,
  actions,
}: {
  measurement: RecordedMeasurement;
  display: RowDisplay;
  actions: CardActions;
}) {
  const header = (
    <NameField
      uuid={measurement.uuid}
      name={measurement.name}
      rename={actions.rename}
      onRenameRefused={actions.onRenameRefused}
      className="rounded-none rounded-t-lg"
    />
  );
  return (
    <Card kind="recorded" uuid={measurement.uuid} header={header}>
      <RecordedRows measurement={measurement} display={display} />
    </Card>
  );
});
