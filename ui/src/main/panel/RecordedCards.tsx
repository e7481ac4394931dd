// The recorded cards, oldest first, in groups. A station records thousands of measurements in a
// shift, and a card drawn is a card the page keeps laid out, painted and in memory: only the groups
// in or near the visible part of the panel are drawn, with the group of the newest record and the
// one the operator is typing in. The groups between them are one empty box each run, as tall as
// they would be (./group-heights), so the list scrolls as if all were there and the page holds a
// few dozen boxes whatever the number of records.
import { memo, useLayoutEffect, useRef, useState, type ReactNode } from "react";

import type { RecordedMeasurement } from "../store/app-store";
import { GroupHeights, type GroupRange } from "./group-heights";
import { RecordedMeasurementCard, type CardActions } from "./MeasurementCards";
import type { RowDisplay } from "./rows";

/** Cards per group: a new record draws its own group again, not every card. */
export const CARDS_PER_GROUP = 16;

/** The space between cards, as `space-y-2` puts it. */
const CARD_GAP_PX = 8;

interface RecordedCardsProps {
  recorded: RecordedMeasurement[];
  display: RowDisplay;
  actions: CardActions;
}

interface CardGroupProps extends RecordedCardsProps {
  index: number;
  heights: GroupHeights;
  /** Called when the first cards of a list have been measured. */
  onFirstMeasured: () => void;
  onFocusIn: (index: number) => void;
  onFocusOut: (index: number) => void;
}

/** Whether a group drawn from `before` would draw the same from `after`: its own records, the display and the actions. */
function drawsTheSame(before: CardGroupProps, after: CardGroupProps): boolean {
  if (
    before.index !== after.index ||
    before.display !== after.display ||
    before.actions !== after.actions ||
    before.heights !== after.heights ||
    before.onFirstMeasured !== after.onFirstMeasured ||
    before.onFocusIn !== after.onFocusIn ||
    before.onFocusOut !== after.onFocusOut
  ) {
    return false;
  }
  const [a, b] = [before.recorded, after.recorded];
  if (a === b) return true;
  const start = before.index * CARDS_PER_GROUP;
  const end = start + CARDS_PER_GROUP;
  if (Math.min(a.length, end) !== Math.min(b.length, end)) return false;
  for (let i = start; i < end && i < a.length; i += 1) if (a[i] !== b[i]) return false;
  return true;
}

/** The box that scrolls `element` vertically: the nearest that does, or the document's. */
function viewOf(element: Element): Element {
  for (let at = element.parentElement; at !== null; at = at.parentElement) {
    if (/^(auto|scroll|overlay)$/.test(getComputedStyle(at).overflowY)) return at;
  }
  return document.documentElement;
}

/** Where the visible part of `view` starts in the window. */
const visibleTop = (view: Element) => (view === document.documentElement ? 0 : view.getBoundingClientRect().top);

const CardGroup = memo(function CardGroup(props: CardGroupProps) {
  const { recorded, index, display, actions, heights, onFirstMeasured, onFocusIn, onFocusOut } = props;
  const box = useRef<HTMLDivElement>(null);
  const cards = recorded.slice(index * CARDS_PER_GROUP, (index + 1) * CARDS_PER_GROUP);
  const mounted = useRef(false);

  useLayoutEffect(() => {
    const element = box.current;
    if (element === null) return;
    const before = heights.height(index, recorded);
    const firstOfList = heights.kindsMeasured === 0;
    const height = heights.measure(index, element, cards);
    if (firstOfList) onFirstMeasured();
    const drawnInPlaceOfEmptySpace = !mounted.current;
    mounted.current = true;
    // Drawn where empty space stood, above what the operator sees: what they see stays where it
    // was (the web view does not keep it there by itself).
    if (drawnInPlaceOfEmptySpace && height !== before) {
      const view = viewOf(element);
      if (element.getBoundingClientRect().top < visibleTop(view)) view.scrollTop += height - before;
    }
  });

  return (
    <div
      ref={box}
      data-slot="card-group"
      data-group={index}
      className="space-y-2"
      onFocus={() => onFocusIn(index)}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget)) onFocusOut(index);
      }}
    >
      {cards.map((m) => (
        <RecordedMeasurementCard key={m.uuid} measurement={m} display={display} actions={actions} />
      ))}
    </div>
  );
}, drawsTheSame);

const sameRange = (a: GroupRange, b: GroupRange) => a.from === b.from && a.to === b.to;

/** The groups drawn: those near the view, the newest and the one typed in, in order. */
function drawnGroups(near: GroupRange, groupCount: number, focused: number | null): number[] {
  const drawn = new Set<number>();
  for (let g = near.from; g <= Math.min(near.to, groupCount - 1); g += 1) drawn.add(g);
  if (groupCount > 0) drawn.add(groupCount - 1);
  if (focused !== null && focused < groupCount) drawn.add(focused);
  return [...drawn].sort((a, b) => a - b);
}

/**
 * The column of groups. The column is a block, not a flex box: a card added at its end then
 * repaints only itself, where a flex column repaints all it shows.
 */
export const RecordedCards = memo(function RecordedCards({ recorded, display, actions }: RecordedCardsProps) {
  const column = useRef<HTMLDivElement>(null);
  const [heights] = useState(() => new GroupHeights(CARDS_PER_GROUP, CARD_GAP_PX));
  // Unscrolled, the first group is what the panel shows.
  const [near, setNear] = useState<GroupRange>({ from: 0, to: 0 });
  const [focused, setFocused] = useState<number | null>(null);
  const [, setSizedAgain] = useState(0);
  const [callbacks] = useState(() => ({
    onFirstMeasured: () => setSizedAgain((n) => n + 1),
    onFocusIn: (index: number) => setFocused(index),
    onFocusOut: (index: number) => setFocused((now) => (now === index ? null : now)),
  }));
  const groupCount = Math.ceil(recorded.length / CARDS_PER_GROUP);
  const countShown = useRef(recorded.length);
  const latest = useRef({ recorded, groupCount });
  const scrolled = useRef<Element | null>(null);

  // What is near the view: the groups that reach within one panel height of its visible part.
  const [findNear] = useState(() => () => {
    const [element, view] = [column.current, scrolled.current];
    if (element === null || view === null) return;
    const top = visibleTop(view) - element.getBoundingClientRect().top;
    const { recorded: now, groupCount: count } = latest.current;
    const range = heights.groupsWithin(count, now, top - view.clientHeight, top + 2 * view.clientHeight);
    setNear((before) => (sameRange(before, range) ? before : range));
  });

  useLayoutEffect(() => {
    const element = column.current;
    if (element === null) return;
    const view = viewOf(element);
    scrolled.current = view;
    const target = view === document.documentElement ? window : view;
    target.addEventListener("scroll", findNear, { passive: true });
    const resizes = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(findNear);
    resizes?.observe(view);
    return () => {
      target.removeEventListener("scroll", findNear);
      resizes?.disconnect();
    };
  }, [findNear]);

  // After every change the groups may have moved. A capture records one measurement, which comes
  // last: once drawn, it is scrolled into view (before the frame is painted). A list that brings
  // several at once, as the state the page starts with does, is left where it is.
  useLayoutEffect(() => {
    latest.current = { recorded, groupCount };
    heights.keepGroups(groupCount);
    const before = countShown.current;
    countShown.current = recorded.length;
    if (recorded.length === before + 1) column.current?.lastElementChild?.lastElementChild?.scrollIntoView({ block: "nearest" });
    findNear();
  });

  const children: ReactNode[] = [];
  let next = 0;
  for (const g of drawnGroups(near, groupCount, focused)) {
    if (g > next) {
      let height = heights.gapPx * (g - next - 1);
      for (let skipped = next; skipped < g; skipped += 1) height += heights.height(skipped, recorded);
      // Keyed by the group it follows, so that a box keeps its top as the groups after it change:
      // the web view keeps what it shows in place by an element's top, and a box that moved
      // under it would scroll the view away.
      children.push(<div key={`empty-after-${next - 1}`} data-slot="cards-not-drawn" style={{ height }} />);
    }
    children.push(
      // Keyed by place: group g always holds the cards from g × CARDS_PER_GROUP on.
      <CardGroup key={g} recorded={recorded} index={g} display={display} actions={actions} heights={heights} {...callbacks} />,
    );
    next = g + 1;
  }
  return (
    // How many there are, for whoever cannot count the cards: most are not drawn.
    <div ref={column} data-slot="recorded-cards" data-count={recorded.length} className="space-y-2">
      {children}
    </div>
  );
});
