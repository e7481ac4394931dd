// The units and precision radios as the store's one Units value.
import type { Units } from "../../bindings/generated";

export type UnitWord = "inches" | "millimeters";
export type PrecisionChoice = "1Dp" | "2Dp" | "3Dp";

export function unitWordOf(units: Units): UnitWord {
  return units.startsWith("inches") ? "inches" : "millimeters";
}

export function precisionChoiceOf(precision: number): PrecisionChoice {
  return `${precision}Dp` as PrecisionChoice;
}

/** Millimetres have no third decimal: they fall back to two. */
export function unitsOf(unit: UnitWord, precision: PrecisionChoice): Units {
  if (unit === "millimeters" && precision === "3Dp") return "millimeters2Dp";
  return `${unit}${precision}` as Units;
}
