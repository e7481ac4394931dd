// The free-measurement list read item by item from its text: the items it finds, the texts it
// leaves to a whole read, and which items keep their objects.
import { describe, expect, it, vi } from "vitest";

import type { Measurement } from "../../bindings/generated";
import { NOTHING_READ, readChangedList, readMeasurementList, type ReadMeasurementList } from "./measurement-list-text";

const point = (n: number, name = `Point (${n})`): Measurement => ({
  type: "point",
  name,
  uuid: `0190a4c2-0000-7000-8000-${String(n).padStart(12, "0")}`,
  point: { x: n, y: null },
});
const listText = (items: Measurement[]) => JSON.stringify({ measurements: items });

/** The items of a list as it was read: item 0, then the records. */
const itemsOf = (read: ReadMeasurementList) => (read.first === undefined ? [] : [read.first, ...read.records.items]);

describe("readMeasurementList", () => {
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
    const read = readMeasurementList(listText(items), NOTHING_READ);
    expect(read).not.toBeNull();
    expect(itemsOf(read!)).toEqual(items);
  });

  it.each([
    ["another key first", '{"other":1,"measurements":[]}'],
    ["spaces", '{ "measurements": [ {"type":"none"} ] }'],
    ["an item that is not an object", '{"measurements":[1]}'],
    ["a record that is not an object", '{"measurements":[{"type":"none"},1]}'],
    ["an unclosed item", '{"measurements":[{"type":"none"]}'],
    ["a missing comma", '{"measurements":[{"type":"none"}{"type":"none"}]}'],
    ["a trailing comma", '{"measurements":[{"type":"none"},]}'],
    ["text after the list", '{"measurements":[{"type":"none"}],"x":1]}'],
    ["no list at all", "null"],
  ])("leaves a text with %s to be read whole", (_, text) => {
    expect(readMeasurementList(text, NOTHING_READ)).toBeNull();
  });

  it("leaves a broken text to be read whole after a list whose records it starts with", () => {
    const read = readMeasurementList(listText([{ type: "none" }, point(1)]), NOTHING_READ)!;
    const kept = JSON.stringify(point(1));
    for (const text of [
      `{"measurements":[{"type":"none"},${kept}{"type":"none"}]}`,
      `{"measurements":[{"type":"none"},${kept},]}`,
      `{"measurements":[{"type":"none"},${kept},{"type":"none"]}`,
    ]) {
      expect(readMeasurementList(text, read), text).toBeNull();
    }
  });

  it("keeps the objects of unchanged items and parses only the others", () => {
    const first = readMeasurementList(listText([{ type: "none" }, point(1), point(2)]), NOTHING_READ)!;
    expect(itemsOf(first)).toEqual([{ type: "none" }, point(1), point(2)]);

    const parse = vi.spyOn(JSON, "parse");
    // A new position: only item 0 changed, and the records are the same array.
    const moved = readMeasurementList(listText([point(9), point(1), point(2)]), first)!;
    expect(parse.mock.calls.map(([text]) => text)).toEqual([JSON.stringify(point(9))]);
    expect(moved.records.items).toBe(first.records.items);

    // A new record: only it is read.
    parse.mockClear();
    const added = readMeasurementList(listText([{ type: "none" }, point(1), point(2), point(3)]), moved)!;
    expect(parse.mock.calls.map(([text]) => text)).toEqual([JSON.stringify(point(3)), JSON.stringify({ type: "none" })]);
    expect(added.records.items.slice(0, 2)).toEqual(first.records.items);
    expect(added.records.items[1]).toBe(first.records.items[1]);

    // A rename in the middle and a new record at the end: those two are read, the rest kept.
    parse.mockClear();
    const changed = readMeasurementList(listText([{ type: "none" }, point(1), point(2, "Bore"), point(3), point(4)]), added)!;
    expect(parse.mock.calls.map(([text]) => text)).toEqual([JSON.stringify(point(2, "Bore")), JSON.stringify(point(4))]);
    expect(changed.first).toBe(added.first);
    expect(changed.records.items[0]).toBe(added.records.items[0]);
    expect(changed.records.items[2]).toBe(added.records.items[2]);
    expect(itemsOf(changed)).toEqual([{ type: "none" }, point(1), point(2, "Bore"), point(3), point(4)]);
    parse.mockRestore();
  });

  it("reads every list of a sequence as a whole read would", () => {
    const lists: Measurement[][] = [
      [{ type: "none" }],
      [point(9), point(1)],
      [point(8), point(1)],
      [point(8), point(1), point(2)],
      [point(8), point(12), point(2)],
      [point(8, '"},{'), point(1)],
      [{ type: "none" }, point(1), point(8, '"},{')],
      // The last record's text grows: it is not the record before, cut short.
      [{ type: "none" }, point(1), point(8, '"},{x')],
      [{ type: "none" }, point(1)],
      [],
      [{ type: "none" }],
    ];
    let read = NOTHING_READ;
    for (const items of lists) {
      read = readMeasurementList(listText(items), read)!;
      expect(itemsOf(read)).toEqual(items);
    }
  });
});

describe("readChangedList", () => {
  /** The change the shell sends from `before` to `after`: the longest shared start and end. */
  function changeOf(before: string, after: string) {
    let head = 0;
    while (head < before.length && head < after.length && before[head] === after[head]) head += 1;
    let tail = 0;
    while (tail < before.length - head && tail < after.length - head && before.at(-1 - tail) === after.at(-1 - tail)) tail += 1;
    return { base: 1, head, tail, middle: after.slice(head, after.length - tail), replaced: before.slice(head, before.length - tail) };
  }

  const records = [point(1), point(2, "Bore °")];
  const line = (x: number): Measurement => ({ type: "line", name: "Line", uuid: "u", line: { p1: { x: 1, y: 2 }, p2: { x, y: 9 }, length: null, slope: null } });

  it.each([
    ["item 0 moved", [line(3), ...records], [line(3.25), ...records]],
    ["item 0 of another kind", [line(3), ...records], [{ type: "none" }, ...records]],
    ["item 0 with a name that looks like a list", [line(3), ...records], [point(9, '"},{"type":"none"}],['), ...records]],
    ["nothing recorded", [line(3)], [line(-4)]],
    ["the same list", [line(3), ...records], [line(3), ...records]],
  ] as [string, Measurement[], Measurement[]][])("reads %s from the change alone, the records kept as they were", (_, before, after) => {
    const previous = readMeasurementList(listText(before), NOTHING_READ)!;
    const parse = vi.spyOn(JSON, "parse");
    const read = readChangedList(previous, changeOf(listText(before), listText(after)));
    expect(read).not.toBeNull();
    expect(itemsOf(read!)).toEqual(after);
    expect(read!.records).toBe(previous.records);
    // Item 0 alone is parsed, and only when it changed.
    expect(parse.mock.calls.length).toBe(JSON.stringify(before[0]) === JSON.stringify(after[0]) ? 0 : 1);
    parse.mockRestore();
    // What it read reads the next change as the whole text would.
    const again = [line(7), ...after.slice(1)];
    expect(itemsOf(readChangedList(read!, changeOf(listText(after), listText(again)))!)).toEqual(again);
  });

  it.each([
    ["a record added", [line(3), ...records], [line(3), ...records, point(3)]],
    ["a record renamed", [line(3), ...records], [line(3), point(1, "P"), records[1]]],
    ["the records cleared", [line(3), ...records], [line(3)]],
  ] as [string, Measurement[], Measurement[]][])("leaves %s to the whole text", (_, before, after) => {
    const previous = readMeasurementList(listText(before), NOTHING_READ)!;
    expect(readChangedList(previous, changeOf(listText(before), listText(after)))).toBeNull();
  });
});
