// Buttons whose outcome the page learns only from the events that follow.
import { commandErrorText } from "./command-error";

/** The 80 × 96 px button look with its icon above the label. */
export const TALL_BUTTON_CLASS = "h-20 w-24 flex-col [&_svg]:size-10";

/** A click handler that starts `run` once and waits for nothing; a refusal is only logged. */
export function fireAndForget(run: () => Promise<unknown>): () => void {
  return () => {
    run().catch((error: unknown) => {
      // Nothing to show: the page stays as the last events left it.
      console.warn("command refused:", commandErrorText(error));
    });
  };
}
