// A bordered box as wide as its content: its title on top, then its radio buttons in one row, each
// followed by its label.
import type { ReactNode } from "react";

import { cn } from "../../lib/cn";

export interface RadioOption<V extends string> {
  id: string;
  value: V;
  label: string;
  disabled?: boolean;
}

export interface RadioGroupBoxProps<V extends string> {
  title: string;
  name: string;
  options: RadioOption<V>[];
  selected: V;
  onChoose: (value: V) => void;
  disabled?: boolean;
}

export function RadioGroupBox<V extends string>({ title, name, options, selected, onChoose, disabled }: RadioGroupBoxProps<V>) {
  return (
    <fieldset disabled={disabled} className="w-fit rounded-md border border-zinc-300 px-3 pt-1 pb-2">
      <legend className="px-1 text-sm font-medium">{title}</legend>
      <div className="flex flex-row gap-4">
        {options.map((option) => (
          <RadioWithLabel key={option.id} disabled={disabled || option.disabled}>
            <input
              type="radio"
              id={option.id}
              name={name}
              value={option.value}
              checked={option.value === selected}
              disabled={option.disabled}
              // The choice is only asked for: the radios move when the back end reports the change.
              onChange={() => onChoose(option.value)}
              className="size-4 accent-zinc-900"
            />
            <label htmlFor={option.id}>{option.label}</label>
          </RadioWithLabel>
        ))}
      </div>
    </fieldset>
  );
}

function RadioWithLabel({ disabled, children }: { disabled?: boolean; children: ReactNode }) {
  return <div className={cn("flex items-center gap-1.5 text-sm", disabled && "text-zinc-400")}>{children}</div>;
}
