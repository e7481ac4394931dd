// Renders the toast list. Titles and descriptions are rendered as text, never as markup, since
// they can carry what a device sent.
import {
  Toast,
  TOAST_DURATION_MS,
  ToastClose,
  ToastDescription,
  ToastTitle,
  ToastViewport,
} from "../../components/ui/toast";
import { useToasts, type Toaster } from "./toast-store";

export function ToastArea({ toaster }: { toaster: Toaster }) {
  const toasts = useToasts(toaster);
  return (
    <>
      {toasts.map(({ id, title, description, action, variant, open, onOpenChange, renewals = 0 }) => (
        // The primitive starts a toast's close timer over when its duration changes: a renewed
        // toast alternates between two durations a millisecond apart, so it shows for its full
        // time again without being made anew.
        <Toast
          key={id}
          variant={variant}
          open={open}
          onOpenChange={onOpenChange}
          duration={TOAST_DURATION_MS + (renewals % 2)}
        >
          <div className="grid gap-1">
            {title && <ToastTitle>{title}</ToastTitle>}
            {description && <ToastDescription className="whitespace-pre-line">{description}</ToastDescription>}
          </div>
          {action}
          <ToastClose />
        </Toast>
      ))}
      <ToastViewport />
    </>
  );
}
