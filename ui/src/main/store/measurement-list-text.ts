// Reads the "free-measurement-updated" payload from its text, item by item. The list comes again
// with every position while a measurement is in progress, and with a thousand recorded
// measurements it is some hundred kilobytes of which only item 0 changed: parsing it whole and
// comparing every record with the last list's cost a few milliseconds each time. Here an item whose
// text equals the last list's item at the same place keeps that item's object, and only the other
// items are parsed.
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

/**
 * The texts of the list's items, in order, for a payload written the way the back end writes it
 * (`{"measurements":[{…},{…}]}`, no spaces); null for any other text, which is then read whole.
 * The items themselves are not checked here: JSON.parse does that when an item is read.
 */
export function measurementItemTexts(text: string): string[] | null {
  if (!text.startsWith(LIST_START) || !text.endsWith(LIST_END)) return null;
  const listEnd = text.length - LIST_END.length;
  const items: string[] = [];
  let at = LIST_START.length;
  if (at === listEnd) return items;
  for (;;) {
    if (text.charCodeAt(at) !== OPEN_BRACE) return null;
    const end = objectEnd(text, at);
    if (end < 0 || end > listEnd) return null;
    items.push(text.slice(at, end));
    if (end === listEnd) return items;
    if (text.charCodeAt(end) !== COMMA) return null;
    at = end + 1;
  }
}

/** One list as it was read: each item's text beside its object, and the text after item 0. */
export interface ReadMeasurementList {
  texts: string[];
  items: Measurement[];
  /** The payload's text from the end of item 0 on: the recorded items and the list's end. */
  recordedText: string | null;
}

/** What a page has read before its first list. */
export const NOTHING_READ: ReadMeasurementList = { texts: [], items: [], recordedText: null };

/** Where item 0 of a list in the back end's form ends, or -1. */
function firstItemEnd(text: string): number {
  if (!text.startsWith(LIST_START) || text.charCodeAt(LIST_START.length) !== OPEN_BRACE) return -1;
  return objectEnd(text, LIST_START.length);
}

/**
 * The list `text` holds, each item whose text equals `previous`'s item at the same place taken
 * from `previous` as the same object; null when the text is not in the back end's form. When only
 * item 0 changed, as with every new position, only item 0 is looked at.
 */
export function readMeasurementList(text: string, previous: ReadMeasurementList): ReadMeasurementList | null {
  const firstEnd = firstItemEnd(text);
  const recordedText = firstEnd > 0 ? text.slice(firstEnd) : null;
  if (recordedText !== null && recordedText === previous.recordedText) {
    const firstText = text.slice(LIST_START.length, firstEnd);
    const first = firstText === previous.texts[0] ? previous.items[0] : (JSON.parse(firstText) as Measurement);
    return { texts: [firstText, ...previous.texts.slice(1)], items: [first, ...previous.items.slice(1)], recordedText };
  }
  const texts = measurementItemTexts(text);
  if (texts === null) return null;
  const items = texts.map((itemText, i) => (itemText === previous.texts[i] ? previous.items[i] : (JSON.parse(itemText) as Measurement)));
  return { texts, items, recordedText };
}
