// How each unit setting is shown: the factor from millimetres, the decimals and the label.
import type { Units } from "../../bindings/generated";

export interface UnitDisplay {
  displayCoefficient: number;
  precision: number;
  unitsSuffix: string;
}

const PER_INCH = 1 / 25.4;

const DISPLAY: Record<Units, UnitDisplay> = {
  inches1Dp: { displayCoefficient: PER_INCH, precision: 1, unitsSuffix: "in" },
  inches2Dp: { displayCoefficient: PER_INCH, precision: 2, unitsSuffix: "in" },
  inches3Dp: { displayCoefficient: PER_INCH, precision: 3, unitsSuffix: "in" },
  millimeters1Dp: { displayCoefficient: 1, precision: 1, unitsSuffix: "mm" },
  millimeters2Dp: { displayCoefficient: 1, precision: 2, unitsSuffix: "mm" },
};

export function unitDisplay(units: Units): UnitDisplay {
  return DISPLAY[units];
}

/**
 * A length in millimetres as the operator reads it: scaled to the display unit, in fixed-point
 * notation. toFixed rounds the exact double value to the nearest, ties away from zero, and keeps
 * the minus sign of a negative value that rounds to zero.
 */
export function formatLength(millimetres: number, display: Pick<UnitDisplay, "displayCoefficient" | "precision">): string {
  return (millimetres * display.displayCoefficient).toFixed(display.precision);
}
