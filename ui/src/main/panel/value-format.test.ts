import { describe, expect, it } from "vitest";

import type { Units } from "../../bindings/generated";
import { unitDisplay } from "../store/units";
import { formatAngle, formatLength } from "./value-format";

const ALL_UNITS: Units[] = ["inches1Dp", "inches2Dp", "inches3Dp", "millimeters1Dp", "millimeters2Dp"];

describe("length text in each unit", () => {
  it.each([
    // The same length in every unit: scaled to inches, with the unit's decimals.
    [25.4, "inches1Dp", "1.0"],
    [25.4, "inches2Dp", "1.00"],
    [25.4, "inches3Dp", "1.000"],
    [25.4, "millimeters1Dp", "25.4"],
    [25.4, "millimeters2Dp", "25.40"],
    [1, "inches2Dp", "0.04"],
    [-76.2, "inches1Dp", "-3.0"],
    [0.0127, "inches3Dp", "0.001"], // exactly half a thousandth: the double lies just above it
    // Rounding of the exact double value: ties away from zero, near-ties by which side they lie on.
    [1.25, "millimeters1Dp", "1.3"],
    [-1.25, "millimeters1Dp", "-1.3"],
    [12.35, "millimeters1Dp", "12.3"],
    [0.125, "millimeters2Dp", "0.13"],
    [1.005, "millimeters2Dp", "1.00"],
    // A negative value rounding to zero keeps its sign; zero itself has none.
    [-0.004, "millimeters2Dp", "-0.00"],
    [-0.0001, "inches3Dp", "-0.000"],
    [0, "millimeters2Dp", "0.00"],
    // No exponent and no thousands separator, however large.
    [1234567.891, "millimeters2Dp", "1234567.89"],
    [1e22, "millimeters1Dp", "10000000000000000000000.0"],
    [-2e22, "millimeters2Dp", "-20000000000000000000000.00"],
  ] as const)("%s mm in %s is %s", (value, units, text) => {
    expect(formatLength(value, unitDisplay(units))).toBe(text);
  });

  it.each(ALL_UNITS)("a missing or non-finite length is N/A in %s", (units) => {
    for (const value of [null, undefined, Number.NaN, Number.POSITIVE_INFINITY, Number.NEGATIVE_INFINITY]) {
      expect(formatLength(value, unitDisplay(units)), String(value)).toBe("N/A");
    }
  });
});

describe("angle text", () => {
  it.each([
    // Never scaled, and never more than two decimals, even in three-decimal units.
    [45.6789, "inches3Dp", "45.68"],
    [45.6789, "inches2Dp", "45.68"],
    [45.6789, "inches1Dp", "45.7"],
    [45.6789, "millimeters1Dp", "45.7"],
    [45.6789, "millimeters2Dp", "45.68"],
    [-0.001, "millimeters2Dp", "-0.00"],
    [0.125, "inches3Dp", "0.13"],
    [2.675, "millimeters2Dp", "2.67"],
    [359.999, "millimeters2Dp", "360.00"],
  ] as const)("%s° in %s is %s", (value, units, text) => {
    expect(formatAngle(value, unitDisplay(units))).toBe(text);
  });

  it("a missing or non-finite angle is N/A", () => {
    for (const value of [null, undefined, Number.NaN, Number.POSITIVE_INFINITY, Number.NEGATIVE_INFINITY]) {
      expect(formatAngle(value, unitDisplay("millimeters2Dp")), String(value)).toBe("N/A");
    }
  });
});
