// The toast list: the page's one way of telling the operator about results and failures. It holds
// at most one toast; a closed toast stays in the list until it is replaced or its removal timer
// fires.
import { useSyncExternalStore, type ReactNode } from "react";

export type ToastVariant = "default" | "destructive";

export interface ToastFields {
  title?: string;
  description?: string;
  action?: ReactNode;
  variant?: ToastVariant;
}

export interface ToastRecord extends ToastFields {
  id: string;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** How often the toast was renewed: each renewal shows it for its full time again. */
  renewals?: number;
}

export interface ShownToast {
  id: string;
  dismiss: () => void;
  update: (fields: ToastFields) => void;
  /** Puts new fields into the toast and shows it for its full time again, as a new toast would be. */
  renew: (fields: ToastFields) => void;
}

export type ToastAction =
  | { type: "ADD_TOAST"; toast: ToastRecord }
  | { type: "UPDATE_TOAST"; toast: Partial<ToastRecord> & { id: string } }
  | { type: "DISMISS_TOAST"; toastId?: string }
  | { type: "REMOVE_TOAST"; toastId?: string };

export const TOAST_LIMIT = 1;
/** How long a closed toast stays in the list (1,000 s) before it is removed. */
export const TOAST_REMOVE_DELAY_MS = 1_000_000;

export interface Timers {
  setTimeout(run: () => void, ms: number): unknown;
}

/** The list after one action; pure, so the reducer is testable on its own. */
export function reduceToasts(toasts: ToastRecord[], action: ToastAction): ToastRecord[] {
  switch (action.type) {
    case "ADD_TOAST":
      return [action.toast, ...toasts].slice(0, TOAST_LIMIT);
    case "UPDATE_TOAST":
      return toasts.map((t) => (t.id === action.toast.id ? { ...t, ...action.toast } : t));
    case "DISMISS_TOAST":
      return toasts.map((t) => (action.toastId === undefined || t.id === action.toastId ? { ...t, open: false } : t));
    case "REMOVE_TOAST":
      return action.toastId === undefined ? [] : toasts.filter((t) => t.id !== action.toastId);
  }
}

export interface Toaster {
  toast(fields: ToastFields): ShownToast;
  dismiss(toastId?: string): void;
  list(): ToastRecord[];
  subscribe(listener: () => void): () => void;
}

export function createToaster(timers: Timers = window): Toaster {
  let toasts: ToastRecord[] = [];
  let count = 0;
  const listeners = new Set<() => void>();
  const removalTimers = new Set<string>();

  const dispatch = (action: ToastAction) => {
    toasts = reduceToasts(toasts, action);
    for (const listener of [...listeners]) listener();
  };

  const scheduleRemoval = (toastId: string) => {
    if (removalTimers.has(toastId)) return;
    removalTimers.add(toastId);
    timers.setTimeout(() => {
      removalTimers.delete(toastId);
      dispatch({ type: "REMOVE_TOAST", toastId });
    }, TOAST_REMOVE_DELAY_MS);
  };

  const dismiss = (toastId?: string) => {
    if (toastId === undefined) toasts.forEach((t) => scheduleRemoval(t.id));
    else scheduleRemoval(toastId);
    dispatch({ type: "DISMISS_TOAST", toastId });
  };

  const toast = (fields: ToastFields): ShownToast => {
    count = (count + 1) % Number.MAX_SAFE_INTEGER;
    const id = count.toString();
    dispatch({
      type: "ADD_TOAST",
      toast: {
        ...fields,
        id,
        open: true,
        onOpenChange: (open) => {
          if (!open) dismiss(id);
        },
      },
    });
    let renewals = 0;
    return {
      id,
      dismiss: () => dismiss(id),
      update: (update) => dispatch({ type: "UPDATE_TOAST", toast: { ...update, id } }),
      renew: (update) => dispatch({ type: "UPDATE_TOAST", toast: { ...update, id, renewals: ++renewals } }),
    };
  };

  return {
    toast,
    dismiss,
    list: () => toasts,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** The current toast list of `toaster`, re-rendering on every change. */
export function useToasts(toaster: Toaster): ToastRecord[] {
  return useSyncExternalStore(toaster.subscribe, toaster.list);
}
