// The small form controls of the camera tab: a bordered section, a labelled check box, a select
// and a number field. Each shows what its owner passes and reports changes; none keeps a value.
import type { ComponentProps, ReactNode } from "react";

import { cn } from "../../../lib/cn";

export function Section({ title, children, className }: { title: string; children: ReactNode; className?: string }) {
  return (
    <section aria-label={title} className={cn("flex flex-col gap-3 rounded-lg border border-zinc-200 p-3", className)}>
      <h3 className="text-sm font-semibold">{title}</h3>
      {children}
    </section>
  );
}

export function CheckboxRow({
  label,
  checked,
  onCheckedChange,
}: {
  label: string;
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
}) {
  return (
    <label className="flex items-center gap-2 text-sm">
      <input
        type="checkbox"
        className="size-4 accent-zinc-900"
        checked={checked}
        onChange={(event) => onCheckedChange(event.target.checked)}
      />
      {label}
    </label>
  );
}

export interface SelectOption {
  value: string;
  label: string;
}

/**
 * A native select. With no matching value it shows the placeholder when the value is empty, and no
 * text otherwise (a value that none of the options has).
 */
export function NativeSelect({
  value,
  options,
  placeholder,
  onValueChange,
  className,
  ...props
}: Omit<ComponentProps<"select">, "value" | "onChange"> & {
  value: string;
  options: SelectOption[];
  placeholder: string;
  onValueChange: (value: string) => void;
}) {
  return (
    <select
      value={value}
      onChange={(event) => onValueChange(event.target.value)}
      className={cn(
        "h-9 min-w-0 rounded-md border border-input bg-transparent px-3 text-sm shadow-xs outline-none " +
          "focus-visible:ring-1 focus-visible:ring-ring invalid:text-muted-foreground",
        className,
      )}
      required
      {...props}
    >
      <option value="" disabled hidden>
        {placeholder}
      </option>
      {/* A value that no option has shows no text (a select would otherwise show its first option). */}
      {value !== "" && !options.some((option) => option.value === value) && <option value={value} hidden />}
      {options.map((option) => (
        <option key={option.value} value={option.value}>
          {option.label}
        </option>
      ))}
    </select>
  );
}

/** A number field that always shows `value`; every edit is reported as typed. */
export function NumberField({
  id,
  label,
  value,
  min,
  max,
  onText,
  labelClassName,
  inputClassName,
}: {
  id: string;
  label: string;
  value: number | string;
  min?: number;
  max?: number;
  onText: (text: string) => void;
  labelClassName?: string;
  inputClassName?: string;
}) {
  return (
    <div className="flex items-center gap-2">
      <label htmlFor={id} className={cn("text-sm", labelClassName)}>
        {label}
      </label>
      <input
        id={id}
        type="number"
        min={min}
        max={max}
        step={1}
        value={value}
        onChange={(event) => onText(event.target.value)}
        className={cn(
          "h-9 rounded-md border border-input bg-transparent px-3 text-sm shadow-xs outline-none " +
            "focus-visible:ring-1 focus-visible:ring-ring",
          inputClassName,
        )}
      />
    </div>
  );
}
