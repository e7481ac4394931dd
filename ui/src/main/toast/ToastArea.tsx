// Renders the toast list. Titles and descriptions are rendered as text, never as markup, since
// they can carry what a device sent.
import { Toast, ToastClose, ToastDescription, ToastTitle, ToastViewport } from "../../components/ui/toast";
import { useToasts, type Toaster } from "./toast-store";

export function ToastArea({ toaster }: { toaster: Toaster }) {
  const toasts = useToasts(toaster);
  return (
    <>
      {toasts.map(({ id, title, description, action, variant, open, onOpenChange }) => (
        <Toast key={id} variant={variant} open={open} onOpenChange={onOpenChange}>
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
