// The heights of the groups of recorded cards, drawn or not: the height each had when it was last
// drawn, or, for one never drawn, the sum of its cards' heights as cards of their kinds have
// measured so far. A list that is cleared forgets them.
import type { RecordedMeasurement } from "../store/app-store";

/** The height of a card of a kind no card has shown yet. */
const UNKNOWN_CARD_HEIGHT_PX = 120;

/** The groups [from, to] of a column, by index; empty when `to` < `from`. */
export interface GroupRange {
  from: number;
  to: number;
}

export class GroupHeights {
  private measured: (number | undefined)[] = [];
  private estimated: (number | undefined)[] = [];
  private readonly cardOfKind = new Map<RecordedMeasurement["type"], number>();

  constructor(
    private readonly cardsPerGroup: number,
    /** The space between two groups, and between two cards of a group. */
    readonly gapPx: number,
  ) {}

  /** The height of group `index` of `recorded`. */
  height(index: number, recorded: readonly RecordedMeasurement[]): number {
    const known = this.measured[index] ?? this.estimated[index];
    if (known !== undefined) return known;
    const start = index * this.cardsPerGroup;
    const end = Math.min(recorded.length, start + this.cardsPerGroup);
    let height = this.gapPx * Math.max(0, end - start - 1);
    for (let i = start; i < end; i += 1) height += this.cardOfKind.get(recorded[i].type) ?? UNKNOWN_CARD_HEIGHT_PX;
    this.estimated[index] = height;
    return height;
  }

  /** How many kinds of card have been measured. */
  get kindsMeasured(): number {
    return this.cardOfKind.size;
  }

  /** Takes the height of drawn group `index` and of its cards (its children, in order); returns the group's. */
  measure(index: number, group: HTMLElement, cards: readonly RecordedMeasurement[]): number {
    const height = group.offsetHeight;
    this.measured[index] = height;
    const firstOfKinds = this.cardOfKind.size === 0;
    Array.from(group.children).forEach((element, i) => {
      if (cards[i] !== undefined) this.cardOfKind.set(cards[i].type, (element as HTMLElement).offsetHeight);
    });
    // The first cards measured size every group never drawn again; later ones only the groups
    // estimated from then on, so that no empty space above the view changes under the operator.
    if (firstOfKinds) this.estimated = [];
    return height;
  }

  /** Forgets the groups from `count` on: the list has no more groups than that. */
  keepGroups(count: number): void {
    if (this.measured.length > count) this.measured.length = count;
    if (this.estimated.length > count) this.estimated.length = count;
    // The last group may have grown since it was estimated.
    if (count > 0) this.estimated[count - 1] = undefined;
    if (count === 0) {
      this.cardOfKind.clear();
      this.measured = [];
      this.estimated = [];
    }
  }

  /** The groups of the `count` in a column that reach into [top, bottom] (in the column's own pixels). */
  groupsWithin(count: number, recorded: readonly RecordedMeasurement[], top: number, bottom: number): GroupRange {
    let from = count;
    let to = -1;
    let y = 0;
    for (let g = 0; g < count && y <= bottom; g += 1) {
      const end = y + this.height(g, recorded);
      if (end >= top) {
        from = Math.min(from, g);
        to = g;
      }
      y = end + this.gapPx;
    }
    return from <= to ? { from, to } : { from: 0, to: -1 };
  }
}
