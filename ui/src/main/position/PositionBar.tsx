// The live X/Y read-out under the two panels.
import type { ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";

import { cn } from "../../lib/cn";
import { useAppStore } from "../store/app-store-provider";
import { formatLength } from "../store/units";
import { POSITION_TEXT_CLASS, shownPosition } from "./position-display";
import { NonlinearStatusIcon, SkewStatusIcon } from "./StatusIcons";

function ValueBox({ value, axis, colorClass }: { value: string; axis: string; colorClass: string }) {
  return (
    <output
      aria-label={`${axis} position`}
      className={cn(
        "h-12 w-48 rounded-md border-2 border-zinc-800 bg-zinc-400 p-1 text-right font-mono text-3xl",
        colorClass,
      )}
    >
      {value}
    </output>
  );
}

/**
 * The values in a box of their own size (`contain: size layout`), one 48 px box or two with 8 px
 * between: a new position then lays out and repaints the values alone. Without it the web view
 * repaints the whole bar around them at every position, since they might change its size. Each
 * value keeps its label in front of it, in the reading order "X: value Y: value", drawn to its left
 * over the column that the labels' hidden twins (their text drawn by the style alone) hold open
 * outside the box.
 */
function ValuesBox({ children, rows }: { children: ReactNode; rows: 1 | 2 }) {
  return (
    <div className={cn("flex w-48 flex-col gap-y-2 [contain:size_layout]", rows === 1 ? "h-12" : "h-[104px]")}>
      {children}
    </div>
  );
}

function LabelledValue({ axis, children }: { axis: string; children: ReactNode }) {
  return (
    <div className="relative flex h-12">
      <span className="absolute top-0 right-full mr-5 flex h-12 items-center text-2xl">{axis}:</span>
      {children}
    </div>
  );
}

/** The labels' twins' text, drawn by the style alone: the page's text and its queries find only the labels. */
const TWIN_TEXT: Record<string, string> = { X: "before:content-['X:']", Y: "before:content-['Y:']" };

/** Holds the labels' column open beside the values box; hidden, so that it is neither seen nor read. */
function LabelColumn({ axes }: { axes: ("X" | "Y")[] }) {
  return (
    <div className="invisible grid auto-rows-[48px] gap-y-2" aria-hidden="true">
      {axes.map((axis) => (
        <span key={axis} className={cn("self-center text-right text-2xl", TWIN_TEXT[axis])} />
      ))}
    </div>
  );
}

export function PositionBar() {
  const state = useAppStore(
    useShallow((s) => ({
      linearCorrectedPosition: s.linearCorrectedPosition,
      nonLinearCorrectedPosition: s.nonLinearCorrectedPosition,
      skewCorrectedPosition: s.skewCorrectedPosition,
      skewAdjustmentStatus: s.skewAdjustmentStatus,
      enableSkewCorrection: s.enableSkewCorrection,
      enableNonlinearCorrection: s.enableNonlinearCorrection,
      enableXOnlyOperation: s.enableXOnlyOperation,
      displayCoefficient: s.displayCoefficient,
      precision: s.precision,
    })),
  );
  const { pair, color } = shownPosition(state);
  const colorClass = POSITION_TEXT_CLASS[color];
  const [x, y] = pair.map((value) => (value === null ? "No Data" : formatLength(value, state)));

  if (state.enableXOnlyOperation) {
    return (
      <div className="flex flex-row gap-5" data-position-color={color}>
        <LabelColumn axes={["X"]} />
        <ValuesBox rows={1}>
          <LabelledValue axis="X">
            <ValueBox axis="X" value={x} colorClass={colorClass} />
          </LabelledValue>
        </ValuesBox>
      </div>
    );
  }
  return (
    <div className="grid grid-cols-[auto_192px_auto] gap-x-5" data-position-color={color}>
      <LabelColumn axes={["X", "Y"]} />
      <ValuesBox rows={2}>
        <LabelledValue axis="X">
          <ValueBox axis="X" value={x} colorClass={colorClass} />
        </LabelledValue>
        <LabelledValue axis="Y">
          <ValueBox axis="Y" value={y} colorClass={colorClass} />
        </LabelledValue>
      </ValuesBox>
      <div className="flex items-center justify-center gap-2 px-1">
        {state.enableNonlinearCorrection && <NonlinearStatusIcon />}
        {state.enableSkewCorrection && <SkewStatusIcon />}
      </div>
    </div>
  );
}
