// The live X/Y read-out under the two panels.
import type { ReactNode } from "react";
import { useStore } from "zustand";
import { useShallow } from "zustand/react/shallow";

import { cn } from "../../lib/cn";
import type { AppStore } from "../store/app-store";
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

function AxisLabel({ children }: { children: string }) {
  return <span className="self-center text-right text-2xl">{children}</span>;
}

/**
 * The values in a box of their own size (`contain: strict`), one 48 px box or two with 8 px
 * between: a new position then lays out and repaints the values alone. The web view repaints a
 * box whose content may change its size whole, with the bar around it, at every position.
 */
function ValuesBox({ children, rows }: { children: ReactNode; rows: 1 | 2 }) {
  return <div className={cn("flex w-48 flex-col gap-y-2 contain-strict", rows === 1 ? "h-12" : "h-[104px]")}>{children}</div>;
}

export function PositionBar({ store }: { store: AppStore }) {
  const state = useStore(
    store,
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
        <AxisLabel>X:</AxisLabel>
        <ValuesBox rows={1}>
          <ValueBox axis="X" value={x} colorClass={colorClass} />
        </ValuesBox>
      </div>
    );
  }
  return (
    <div className="grid grid-cols-[auto_192px_auto] gap-x-5" data-position-color={color}>
      <div className="grid grid-rows-[48px_48px] gap-y-2">
        <AxisLabel>X:</AxisLabel>
        <AxisLabel>Y:</AxisLabel>
      </div>
      <ValuesBox rows={2}>
        <ValueBox axis="X" value={x} colorClass={colorClass} />
        <ValueBox axis="Y" value={y} colorClass={colorClass} />
      </ValuesBox>
      <div className="flex items-center justify-center gap-2 px-1">
        {state.enableNonlinearCorrection && <NonlinearStatusIcon store={store} />}
        {state.enableSkewCorrection && <SkewStatusIcon store={store} />}
      </div>
    </div>
  );
}
