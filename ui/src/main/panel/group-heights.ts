// The heights of the groups of recorded cards that are not drawn: the height each had when it was
// last drawn, or, for one never drawn, the sum of its cards' heights as cards of their kinds have
// measured so far. A list that is cleared forgets them.
import type { RecordedMeasurement } from "../store/app-store";

/** The height of a card of a kind no card has shown yet. */
const UNKNOWN_CARD_HEIGHT_PX = 120;

export class GroupHeights {
  private groups: (number | undefined)[] = [];
  private readonly cardOfKind = new Map<RecordedMeasurement["type"], number>();

  constructor(private readonly gapPx: number) {}

  /** The height the group at `index` holding `cards` takes while it is not drawn. */
  height(index: number, cards: readonly RecordedMeasurement[]): number {
    const measured = this.groups[index];
    if (measured !== undefined) return measured;
    const cardHeights = cards.reduce((sum, card) => sum + (this.cardOfKind.get(card.type) ?? UNKNOWN_CARD_HEIGHT_PX), 0);
    return cardHeights + this.gapPx * Math.max(0, cards.length - 1);
  }

  /** Takes the height of a drawn group and of its cards, one element each, in order. */
  measure(index: number, group: HTMLElement, cards: readonly RecordedMeasurement[]): number {
    const height = group.offsetHeight;
    this.groups[index] = height;
    Array.from(group.children).forEach((element, i) => {
      if (cards[i] !== undefined) this.cardOfKind.set(cards[i].type, (element as HTMLElement).offsetHeight);
    });
    return height;
  }

  /** How many kinds of card have been measured: the estimates of groups never drawn change with it. */
  get kindsMeasured(): number {
    return this.cardOfKind.size;
  }

  /** Forgets the groups from `count` on: the list has no more groups than that. */
  keepGroups(count: number): void {
    if (this.groups.length > count) this.groups.length = count;
    if (count === 0) this.cardOfKind.clear();
  }
}
