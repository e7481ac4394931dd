// The foot line of the System tab: the device's autoconfigure prompt, or its completion.
import { useAppStore } from "../store/app-store-provider";

export function AutoconfigureStatus() {
  const message = useAppStore((s) => s.hardwareAutoConfigureMessage);
  return (
    <p role="status" aria-label="Autoconfigure status" className="min-h-5 w-80 text-sm">
      {message?.type === "pending" && message.message}
      {message?.type === "success" && <span className="text-green-600">Configuration complete</span>}
    </p>
  );
}
