// The free-measurement list read item by item from its text: the items it finds, the texts it
// leaves to a whole read, and which items keep their objects.
import { describe, expect, it, vi } from "vitest";

import type { Measurement } from "../../bindings/generated";
import { measurementItemTexts, NOTHING_READ, readMeasurementList } from "./measurement-list-text";

const point = (n: number, name = `Point (${n})`): Measurement => ({
  type: "point",
  name,
  uuid: `0190a4c2-0000-7000-8000-${String(n).padStart(12, "0")}`,
  point: { x: n, y: null },
});
const listText = (items: Measurement[]) => JSON.stringify({ measurements: items });

describe("measurementItemTexts", () => {
  // Names are the operator's: whatever they hold must not move an item's end.
  it.each([
    ["no items", []],
    ["one item", [{ type: "none" }]],
    ["several", [{ type: "none" }, point(1), point(2)]],
    ["brackets, braces and commas in a name", [point(1, '},{"type":"none"}],['), point(2, "[[{")]],
    ["escaped quotes and backslashes", [point(1, 'a "quoted" \\ name\\'), point(2, '\\"}')]],
    ["other scripts and escapes", [point(1, "Ø 12 \u00b5m \u2028 \ud83d\ude00 \u0000"), point(2)]],
    [
      "nested arrays",
      [{ type: "lineStraightness", name: "S", uuid: "u", lineStraightness: { points: [{ x: 1, y: 2 }, { x: 3, y: null }], length: null, slope: 1, maxDeviation: 0 } }],
    ],
  ] as [string, Measurement[]][])("finds each item of a list with %s", (_, items) => {
    const texts = measurementItemTexts(listText(items));
    expect(texts).not.toBeNull();
    expect(texts!.map((t) => JSON.parse(t) as unknown)).toEqual(items);
  });

  it.each([
    ["another key first", '{"other":1,"measurements":[]}'],
    ["spaces", '{ "measurements": [ {"type":"none"} ] }'],
    ["an item that is not an object", '{"measurements":[1]}'],
    ["an unclosed item", '{"measurements":[{"type":"none"]}'],
    ["a missing comma", '{"measurements":[{"type":"none"}{"type":"none"}]}'],
    ["a trailing comma", '{"measurements":[{"type":"none"},]}'],
    ["text after the list", '{"measurements":[{"type":"none"}],"x":1]}'],
    ["no list at all", "null"],
  ])("leaves a text with %s to be read whole", (_, text) => {
    expect(measurementItemTexts(text)).toBeNull();
  });
});

describe("readMeasurementList", () => {
  it("keeps the objects of unchanged items and parses only the others", () => {
    const first = readMeasurementList(listText([{ type: "none" }, point(1), point(2)]), NOTHING_READ)!;
    expect(first.items).toEqual([{ type: "none" }, point(1), point(2)]);

    const parse = vi.spyOn(JSON, "parse");
    // A new position: only item 0 changed.
    const moved = readMeasurementList(listText([point(9), point(1), point(2)]), first)!;
    expect(parse.mock.calls.map(([text]) => text)).toEqual([JSON.stringify(point(9))]);
    expect(moved.items[1]).toBe(first.items[1]);
    expect(moved.items[2]).toBe(first.items[2]);

    // A rename in the middle and a new record at the end: those two are read, the rest kept.
    parse.mockClear();
    const changed = readMeasurementList(listText([point(9), point(1, "Bore"), point(2), point(3)]), moved)!;
    expect(parse.mock.calls.map(([text]) => text)).toEqual([JSON.stringify(point(1, "Bore")), JSON.stringify(point(3))]);
    expect(changed.items[0]).toBe(moved.items[0]);
    expect(changed.items[2]).toBe(moved.items[2]);
    expect(changed.items).toEqual([point(9), point(1, "Bore"), point(2), point(3)]);
    parse.mockRestore();
  });

  it("reads every list of a sequence as a whole read would", () => {
    const lists: Measurement[][] = [
      [{ type: "none" }],
      [point(9), point(1)],
      [point(8), point(1)],
      [point(8, '"},{'), point(1)],
      [{ type: "none" }, point(1), point(8, '"},{')],
      [],
      [{ type: "none" }],
    ];
    let read = NOTHING_READ;
    for (const items of lists) {
      read = readMeasurementList(listText(items), read)!;
      expect(read.items).toEqual(items);
    }
  });

  it("gives null for a text in another form, whatever was read before", () => {
    const read = readMeasurementList(listText([{ type: "none" }, point(1)]), NOTHING_READ)!;
    expect(readMeasurementList('{ "measurements": [] }', read)).toBeNull();
  });
});
