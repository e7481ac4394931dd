// The question before recorded measurements that are not saved are thrown away: save them first,
// discard them, or go back. The program asks the same when its main window is closed.
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";

export type UnsavedAnswer = "save" | "discard" | "goBack";

export function unsavedMeasurementsText(unsaved: number): string {
  return unsaved === 1
    ? "1 recorded measurement has not been saved to CSV. Clearing without saving loses it."
    : `${unsaved} recorded measurements have not been saved to CSV. Clearing without saving loses them.`;
}

export interface UnsavedQuestionProps {
  /** How many records are not saved; null while the question is not asked. */
  unsaved: number | null;
  answer: (answer: UnsavedAnswer) => void;
}

/** Escape, the close control and a click outside all go back. */
export function UnsavedQuestion({ unsaved, answer }: UnsavedQuestionProps) {
  return (
    <Dialog open={unsaved !== null} onOpenChange={(open) => !open && answer("goBack")}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Save the recorded measurements before clearing them?</DialogTitle>
          <DialogDescription>{unsavedMeasurementsText(unsaved ?? 0)}</DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" onClick={() => answer("goBack")}>
            Go Back
          </Button>
          <Button variant="destructive" onClick={() => answer("discard")}>
            Discard
          </Button>
          <Button onClick={() => answer("save")}>Save to CSV</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
