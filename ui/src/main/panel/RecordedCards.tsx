// The recorded cards, oldest first, in groups. A station records thousands of measurements in a
// shift, and a card drawn is a card the page keeps laid out, painted and in memory: only the groups
// in or near the visible part of the panel are drawn, with the group of the newest record and one
// the operator is typing in. Every other group keeps its place as an empty box of the height it had
// when last drawn (or of its cards' kinds, if never), so the list scrolls as if all were there.
import { memo, useLayoutEffect, useRef, useState } from "react";

import type { RecordedMeasurement } from "../store/app-store";
import { GroupHeights } from "./group-heights";
import { RecordedMeasurementCard, type CardActions } from "./MeasurementCards";
import { NearViewport, scrollingAncestor, useNearViewport } from "./near-viewport";
import type { RowDisplay } from "./rows";

/** Cards per group: a new record draws its own group again, not every card. */
export const CARDS_PER_GROUP = 16;

/** The space between cards, as `space-y-2` puts it. */
const CARD_GAP_PX = 8;

/** How far beyond the visible part of the panel a group is drawn: one panel height each way. */
const NEAR_MARGIN = "100% 0px";

interface RecordedCardsProps {
  recorded: RecordedMeasurement[];
  display: RowDisplay;
  actions: CardActions;
}

interface CardGroupProps extends RecordedCardsProps {
  /** Where the group starts in `recorded`. */
  start: number;
  /** It holds the newest record: always drawn, for the record to be scrolled into view. */
  newest: boolean;
  heights: GroupHeights;
  /** `heights.kindsMeasured` as last drawn: a new kind measured sizes the groups never drawn again. */
  kindsMeasured: number;
  onKindMeasured: () => void;
  nearViewport: NearViewport;
}

/** Whether a group drawn from `before` would draw the same from `after`: its own records, the display and the actions. */
function drawsTheSame(before: CardGroupProps, after: CardGroupProps): boolean {
  if (
    before.start !== after.start ||
    before.newest !== after.newest ||
    before.display !== after.display ||
    before.actions !== after.actions ||
    before.heights !== after.heights ||
    before.kindsMeasured !== after.kindsMeasured ||
    before.onKindMeasured !== after.onKindMeasured ||
    before.nearViewport !== after.nearViewport
  ) {
    return false;
  }
  const [a, b] = [before.recorded, after.recorded];
  if (a === b) return true;
  const end = before.start + CARDS_PER_GROUP;
  if (Math.min(a.length, end) !== Math.min(b.length, end)) return false;
  for (let i = before.start; i < end && i < a.length; i += 1) if (a[i] !== b[i]) return false;
  return true;
}

const CardGroup = memo(function CardGroup(props: CardGroupProps) {
  const { recorded, start, newest, display, actions, heights, onKindMeasured, nearViewport } = props;
  const box = useRef<HTMLDivElement>(null);
  const near = useNearViewport(box, nearViewport, start === 0);
  const [holdsFocus, setHoldsFocus] = useState(false);
  const drawn = near || newest || holdsFocus;
  const cards = recorded.slice(start, start + CARDS_PER_GROUP);
  const index = start / CARDS_PER_GROUP;
  const emptyHeight = drawn ? null : heights.height(index, cards);
  // The height of its empty box, while it is one.
  const shownEmpty = useRef<number | null>(null);

  useLayoutEffect(() => {
    const element = box.current;
    const before = shownEmpty.current;
    shownEmpty.current = emptyHeight;
    if (element === null || emptyHeight !== null) return;
    const kindsBefore = heights.kindsMeasured;
    const height = heights.measure(index, element, cards);
    if (heights.kindsMeasured !== kindsBefore) onKindMeasured();
    // Drawn in place of its empty box above what the operator sees: what they see stays where it
    // was (the web view does not keep it there by itself).
    if (before !== null && height !== before) {
      const view = scrollingAncestor(element) ?? document.documentElement;
      if (element.getBoundingClientRect().top < view.getBoundingClientRect().top) view.scrollTop += height - before;
    }
  });

  return (
    <div
      ref={box}
      data-slot="card-group"
      className="space-y-2"
      style={emptyHeight === null ? undefined : { height: emptyHeight }}
      onFocus={() => setHoldsFocus(true)}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget)) setHoldsFocus(false);
      }}
    >
      {drawn && cards.map((m) => <RecordedMeasurementCard key={m.uuid} measurement={m} display={display} actions={actions} />)}
    </div>
  );
}, drawsTheSame);

/**
 * The column of groups. The column is a block, not a flex box: a card added at its end then
 * repaints only itself, where a flex column repaints all it shows.
 */
export const RecordedCards = memo(function RecordedCards({ recorded, display, actions }: RecordedCardsProps) {
  const column = useRef<HTMLDivElement>(null);
  const [heights] = useState(() => new GroupHeights(CARD_GAP_PX));
  const [nearViewport] = useState(() => new NearViewport(NEAR_MARGIN));
  // The groups first drawn with the list come with estimates made before any card was measured.
  const [kindsMeasured, setKindsMeasured] = useState(0);
  const [onKindMeasured] = useState(() => () => setKindsMeasured(heights.kindsMeasured));
  const countShown = useRef(recorded.length);
  const groupCount = Math.ceil(recorded.length / CARDS_PER_GROUP);

  // A capture records one measurement, which comes last: once drawn, it is scrolled into view
  // (before the frame is painted). A list that brings several at once, as the state the page
  // starts with does, is left where it is.
  useLayoutEffect(() => {
    heights.keepGroups(groupCount);
    const before = countShown.current;
    countShown.current = recorded.length;
    if (recorded.length === before + 1) column.current?.lastElementChild?.lastElementChild?.scrollIntoView({ block: "nearest" });
  }, [recorded.length, groupCount, heights]);

  return (
    <div ref={column} className="space-y-2">
      {Array.from({ length: groupCount }, (_, g) => (
        // Keyed by place: group g always holds the cards from g × CARDS_PER_GROUP on.
        <CardGroup
          key={g}
          recorded={recorded}
          start={g * CARDS_PER_GROUP}
          newest={g === groupCount - 1}
          display={display}
          actions={actions}
          heights={heights}
          kindsMeasured={kindsMeasured}
          onKindMeasured={onKindMeasured}
          nearViewport={nearViewport}
        />
      ))}
    </div>
  );
});
