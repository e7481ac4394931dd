// A drop-down of plain texts in the look of the text field, with a placeholder shown while nothing
// is chosen. The web view's own list is used, so it works with the keyboard and every pointer.
import { ChevronDownIcon } from "lucide-react";
import type { ComponentProps } from "react";

import { cn } from "../../lib/cn";

export type NativeSelectProps = Omit<ComponentProps<"select">, "children" | "value"> & {
  value: string;
  placeholder: string;
  options: string[];
};

export function NativeSelect({ value, placeholder, options, className, ...props }: NativeSelectProps) {
  return (
    <div className="relative">
      <select
        value={value}
        className={cn(
          "h-9 w-full appearance-none rounded-md border border-input bg-transparent py-1 pr-8 pl-3 text-sm shadow-xs " +
            "outline-none focus-visible:ring-1 focus-visible:ring-ring disabled:cursor-not-allowed disabled:opacity-50",
          value === "" && "text-muted-foreground",
          className,
        )}
        {...props}
      >
        <option value="" disabled hidden>
          {placeholder}
        </option>
        {options.map((option) => (
          <option key={option} value={option} className="text-foreground">
            {option}
          </option>
        ))}
      </select>
      <ChevronDownIcon
        aria-hidden="true"
        className="pointer-events-none absolute top-1/2 right-3 size-4 -translate-y-1/2 opacity-50"
      />
    </div>
  );
}
