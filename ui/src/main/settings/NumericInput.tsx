// A text field for one decimal number. The text is free while typing; the number it stands for is
// handed over only when the edit is committed (Enter or leaving the field), and only when the text
// was changed since the last commit, so neither half-typed values nor the rounded text of an
// unedited field ever reach the owner. A text that is not a number is marked and never handed over.
import { useRef, type KeyboardEvent } from "react";

import { Input } from "../../components/ui/input";
import { cn } from "../../lib/cn";
import { formatNumber, numberOfText } from "./numeric-text";

export interface NumericInputProps {
  id: string;
  /** What an empty field stands for; also its placeholder. */
  defaultValue: number;
  /** The decimals the text is rewritten with on commit. */
  decimals: number;
  /** The text shown; the owner holds it. */
  text: string;
  onTextChange: (text: string) => void;
  /** Receives the committed number as typed, not rounded to the shown decimals. */
  onCommit?: (value: number) => void;
  /** Runs after the commit when Enter is pressed; the key press then goes no further. */
  onEnter?: () => void;
  disabled?: boolean;
  className?: string;
}

export function NumericInput({
  id,
  defaultValue,
  decimals,
  text,
  onTextChange,
  onCommit,
  onEnter,
  disabled,
  className,
}: NumericInputProps) {
  // The text as it stood after the last commit (or when the field was made).
  const committedText = useRef(text);
  const invalid = numberOfText(text, defaultValue) === null;

  const commit = () => {
    const value = numberOfText(text, defaultValue);
    if (value === null) return;
    const changed = text !== committedText.current;
    const shown = formatNumber(value, decimals);
    committedText.current = shown;
    if (shown !== text) onTextChange(shown);
    if (changed) onCommit?.(value);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    commit();
    if (onEnter) {
      event.preventDefault();
      event.stopPropagation();
      onEnter();
    }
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
      aria-invalid={invalid || undefined}
      onChange={(event) => onTextChange(event.target.value)}
      onBlur={commit}
      onKeyDown={onKeyDown}
      className={cn(
        "h-8 text-right tabular-nums slashed-zero aria-invalid:border-red-600 aria-invalid:ring-1 aria-invalid:ring-red-600",
        className,
      )}
    />
  );
}
