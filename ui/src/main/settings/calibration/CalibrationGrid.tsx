// The calibration grid: the cells (blue once all four corners are recorded) and, over them, one
// button per point that records or clears it. A point is recorded only when the table stands
// within the tolerance of its nominal position; otherwise it flashes red and nothing is sent.
import { useEffect, useRef, useState } from "react";

import type { NonLinearConfiguration } from "../../../bindings/generated";
import { cn } from "../../../lib/cn";
import { useCommands } from "../../back-end";
import { useAppStoreApi } from "../../store/app-store-provider";
import { canToggle, isCalibrated, isCellComplete, toleranceVerdict, type GridCells } from "./calibration-grid";

/** After a click every point waits this long, so a double click cannot send twice. */
export const CLICK_COOL_DOWN_MS = 500;
/** How long a rejected point stays red. */
export const REJECTED_SHOWN_MS = 1_000;

// One cell is 1 rem with 0.1 rem between cells; a point sits on the corner where four cells meet.
const PITCH_REM = 1.1;
const CELL_REM = 1;

export interface CalibrationGridProps {
  calibration: NonLinearConfiguration;
  cells: GridCells;
  /** Where a refused record or clear is reported. */
  reportFailure: (outcome: Promise<unknown>) => Promise<void>;
}

export function CalibrationGrid({ calibration, cells, reportFailure }: CalibrationGridProps) {
  const commands = useCommands();
  const store = useAppStoreApi();
  const [rejected, setRejected] = useState<{ i: number; j: number } | null>(null);
  const [coolingDown, setCoolingDown] = useState(false);
  const rejectedTimer = useRef<number | undefined>(undefined);
  const coolDownTimer = useRef<number | undefined>(undefined);
  useEffect(
    () => () => {
      window.clearTimeout(rejectedTimer.current);
      window.clearTimeout(coolDownTimer.current);
    },
    [],
  );

  const counts = calibration.countCalibrationPoints;
  const { nx, ny } = cells;

  const click = (i: number, j: number) => {
    if (!canToggle(counts, i, j)) return;
    setCoolingDown(true);
    window.clearTimeout(coolDownTimer.current);
    coolDownTimer.current = window.setTimeout(() => setCoolingDown(false), CLICK_COOL_DOWN_MS);

    if (isCalibrated(counts, i, j)) {
      void reportFailure(commands.unsetNonlinearPlanarReferencePos(i, j));
      return;
    }
    // The table's position at this moment, in millimetres whatever the display units.
    const verdict = toleranceVerdict(store.getState().linearCorrectedPosition, i, j, calibration.referenceDistance);
    if (verdict === "no-position") return;
    if (verdict === "rejected") {
      setRejected({ i, j });
      window.clearTimeout(rejectedTimer.current);
      rejectedTimer.current = window.setTimeout(() => setRejected(null), REJECTED_SHOWN_MS);
      return;
    }
    void reportFailure(commands.setNonlinearPlanarReferencePos(i, j));
  };

  // Rows are listed from the top, so the datum's row j = 0 is drawn at the bottom.
  const cellRows = Array.from({ length: ny }, (_, r) => ny - 1 - r);
  const pointRows = Array.from({ length: ny + 1 }, (_, r) => ny - r);
  const columns = (n: number) => ({ gridTemplateColumns: `repeat(${n}, ${CELL_REM}rem)`, gap: `${PITCH_REM - CELL_REM}rem` });

  return (
    <div className="flex max-h-[60vh] w-full overflow-auto p-4">
      <div role="group" aria-label="Calibration grid" className="relative m-auto" style={{ padding: "0.5rem" }}>
        <div className="grid" style={{ ...columns(nx), minHeight: `${CELL_REM}rem` }} aria-hidden="true">
          {cellRows.flatMap((j) =>
            Array.from({ length: nx }, (_, i) => (
              <div
                key={`${i},${j}`}
                data-cell={`${i},${j}`}
                data-complete={isCellComplete(counts, i, j) || undefined}
                className={cn(
                  "size-4 rounded-sm border border-gray-200 transition-colors duration-200",
                  isCellComplete(counts, i, j) ? "bg-blue-500" : "bg-white",
                )}
              />
            )),
          )}
        </div>
        <div className="absolute top-0 left-0 grid" style={{ ...columns(nx + 1), padding: "0.5rem", transform: "translate(-0.5rem, -0.5rem)" }}>
          {pointRows.flatMap((j) =>
            Array.from({ length: nx + 1 }, (_, i) => {
              const calibrated = isCalibrated(counts, i, j);
              const clickable = canToggle(counts, i, j);
              const isRejected = rejected?.i === i && rejected.j === j;
              return (
                <button
                  key={`${i},${j}`}
                  type="button"
                  aria-label={`Point ${i}, ${j}`}
                  data-point-state={isRejected ? "rejected" : calibrated ? "calibrated" : clickable ? "clickable" : "idle"}
                  disabled={coolingDown || !clickable}
                  onClick={() => click(i, j)}
                  className={cn(
                    "size-4 rounded-full transition-colors duration-200 outline-none focus-visible:ring-1 focus-visible:ring-ring",
                    isRejected
                      ? "bg-red-500"
                      : calibrated
                        ? "bg-blue-500 hover:bg-blue-700"
                        : clickable
                          ? "bg-gray-400 hover:bg-gray-500 disabled:opacity-50"
                          : "bg-gray-200 disabled:opacity-50",
                  )}
                />
              );
            }),
          )}
        </div>
      </div>
    </div>
  );
}
