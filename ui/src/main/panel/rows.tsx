// The rows of the measurement cards: a label, then the values, each with its suffix. Both the
// in-progress and the recorded card build their bodies from these.
import type { ReactNode } from "react";

import type { ArcLength, Line, LineStraightness, Point } from "../../bindings/generated";
import { cn } from "../../lib/cn";
import type { UnitDisplay } from "../store/units";
import { formatAngle, formatLength } from "./value-format";

export interface RowDisplay extends UnitDisplay {
  enableXOnlyOperation: boolean;
}

/** Labels of one measurement kind share a minimum width, so their values line up. */
type RowKind = "point" | "line" | "straightness" | "arc";

const LABEL_MIN_WIDTH: Record<RowKind, string> = {
  point: "",
  line: "min-w-16",
  straightness: "min-w-32",
  arc: "min-w-24",
};

const DEGREE_SIGN = "°";

function Row({ kind, label, children }: { kind: RowKind; label: string; children: ReactNode }) {
  return (
    <div data-slot="measurement-row" className="flex flex-row items-baseline gap-1 border-t border-zinc-200 last:border-b">
      <span className={cn("shrink-0", LABEL_MIN_WIDTH[kind])}>{label}</span>
      {children}
    </div>
  );
}

function Value({ text }: { text: string }) {
  return <span className="inline-block min-w-[7ch] text-right tabular-nums">{text}</span>;
}

function Suffix({ text }: { text: string }) {
  return <span className="text-sm">{text}</span>;
}

function LengthValue({ value, display }: { value: number | null | undefined; display: RowDisplay }) {
  return (
    <>
      <Value text={formatLength(value, display)} />
      <Suffix text={display.unitsSuffix} />
    </>
  );
}

function AngleValue({ value, display }: { value: number | null | undefined; display: RowDisplay }) {
  return (
    <>
      <Value text={formatAngle(value, display)} />
      <Suffix text={DEGREE_SIGN} />
    </>
  );
}

/** One point inside a row: "( x , y )" and the suffix, or only x in x-only operation. */
export function InlinePoint({ point, display, xOnly = false }: { point: Point | null | undefined; display: RowDisplay; xOnly?: boolean }) {
  if (xOnly) return <LengthValue value={point?.x} display={display} />;
  return (
    <>
      <span>(</span>
      <Value text={formatLength(point?.x, display)} />
      <span>{" , "}</span>
      <Value text={formatLength(point?.y, display)} />
      <span>)</span>
      <Suffix text={display.unitsSuffix} />
    </>
  );
}

export function PointRows({ point, display }: { point: Point | null; display: RowDisplay }) {
  return (
    <>
      <Row kind="point" label="X:">
        <LengthValue value={point?.x} display={display} />
      </Row>
      {!display.enableXOnlyOperation && (
        <Row kind="point" label="Y:">
          <LengthValue value={point?.y} display={display} />
        </Row>
      )}
    </>
  );
}

export function LineRows({ line, display }: { line: Line; display: RowDisplay }) {
  const xOnly = display.enableXOnlyOperation;
  return (
    <>
      <Row kind="line" label="Point 1:">
        <InlinePoint point={line.p1} display={display} xOnly={xOnly} />
      </Row>
      <Row kind="line" label="Point 2:">
        <InlinePoint point={line.p2} display={display} xOnly={xOnly} />
      </Row>
      <Row kind="line" label="Length:">
        <LengthValue value={line.length} display={display} />
      </Row>
      {!xOnly && (
        <Row kind="line" label="Slope:">
          <AngleValue value={line.slope} display={display} />
        </Row>
      )}
    </>
  );
}

type StraightnessValues = Omit<LineStraightness, "points">;

function StraightnessResultRows({ values, display }: { values: StraightnessValues; display: RowDisplay }) {
  return (
    <>
      <Row kind="straightness" label="Length:">
        <LengthValue value={values.length} display={display} />
      </Row>
      <Row kind="straightness" label="Slope:">
        <AngleValue value={values.slope} display={display} />
      </Row>
      <Row kind="straightness" label="Max Deviation:">
        <LengthValue value={values.maxDeviation} display={display} />
      </Row>
    </>
  );
}

/** In progress: every point taken so far (unset ones as N/A), then the results. */
export function OngoingStraightnessRows({
  straightness,
  display,
}: {
  straightness: StraightnessValues & { points: (Point | null)[] };
  display: RowDisplay;
}) {
  return (
    <>
      {straightness.points.map((point, i) => (
        <Row key={i} kind="straightness" label={`Point ${i + 1}:`}>
          <InlinePoint point={point} display={display} />
        </Row>
      ))}
      <StraightnessResultRows values={straightness} display={display} />
    </>
  );
}

/** Recorded: only the first and the last point, labelled by their numbers, then the results. */
export function RecordedStraightnessRows({ straightness, display }: { straightness: LineStraightness; display: RowDisplay }) {
  const { points } = straightness;
  return (
    <>
      <Row kind="straightness" label="Point 1:">
        <InlinePoint point={points[0]} display={display} />
      </Row>
      <Row kind="straightness" label={`Point ${points.length}:`}>
        <InlinePoint point={points.at(-1)} display={display} />
      </Row>
      <StraightnessResultRows values={straightness} display={display} />
    </>
  );
}

export function ArcRows({ arc, display }: { arc: ArcLength; display: RowDisplay }) {
  const points: [string, Point | null][] = [
    ["Point 1:", arc.p1],
    ["Point 2:", arc.p2],
    ["Point 3:", arc.p3],
    ["Center:", arc.center],
  ];
  return (
    <>
      {points.map(([label, point]) => (
        <Row key={label} kind="arc" label={label}>
          <InlinePoint point={point} display={display} />
        </Row>
      ))}
      <Row kind="arc" label="Radius:">
        <LengthValue value={arc.radius} display={display} />
      </Row>
      <Row kind="arc" label="Theta (θ):">
        <AngleValue value={arc.theta} display={display} />
      </Row>
      <Row kind="arc" label="Arc Length:">
        <LengthValue value={arc.arcLength} display={display} />
      </Row>
    </>
  );
}
