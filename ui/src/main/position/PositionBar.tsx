// The live X/Y read-out under the two panels.
import { useLayoutEffect, useRef, type ReactNode } from "react";

import { cn } from "../../lib/cn";
import type { AppState } from "../store/app-store";
import { useAppStoreApi, useAppStoreFields } from "../store/app-store-provider";
import { formatLength } from "../store/units";
import { POSITION_TEXT_CLASS, shownPosition } from "./position-display";
import { NonlinearStatusIcon, SkewStatusIcon } from "./StatusIcons";

/** The text of one axis's value: its position in the display's units, or "No Data". */
function axisText(state: AppState, axis: "X" | "Y"): string {
  const value = shownPosition(state).pair[axis === "X" ? 0 : 1];
  return value === null ? "No Data" : formatLength(value, state);
}

/**
 * One axis's value. Its text is written into its box from the store as the position moves, some
 * thirty times a second, so that a new position costs the page no render of the bar; its colour,
 * which seldom changes, is drawn as the rest is.
 */
function ValueBox({ axis, colorClass }: { axis: "X" | "Y"; colorClass: string }) {
  const store = useAppStoreApi();
  const box = useRef<HTMLOutputElement>(null);
  useLayoutEffect(() => {
    const show = () => {
      const text = axisText(store.getState(), axis);
      const shown = box.current?.firstChild;
      // The text node's own text is changed, not the box's: a new node is laid out and painted anew.
      if (shown instanceof Text) {
        if (shown.data !== text) shown.data = text;
      } else if (box.current !== null) {
        box.current.textContent = text;
      }
    };
    show();
    return store.subscribe(show);
  }, [store, axis]);
  return (
    <output
      ref={box}
      aria-label={`${axis} position`}
      className={cn(
        "h-12 w-48 rounded-md border-2 border-zinc-800 bg-zinc-400 p-1 text-right font-mono text-3xl",
        colorClass,
      )}
    />
  );
}

/**
 * The values in a box of their own size (`contain: size layout`), one 48 px box or two with 8 px
 * between: a new position then lays out and repaints the values alone. Without it the web view
 * repaints the whole bar around them at every position, since they might change its size. Each
 * value keeps its label in front of it, in the reading order "X: value Y: value", drawn to its left
 * over the column that the labels' hidden twins (their text drawn by the style alone) hold open
 * outside the box.
 */
function ValuesBox({ children, rows }: { children: ReactNode; rows: 1 | 2 }) {
  return (
    <div className={cn("flex w-48 flex-col gap-y-2 [contain:size_layout]", rows === 1 ? "h-12" : "h-[104px]")}>
      {children}
    </div>
  );
}

function LabelledValue({ axis, children }: { axis: string; children: ReactNode }) {
  return (
    <div className="relative flex h-12">
      <span className="absolute top-0 right-full mr-5 flex h-12 items-center text-2xl">{axis}:</span>
      {children}
    </div>
  );
}

/** The labels' twins' text, drawn by the style alone: the page's text and its queries find only the labels. */
const TWIN_TEXT: Record<string, string> = { X: "before:content-['X:']", Y: "before:content-['Y:']" };

/** Holds the labels' column open beside the values box; hidden, so that it is neither seen nor read. */
function LabelColumn({ axes }: { axes: ("X" | "Y")[] }) {
  return (
    <div className="invisible grid auto-rows-[48px] gap-y-2" aria-hidden="true">
      {axes.map((axis) => (
        <span key={axis} className={cn("self-center text-right text-2xl", TWIN_TEXT[axis])} />
      ))}
    </div>
  );
}

export function PositionBar() {
  const state = useAppStoreFields((s) => ({
    color: shownPosition(s).color,
    enableSkewCorrection: s.enableSkewCorrection,
    enableNonlinearCorrection: s.enableNonlinearCorrection,
    enableXOnlyOperation: s.enableXOnlyOperation,
  }));
  const { color } = state;
  const colorClass = POSITION_TEXT_CLASS[color];

  if (state.enableXOnlyOperation) {
    return (
      <div className="flex flex-row gap-5" data-position-color={color}>
        <LabelColumn axes={["X"]} />
        <ValuesBox rows={1}>
          <LabelledValue axis="X">
            <ValueBox axis="X" colorClass={colorClass} />
          </LabelledValue>
        </ValuesBox>
      </div>
    );
  }
  return (
    <div className="grid grid-cols-[auto_192px_auto] gap-x-5" data-position-color={color}>
      <LabelColumn axes={["X", "Y"]} />
      <ValuesBox rows={2}>
        <LabelledValue axis="X">
          <ValueBox axis="X" colorClass={colorClass} />
        </LabelledValue>
        <LabelledValue axis="Y">
          <ValueBox axis="Y" colorClass={colorClass} />
        </LabelledValue>
      </ValuesBox>
      <div className="flex items-center justify-center gap-2 px-1">
        {state.enableNonlinearCorrection && <NonlinearStatusIcon />}
        {state.enableSkewCorrection && <SkewStatusIcon />}
      </div>
    </div>
  );
}
