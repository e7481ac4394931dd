// The heights the empty space of undrawn groups takes, and which groups reach into a part of the column.
import { describe, expect, it } from "vitest";

import type { RecordedMeasurement } from "../store/app-store";
import { GroupHeights } from "./group-heights";

const GAP = 8;
const card = (type: "point" | "line"): RecordedMeasurement =>
  type === "point"
    ? { type, name: "P", uuid: "u", point: null }
    : { type, name: "L", uuid: "u", line: { p1: null, p2: null, length: null, slope: null } };
/** A drawn group as the page lays it out: its cards' heights, stacked with the gap between them. */
const laidOut = (cardHeights: number[]) =>
  ({
    offsetHeight: cardHeights.reduce((sum, h) => sum + h, 0) + GAP * (cardHeights.length - 1),
    children: cardHeights.map((offsetHeight) => ({ offsetHeight })),
  }) as unknown as HTMLElement;

describe("GroupHeights", () => {
  it("sizes a group never drawn from its cards' kinds, and a drawn one as it was", () => {
    const heights = new GroupHeights(2, GAP);
    const recorded = [card("point"), card("point"), card("point"), card("line"), card("line"), card("line")];
    // Nothing measured yet: every card is taken for 120 px.
    expect(heights.height(1, recorded)).toBe(2 * 120 + GAP);

    // The first cards measured size again what was estimated before them.
    heights.measure(0, laidOut([50, 50]), recorded.slice(0, 2));
    expect(heights.height(0, recorded)).toBe(108);
    expect(heights.height(1, recorded)).toBe(50 + 120 + GAP);

    // A kind measured later sizes only the groups estimated from then on: the empty space the
    // operator may be looking past does not change under them.
    heights.measure(2, laidOut([90, 90]), recorded.slice(4, 6));
    expect(heights.height(1, recorded)).toBe(50 + 120 + GAP);
    expect(heights.height(2, recorded)).toBe(188);

    // Cleared, the list starts again from nothing.
    heights.keepGroups(0);
    expect(heights.height(0, recorded)).toBe(2 * 120 + GAP);
  });

  it.each([
    ["the top of the first", 0, 0, { from: 0, to: 0 }],
    ["across the gap between two", 99, 109, { from: 0, to: 1 }],
    ["inside one", 150, 190, { from: 1, to: 1 }],
    ["the whole column and more", -500, 5000, { from: 0, to: 3 }],
    ["above the column", -300, -1, { from: 0, to: -1 }],
    ["below the column", 500, 900, { from: 0, to: -1 }],
  ])("finds the groups that reach into %s", (_, top, bottom, range) => {
    const heights = new GroupHeights(1, GAP);
    const recorded = [card("point"), card("point"), card("point"), card("point")];
    recorded.forEach((_, g) => heights.measure(g, laidOut([100]), [recorded[g]]));
    // Groups at 0–100, 108–208, 216–316 and 324–424.
    expect(heights.groupsWithin(recorded.length, recorded, top, bottom)).toEqual(range);
  });
});
