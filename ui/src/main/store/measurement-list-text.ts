// Reads the "free-measurement-updated" payload from its text. The list comes again with every
// position while a measurement is in progress, and with thousands of recorded measurements it is
// megabytes of which only item 0 changed. Item 0 is read on its own; the text after it is compared
// whole with the last one's, and when it is the same the last list's records are kept as they are,
// the same array. When it changed (a new record, a rename), each record whose text is the same as
// the last list's record at its place keeps its object, and only the others are parsed.
//
// Only the last payload's text is kept, with where each record ends in it: a record's own text,
// cut from its payload, would keep that whole payload alive, one payload for each record.
import type { KeptPayload } from "../../bindings/bridge";
import type { Measurement } from "../../bindings/generated";

const LIST_START = '{"measurements":[';
const LIST_END = "]}";

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;

/** Where the JSON object that opens at `start` ends (one past its "}"), or -1 when it does not close. */
function objectEnd(text: string, start: number): number {
  let depth = 0;
  for (let i = start; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (c === QUOTE) {
      // Skip the string, escapes and all.
      for (i += 1; i < text.length; i += 1) {
        const s = text.charCodeAt(i);
        if (s === BACKSLASH) i += 1;
        else if (s === QUOTE) break;
      }
    } else if (c === OPEN_BRACE || c === OPEN_BRACKET) {
      depth += 1;
    } else if (c === CLOSE_BRACE || c === CLOSE_BRACKET) {
      depth -= 1;
      if (depth === 0) return i + 1;
    }
  }
  return -1;
}

/** The records of a list: items 1 onward, read from the payload's text after item 0. */
export interface ReadRecords {
  /** The payload's text from the end of item 0 on: `,{…},{…}]}`, or `]}` for none. */
  text: string;
  /** Where each record's text ends in `text`; each starts one past the end of the one before (its comma). */
  ends: number[];
  items: Measurement[];
}

/** One list as it was read. */
export interface ReadMeasurementList {
  /** Item 0's text, and the item: the measurement in progress (none for an empty list). */
  firstText: string | null;
  first: Measurement | undefined;
  records: ReadRecords;
}

const NO_RECORDS: ReadRecords = { text: LIST_END, ends: [], items: [] };

/** What a page has read before its first list. */
export const NOTHING_READ: ReadMeasurementList = { firstText: null, first: undefined, records: NO_RECORDS };

/** Where `records`' item `i` starts in its text. */
const recordStart = (records: ReadRecords, i: number) => (i === 0 ? 1 : records.ends[i - 1] + 1);

/** Whether the record that starts at `at` of `text` is `previous`' record `i`, character for character. */
function isPreviousRecord(text: string, at: number, previous: ReadRecords, i: number): boolean {
  if (i >= previous.ends.length) return false;
  const start = recordStart(previous, i);
  const end = previous.ends[i];
  return end - start <= text.length - at && text.startsWith(previous.text.slice(start, end), at);
}

/**
 * The records `text` (the payload after item 0) holds, each the same object as `previous`' record
 * at its place when its text is the same; null when the text is not in the back end's form.
 */
function readRecords(text: string, previous: ReadRecords): ReadRecords | null {
  if (text === LIST_END) return NO_RECORDS;
  if (text.charCodeAt(0) !== COMMA || !text.endsWith(LIST_END)) return null;
  const listEnd = text.length - LIST_END.length;
  let ends: number[] = [];
  let items: Measurement[] = [];
  let at = 1;
  // A new record comes last: when all of the previous records are still there, as they were,
  // they are taken over at once.
  const keptLength = previous.ends.at(-1) ?? 0;
  const next = text.charCodeAt(keptLength);
  if (keptLength > 0 && keptLength <= listEnd && (keptLength === listEnd || next === COMMA)) {
    if (text.startsWith(previous.text.slice(0, keptLength))) {
      ends = previous.ends.slice();
      items = previous.items.slice();
      if (keptLength === listEnd) return { text, ends, items };
      at = keptLength + 1;
    }
  }
  for (;;) {
    if (text.charCodeAt(at) !== OPEN_BRACE) return null;
    const i = items.length;
    let end: number;
    if (isPreviousRecord(text, at, previous, i)) {
      end = at + (previous.ends[i] - recordStart(previous, i));
      items.push(previous.items[i]);
    } else {
      end = objectEnd(text, at);
      if (end < 0 || end > listEnd) return null;
      items.push(JSON.parse(text.slice(at, end)) as Measurement);
    }
    ends.push(end);
    if (end === listEnd) return { text, ends, items };
    if (text.charCodeAt(end) !== COMMA) return null;
    at = end + 1;
  }
}

/**
 * The list `text` holds, read against the list read before it (see above); null when the text is
 * not in the back end's form (`{"measurements":[{…},{…}]}`, no spaces), which is then read whole.
 * The items themselves are not checked here: JSON.parse does that when an item is read.
 */
export function readMeasurementList(text: string, previous: ReadMeasurementList): ReadMeasurementList | null {
  if (!text.startsWith(LIST_START) || !text.endsWith(LIST_END)) return null;
  if (text.length === LIST_START.length + LIST_END.length) return NOTHING_READ;
  if (text.charCodeAt(LIST_START.length) !== OPEN_BRACE) return null;
  const firstEnd = objectEnd(text, LIST_START.length);
  if (firstEnd < 0) return null;
  const recordedText = text.slice(firstEnd);
  // The same records: kept, with this payload's text, so that only one payload is ever held.
  const records =
    recordedText === previous.records.text ? { ...previous.records, text: recordedText } : readRecords(recordedText, previous.records);
  if (records === null) return null;
  const firstText = text.slice(LIST_START.length, firstEnd);
  const first = firstText === previous.firstText ? previous.first : (JSON.parse(firstText) as Measurement);
  return { firstText, first, records };
}

/**
 * The list a change makes of the list `previous` was read from (the bridge's KeptPayload change of
 * that very text), read from the change alone when it leaves every record where it was: the new
 * item 0 is made of the few code units around the change, and the records are `previous`' own, so
 * that a new position reads neither the records nor the rest of the text. Null when the change
 * reaches into the records or the list's start; the whole text is then read. The same text again
 * (nothing replaced but by itself) is `previous` itself.
 */
export function readChangedList(previous: ReadMeasurementList, change: NonNullable<KeptPayload["change"]>): ReadMeasurementList | null {
  // The very text again.
  if (change.middle === change.replaced) return previous;
  if (previous.firstText === null) return null;
  const start = LIST_START + previous.firstText;
  const recordsLength = previous.records.text.length;
  const length = start.length + recordsLength;
  const { head, tail, middle } = change;
  if (head < LIST_START.length || tail < recordsLength || head + tail > length) return null;
  // The text is start[0, head) + middle + start[length - tail, …) + the records' text.
  const newStart = start.slice(0, head) + middle + start.slice(length - tail);
  if (!newStart.startsWith(LIST_START) || newStart.charCodeAt(LIST_START.length) !== OPEN_BRACE) return null;
  if (objectEnd(newStart, LIST_START.length) !== newStart.length) return null;
  const firstText = newStart.slice(LIST_START.length);
  const first = firstText === previous.firstText ? previous.first : (JSON.parse(firstText) as Measurement);
  return { firstText, first, records: previous.records };
}
