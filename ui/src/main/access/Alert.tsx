// A boxed notice in the form: the default look for a success, the destructive look for a failure.
import { cva, type VariantProps } from "class-variance-authority";
import type { ReactNode } from "react";

const alertVariants = cva("rounded-lg border px-4 py-3 text-sm", {
  variants: {
    variant: {
      default: "border-border bg-background text-foreground",
      destructive: "border-red-600/50 bg-background text-red-600",
    },
  },
  defaultVariants: { variant: "default" },
});

export function Alert({ variant, children }: VariantProps<typeof alertVariants> & { children: ReactNode }) {
  return (
    <div role={variant === "destructive" ? "alert" : "status"} data-variant={variant ?? "default"} className={alertVariants({ variant })}>
      {children}
    </div>
  );
}
