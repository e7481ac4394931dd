// The red message line under the calibration buttons: a refusal's text, cleared 10 s later or at
// once by the next success.
import { useCallback, useEffect, useRef, useState } from "react";

export const MESSAGE_SHOWN_MS = 10_000;

export interface MessageLine {
  message: string;
  /** Shows `text` for 10 s, replacing whatever the line showed. */
  show: (text: string) => void;
  /** Empties the line on success; shows the rejection text on failure. */
  report: (outcome: Promise<unknown>) => Promise<void>;
  /** Shows the rejection text on failure; a success leaves the line as it is. */
  reportFailure: (outcome: Promise<unknown>) => Promise<void>;
}

const rejectionText = (error: unknown) => (typeof error === "string" ? error : String(error));

export function useMessageLine(): MessageLine {
  const [message, setMessage] = useState("");
  const timer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(timer.current), []);

  const show = useCallback((text: string) => {
    window.clearTimeout(timer.current);
    setMessage(text);
    timer.current = window.setTimeout(() => setMessage(""), MESSAGE_SHOWN_MS);
  }, []);
  const report = useCallback(
    (outcome: Promise<unknown>) =>
      outcome.then(
        () => {
          window.clearTimeout(timer.current);
          setMessage("");
        },
        (error: unknown) => show(rejectionText(error)),
      ),
    [show],
  );
  const reportFailure = useCallback(
    (outcome: Promise<unknown>) => outcome.then(() => {}, (error: unknown) => show(rejectionText(error))),
    [show],
  );
  return { message, show, report, reportFailure };
}
