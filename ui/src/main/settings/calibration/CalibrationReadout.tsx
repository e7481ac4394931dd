// The live positions beside the grid: the linear-corrected pair ("Raw") and the nonlinear-corrected
// pair ("Comp"), in the operator's units.
import { ArrowRightIcon } from "lucide-react";

import { useAppStoreFields } from "../../store/app-store-provider";
import { formatLength } from "../../store/units";

function ReadoutBox({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex items-center gap-2">
      <span className="text-sm">{label}</span>
      <output aria-label={label} className="min-w-24 rounded-md border border-zinc-300 bg-white px-2 py-1 text-right font-mono tabular-nums">
        {value}
      </output>
    </div>
  );
}

export function CalibrationReadout() {
  const { linear, nonLinear, displayCoefficient, precision } = useAppStoreFields((s) => ({
    linear: s.linearCorrectedPosition,
    nonLinear: s.nonLinearCorrectedPosition,
    displayCoefficient: s.displayCoefficient,
    precision: s.precision,
  }));
  const shown = (value: number | null | undefined, missing: string) =>
    value === null || value === undefined ? missing : formatLength(value, { displayCoefficient, precision });
  return (
    <div className="flex flex-wrap items-center justify-center gap-3">
      <ReadoutBox label="Raw X:" value={shown(linear[0], "No Data")} />
      <ReadoutBox label="Raw Y:" value={shown(linear[1], "No Data")} />
      <ArrowRightIcon aria-hidden="true" className="size-5" />
      <ReadoutBox label="Comp X:" value={shown(nonLinear?.[0], "-----")} />
      <ReadoutBox label="Comp Y:" value={shown(nonLinear?.[1], "-----")} />
    </div>
  );
}
