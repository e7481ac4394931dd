import { describe, expect, it } from "vitest";

import { createAppStore } from "../store/app-store";
import { formatLength, unitDisplay } from "../store/units";
import { shownPosition } from "./position-display";

const base = createAppStore().getState();

describe("which pair the position bar shows, and its colour", () => {
  it.each([
    ["nothing connected", {}, [null, null], "red-600"],
    ["a linear pair", { linearCorrectedPosition: [1, 2] }, [1, 2], "zinc-950"],
    ["a negative linear value", { linearCorrectedPosition: [-0.004, 3] }, [-0.004, 3], "red-700"],
    ["a missing linear value", { linearCorrectedPosition: [null, 5] }, [null, 5], "red-600"],
    ["nonlinear on, with a pair", { enableNonlinearCorrection: true, nonLinearCorrectedPosition: [-1, 2], linearCorrectedPosition: [9, 9] }, [-1, 2], "zinc-950"],
    ["nonlinear on, outside the calibrated range", { enableNonlinearCorrection: true, linearCorrectedPosition: [1, 2] }, [1, 2], "red-600"],
    ["skew full", { enableSkewCorrection: true, skewCorrectedPosition: [-3, 4], skewAdjustmentStatus: "full" }, [-3, 4], "blue-600"],
    ["skew origin", { enableSkewCorrection: true, skewCorrectedPosition: [3, 4], skewAdjustmentStatus: "origin" }, [3, 4], "blue-800"],
    ["skew none", { enableSkewCorrection: true, skewCorrectedPosition: [3, 4], skewAdjustmentStatus: "none" }, [3, 4], "zinc-950"],
    ["skew on without a pair falls back", { enableSkewCorrection: true, enableNonlinearCorrection: true, linearCorrectedPosition: [1, 1] }, [1, 1], "red-600"],
    ["a skew pair while skew is off is ignored", { skewCorrectedPosition: [3, 4], linearCorrectedPosition: [-1, 1] }, [-1, 1], "red-700"],
  ])("%s", (_, over, pair, color) => {
    expect(shownPosition({ ...base, ...over } as typeof base)).toEqual({ pair, color });
  });
});

describe("length text", () => {
  it.each([
    [-0.004, "millimeters2Dp", "-0.00"],
    [3, "millimeters2Dp", "3.00"],
    [25.4, "inches3Dp", "1.000"],
    [0.125, "millimeters2Dp", "0.13"], // an exact tie goes away from zero
    [-0.125, "millimeters2Dp", "-0.13"],
    [1.005, "millimeters2Dp", "1.00"], // the double below 1.005 rounds down
    [12.34, "millimeters1Dp", "12.3"],
  ] as const)("%s mm in %s is %s", (value, units, text) => {
    expect(formatLength(value, unitDisplay(units))).toBe(text);
  });
});
