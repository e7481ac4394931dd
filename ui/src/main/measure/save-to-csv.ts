// "Save to CSV": the back end shows the save dialog and writes the file; the page says how it went.
import type { Commands } from "../back-end";
import type { ToastFields } from "../toast/toast-store";
import { commandErrorText } from "./command-error";

/** Saves the recorded measurements; a cancelled dialog (null) says nothing. True once a file was written. */
export async function saveToCsv(
  commands: Pick<Commands, "recordMeasurementsToCsv">,
  toast: (fields: ToastFields) => unknown,
): Promise<boolean> {
  try {
    const path = await commands.recordMeasurementsToCsv();
    if (path === null) return false;
    toast({ title: "CSV recorded successfully", description: `File recorded to ${path}`, variant: "default" });
    return true;
  } catch (error) {
    toast({ title: "Error recording CSV", description: commandErrorText(error), variant: "destructive" });
    return false;
  }
}
