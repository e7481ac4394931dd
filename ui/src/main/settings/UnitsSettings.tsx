// The "Units:" and "Precision:" groups: one Units value chosen in two steps.
import type { Units } from "../../bindings/generated";
import { type Commands, useCommands } from "../back-end";
import { useAppStore } from "../store/app-store-provider";
import { toast } from "../toast/toaster";
import { RadioGroupBox } from "./RadioGroupBox";
import { precisionChoiceOf, unitsOf, unitWordOf, type PrecisionChoice, type UnitWord } from "./units-choice";

async function requestUnits(commands: Commands, units: Units): Promise<void> {
  try {
    await commands.setUnits(units);
  } catch (error) {
    toast({ title: "Failed to set system units", description: String(error), variant: "destructive" });
  }
}

export function UnitsSettings() {
  const commands = useCommands();
  const units = useAppStore((s) => s.units);
  const precision = useAppStore((s) => s.precision);
  const unit = unitWordOf(units);
  const precisionChoice = precisionChoiceOf(precision);

  return (
    <>
      <RadioGroupBox<UnitWord>
        title="Units:"
        name="units"
        options={[
          { id: "inches", value: "inches", label: "Inches" },
          { id: "millimeters", value: "millimeters", label: "Millimeters" },
        ]}
        selected={unit}
        onChoose={(chosen) => void requestUnits(commands, unitsOf(chosen, precisionChoice))}
      />
      <RadioGroupBox<PrecisionChoice>
        title="Precision:"
        name="precision"
        options={[
          { id: "1Dp", value: "1Dp", label: "1 DP" },
          { id: "2Dp", value: "2Dp", label: "2 DP" },
          { id: "3Dp", value: "3Dp", label: "3 DP", disabled: unit !== "inches" },
        ]}
        selected={precisionChoice}
        onChoose={(chosen) => void requestUnits(commands, unitsOf(unit, chosen))}
      />
    </>
  );
}
