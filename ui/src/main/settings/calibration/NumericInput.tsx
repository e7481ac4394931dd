// A text field for one decimal number. The owner holds the text; only text that reads as a number
// is taken, an emptied field stands for its default, and leaving the field writes the number out
// with the field's decimals.
import type { KeyboardEvent } from "react";

import { Input } from "../../../components/ui/input";
import { cn } from "../../../lib/cn";

/** An optional sign, then digits with an optional point and more digits, or a point and at least one digit. */
export const NUMBER_PATTERN = /^[+-]?([0-9]+([.][0-9]*)?|[.][0-9]+)$/;

export interface NumericInputProps {
  id: string;
  defaultValue: number;
  decimals: number;
  text: string;
  onTextChange: (text: string) => void;
  onValue: (value: number) => void;
  onEnter?: () => void;
  disabled?: boolean;
  className?: string;
}

export function NumericInput({ id, defaultValue, decimals, text, onTextChange, onValue, onEnter, disabled, className }: NumericInputProps) {
  const edit = (typed: string) => {
    if (typed === "") {
      onTextChange(typed);
      onValue(defaultValue);
    } else if (NUMBER_PATTERN.test(typed)) {
      onTextChange(typed);
      onValue(Number(typed));
    }
    // Anything else is refused: the field keeps its text.
  };
  const leave = () => {
    const value = text === "" ? defaultValue : Number(text);
    onTextChange(value.toFixed(decimals));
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
      inputMode="decimal"
      placeholder={defaultValue.toFixed(decimals)}
      value={text}
      disabled={disabled}
      onChange={(event) => edit(event.target.value)}
      onBlur={leave}
      onKeyDown={keyDown}
      className={cn("text-right font-mono tabular-nums slashed-zero", className)}
    />
  );
}
