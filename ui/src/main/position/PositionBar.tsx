// The live X/Y read-out under the two panels.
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
        "w-48 rounded-md border-2 border-zinc-800 bg-zinc-400 p-1 text-right font-mono text-3xl",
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
        <ValueBox axis="X" value={x} colorClass={colorClass} />
      </div>
    );
  }
  return (
    <div className="grid grid-cols-[auto_192px_auto] gap-x-5 gap-y-2" data-position-color={color}>
      <AxisLabel>X:</AxisLabel>
      <ValueBox axis="X" value={x} colorClass={colorClass} />
      <div className="row-span-2 flex items-center justify-center gap-2 px-1">
        {state.enableNonlinearCorrection && <NonlinearStatusIcon store={store} />}
        {state.enableSkewCorrection && <SkewStatusIcon store={store} />}
      </div>
      <AxisLabel>Y:</AxisLabel>
      <ValueBox axis="Y" value={y} colorClass={colorClass} />
    </div>
  );
}
