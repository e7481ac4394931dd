// How the panel writes a measured value: lengths scaled into the display unit with the unit's
// decimals, angles in degrees with at most two decimals. A value the back end could not compute
// arrives as null (or, from a faulty sender, as a non-finite number) and is written "N/A".
import type { UnitDisplay } from "../store/units";

export const NOT_AVAILABLE = "N/A";

/** Angles never show more decimals than this, whatever the length precision. */
const MAX_ANGLE_DECIMALS = 2;

/** Beyond this magnitude toFixed switches to exponent notation. */
const TO_FIXED_LIMIT = 1e21;

/**
 * Fixed-point text of a finite number: the exact double value rounded to the nearest with
 * `decimals` decimals, an exact tie away from zero, a negative value that rounds to zero keeping
 * its minus sign, and never an exponent or a thousands separator.
 */
export function toFixedPoint(value: number, decimals: number): string {
  if (Math.abs(value) < TO_FIXED_LIMIT) return value.toFixed(decimals);
  // Doubles this large are whole numbers, so their exact digits are the integer's.
  const digits = BigInt(value).toString();
  return decimals > 0 ? `${digits}.${"0".repeat(decimals)}` : digits;
}

function isShowable(value: number | null | undefined): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

/** A length or coordinate in millimetres, as the operator reads it (without its suffix). */
export function formatLength(
  millimetres: number | null | undefined,
  display: Pick<UnitDisplay, "displayCoefficient" | "precision">,
): string {
  if (!isShowable(millimetres)) return NOT_AVAILABLE;
  const scaled = millimetres * display.displayCoefficient;
  return Number.isFinite(scaled) ? toFixedPoint(scaled, display.precision) : NOT_AVAILABLE;
}

/** An angle in degrees, unscaled (without its suffix). */
export function formatAngle(degrees: number | null | undefined, display: Pick<UnitDisplay, "precision">): string {
  if (!isShowable(degrees)) return NOT_AVAILABLE;
  return toFixedPoint(degrees, Math.min(display.precision, MAX_ANGLE_DECIMALS));
}
