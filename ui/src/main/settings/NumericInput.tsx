// A text field for one decimal number, used by the linear correction table and the 2D calibration
// tab. The owner holds the text. Every edit that leaves a number hands it over at once: an emptied
// field stands for its default, a text that reads as a number for that number; any other text is
// refused and the field keeps what it had. Leaving the field, edited or not, rewrites the text with
// the field's decimals and hands the number over once more, as typed, not rounded.
import type { KeyboardEvent } from "react";

import { Input } from "../../components/ui/input";
import { cn } from "../../lib/cn";
import { formatNumber, numberOfText } from "./numeric-text";

export interface NumericInputProps {
  id: string;
  /** What an empty field stands for; also its placeholder. */
  defaultValue: number;
  /** The decimals the text is rewritten with when the field is left. */
  decimals: number;
  /** The text shown; the owner holds it. */
  text: string;
  onTextChange: (text: string) => void;
  /** Receives the number of every accepted edit, and again when the field is left. */
  onValue: (value: number) => void;
  /** Runs when Enter is pressed; the key press then goes no further. Without it Enter does nothing special. */
  onEnter?: () => void;
  disabled?: boolean;
  className?: string;
}

export function NumericInput({ id, defaultValue, decimals, text, onTextChange, onValue, onEnter, disabled, className }: NumericInputProps) {
  const edit = (typed: string) => {
    const value = numberOfText(typed, defaultValue);
    if (value === null) return;
    onTextChange(typed);
    onValue(value);
  };
  const leave = () => {
    const value = numberOfText(text, defaultValue);
    if (value === null) return;
    onTextChange(formatNumber(value, decimals));
    onValue(value);
  };
  const keyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter" || !onEnter) return;
    event.preventDefault();
    event.stopPropagation();
    onEnter();
  };
  return (
    <Input
      id={id}
      type="text"
      inputMode="decimal"
      autoComplete="off"
      spellCheck={false}
      placeholder={formatNumber(defaultValue, decimals)}
      value={text}
      disabled={disabled}
      onChange={(event) => edit(event.target.value)}
      onBlur={leave}
      onKeyDown={keyDown}
      className={cn("text-right tabular-nums slashed-zero", className)}
    />
  );
}
