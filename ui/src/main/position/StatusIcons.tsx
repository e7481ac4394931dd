// Whether the nonlinear correction and the skew compensation are in effect, as icons with tooltips.
import { CircleCheck, OctagonAlert, RotateCcwSquare, type LucideIcon } from "lucide-react";

import { Tooltip, TooltipContent, TooltipTrigger } from "../../components/ui/tooltip";
import { useAppStore } from "../store/app-store-provider";

function StatusIcon({ icon: Icon, className, text }: { icon: LucideIcon; className: string; text: string }) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <span role="img" aria-label={text} className="inline-flex">
          <Icon size={32} strokeWidth={2} className={className} aria-hidden="true" />
        </span>
      </TooltipTrigger>
      <TooltipContent>{text}</TooltipContent>
    </Tooltip>
  );
}

export function NonlinearStatusIcon() {
  const compensated = useAppStore((state) => state.nonLinearCorrectedPosition !== null);
  return compensated ? (
    <StatusIcon icon={CircleCheck} className="text-green-600" text="Scale is being compensated" />
  ) : (
    <StatusIcon icon={OctagonAlert} className="text-red-600" text="Scale is not in a compensated range" />
  );
}

export function SkewStatusIcon() {
  const status = useAppStore((state) => state.skewAdjustmentStatus);
  switch (status) {
    case "full":
      return <StatusIcon icon={RotateCcwSquare} className="text-green-600" text="Skew Compensation in effect" />;
    case "origin":
      return (
        <StatusIcon icon={RotateCcwSquare} className="animate-pulse text-red-500" text="Skew Compensation incomplete" />
      );
    case "none":
      return <StatusIcon icon={RotateCcwSquare} className="text-red-600" text="Skew Compensation is not in effect" />;
  }
}
