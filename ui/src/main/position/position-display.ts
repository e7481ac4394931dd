// Which position pair the bar shows and in which colour: where the values come from, and
// whether they can be trusted.
import type { AppState } from "../store/app-store";

export type PositionColor =
  | "zinc-950"
  | "red-600"
  | "red-700"
  | "blue-600"
  | "blue-800";

export interface ShownPosition {
  pair: [number | null, number | null];
  color: PositionColor;
}

type PositionInputs = Pick<
  AppState,
  | "linearCorrectedPosition"
  | "nonLinearCorrectedPosition"
  | "skewCorrectedPosition"
  | "skewAdjustmentStatus"
  | "enableSkewCorrection"
  | "enableNonlinearCorrection"
>;

export function shownPosition(state: PositionInputs): ShownPosition {
  if (state.enableSkewCorrection && state.skewCorrectedPosition !== null) {
    const color =
      state.skewAdjustmentStatus === "full" ? "blue-600" : state.skewAdjustmentStatus === "origin" ? "blue-800" : "zinc-950";
    return { pair: state.skewCorrectedPosition, color };
  }
  if (state.enableNonlinearCorrection) {
    // Without a nonlinear pair the table is outside the calibrated range.
    return state.nonLinearCorrectedPosition !== null
      ? { pair: state.nonLinearCorrectedPosition, color: "zinc-950" }
      : { pair: state.linearCorrectedPosition, color: "red-600" };
  }
  const [x, y] = state.linearCorrectedPosition;
  if (x === null || y === null) return { pair: [x, y], color: "red-600" };
  return { pair: [x, y], color: x < 0 || y < 0 ? "red-700" : "zinc-950" };
}

/** Tailwind classes of the colours, spelled out so the style sheet carries them. */
export const POSITION_TEXT_CLASS: Record<PositionColor, string> = {
  "zinc-950": "text-zinc-950",
  "red-600": "text-red-600",
  "red-700": "text-red-700",
  "blue-600": "text-blue-600",
  "blue-800": "text-blue-800",
};
