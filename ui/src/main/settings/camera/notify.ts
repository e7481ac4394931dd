// How the camera tab reports a failure: a toast in the destructive look.
import type { ToastFields } from "../../toast/toast-store";

export type Notify = (fields: { title: string; description: string }) => void;

export function destructiveNotifier(toast: (fields: ToastFields) => unknown): Notify {
  return (fields) => {
    toast({ ...fields, variant: "destructive" });
  };
}

/** The rejection text of a refused command, as the back end sent it. */
export function rejectionText(error: unknown): string {
  return typeof error === "string" ? error : String(error);
}
