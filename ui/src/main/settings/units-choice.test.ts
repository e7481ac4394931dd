import { describe, expect, it } from "vitest";

import { precisionChoiceOf, unitsOf, unitWordOf, type PrecisionChoice, type UnitWord } from "./units-choice";

describe("units choice", () => {
  it.each<[UnitWord, PrecisionChoice, string]>([
    ["inches", "1Dp", "inches1Dp"],
    ["inches", "2Dp", "inches2Dp"],
    ["inches", "3Dp", "inches3Dp"],
    ["millimeters", "1Dp", "millimeters1Dp"],
    ["millimeters", "2Dp", "millimeters2Dp"],
    ["millimeters", "3Dp", "millimeters2Dp"],
  ])("%s with %s is %s", (unit, precision, units) => {
    expect(unitsOf(unit, precision)).toBe(units);
  });

  it("reads the unit word and the precision back", () => {
    expect(unitWordOf("inches3Dp")).toBe("inches");
    expect(unitWordOf("millimeters1Dp")).toBe("millimeters");
    expect(precisionChoiceOf(3)).toBe("3Dp");
  });
});
