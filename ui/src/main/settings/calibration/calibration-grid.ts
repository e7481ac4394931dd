// The calibration grid as the page sees it: its size, which points are recorded, which may be
// clicked, and the 2 % tolerance a point must pass before it is recorded. All lengths in millimetres.
import type { NonLinearConfiguration } from "../../../bindings/generated";

const MM_PER_INCH = 25.4;

/** Defaults: 5 in, 120 in and 80 in, in millimetres. */
export const DEFAULT_INCREMENT_MM = 5 * MM_PER_INCH;
export const DEFAULT_X_RANGE_MM = 120 * MM_PER_INCH;
export const DEFAULT_Y_RANGE_MM = 80 * MM_PER_INCH;

/** A point is accepted only when the table stands strictly within this share of the increment. */
export const TOLERANCE_SHARE = 0.02;

/** The most points the tab draws: one button each, so a much larger grid would stall the page. */
export const MAX_DRAWN_POINTS = 10_000;

export interface GridCells {
  /** Cells across (X) and up (Y); the points are one more in each direction. */
  nx: number;
  ny: number;
}

/** The cell counts of a grid set up with these values, or null when they give no grid at all. */
export function gridCells(referenceDistance: number, xRange: number, yRange: number): GridCells | null {
  if (!(Number.isFinite(referenceDistance) && referenceDistance > 0)) return null;
  if (!(Number.isFinite(xRange) && xRange >= 0 && Number.isFinite(yRange) && yRange >= 0)) return null;
  return { nx: Math.ceil(xRange / referenceDistance), ny: Math.ceil(yRange / referenceDistance) };
}

export function pointCount({ nx, ny }: GridCells): number {
  return (nx + 1) * (ny + 1);
}

/**
 * Why these values cannot be set up from the tab, or null when they can. The back end refuses the
 * same wrong values; refusing them here says why.
 */
export function setupProblem(referenceDistance: number, xRange: number, yRange: number): string | null {
  if (!(Number.isFinite(referenceDistance) && referenceDistance > 0)) {
    return "The calibration increment must be greater than zero.";
  }
  if (!(Number.isFinite(xRange) && xRange >= 0 && Number.isFinite(yRange) && yRange >= 0)) {
    return "The ranges must not be negative.";
  }
  const points = pointCount(gridCells(referenceDistance, xRange, yRange)!);
  if (points > MAX_DRAWN_POINTS) {
    return `This grid would have ${points} points; at most ${MAX_DRAWN_POINTS} can be calibrated from this page.`;
  }
  return null;
}

/** The drawable grid of a calibration, or null when it has none (or too many points to draw). */
export function drawableGrid(config: NonLinearConfiguration): GridCells | null {
  const cells = gridCells(config.referenceDistance, config.xRange, config.yRange);
  return cells && pointCount(cells) <= MAX_DRAWN_POINTS ? cells : null;
}

/** Each row (fixed j) counts as recorded from the left: its first countCalibrationPoints[j] points. */
export function isCalibrated(counts: readonly number[], i: number, j: number): boolean {
  return i >= 0 && j >= 0 && i < (counts[j] ?? 0);
}

/**
 * Whether a click may record or clear the point: the recorded points stay a staircase anchored at
 * the datum, so only its outer edge can be cleared and only the next step can be recorded.
 */
export function canToggle(counts: readonly number[], i: number, j: number): boolean {
  const done = (a: number, b: number) => isCalibrated(counts, a, b);
  if (done(i + 1, j) || done(i, j + 1)) return false;
  if (done(i - 1, j) && done(i, j - 1)) return true;
  if (i === 0 && done(0, j - 1)) return true;
  if (j === 0 && done(i - 1, 0)) return true;
  return i === 0 && j === 0;
}

export function isCellComplete(counts: readonly number[], i: number, j: number): boolean {
  return (
    isCalibrated(counts, i, j) && isCalibrated(counts, i + 1, j) && isCalibrated(counts, i, j + 1) && isCalibrated(counts, i + 1, j + 1)
  );
}

export type ToleranceVerdict = "accepted" | "rejected" | "no-position";

/** Whether the table, at `position`, stands strictly within 2 % of the increment of point (i, j). */
export function toleranceVerdict(
  position: readonly [number | null, number | null],
  i: number,
  j: number,
  referenceDistance: number,
): ToleranceVerdict {
  const [x, y] = position;
  if (x === null || y === null) return "no-position";
  const tolerance = TOLERANCE_SHARE * referenceDistance;
  const dx = x - i * referenceDistance;
  const dy = y - j * referenceDistance;
  return Math.abs(dx) < tolerance && Math.abs(dy) < tolerance ? "accepted" : "rejected";
}
