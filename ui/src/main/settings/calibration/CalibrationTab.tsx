// The "2D Calibration" tab of the settings dialog: the set-up of the nonlinear calibration grid,
// the live positions and the grid itself, recorded point by point. The grid lives in the back end;
// the tab shows what its events put into the store and changes it only through commands.
import { useAppStoreFields } from "../../store/app-store-provider";
import { drawableGrid, MAX_DRAWN_POINTS } from "./calibration-grid";
import { CalibrationGrid } from "./CalibrationGrid";
import { CalibrationParameters } from "./CalibrationParameters";
import { CalibrationReadout } from "./CalibrationReadout";
import { useMessageLine } from "./message-line";

export function CalibrationTab() {
  const { calibration, units, displayCoefficient } = useAppStoreFields((s) => ({
    calibration: s.nonLinearCorrection,
    units: s.units,
    displayCoefficient: s.displayCoefficient,
  }));
  const messageLine = useMessageLine();
  const cells = calibration && drawableGrid(calibration);

  return (
    <div className="flex flex-col items-center gap-4">
      {calibration === null && (
        <p className="text-center text-sm">
          Nonlinear calibration has not been completed. Please set the parameters below and start calibration.
        </p>
      )}
      <CalibrationParameters calibration={calibration} units={units} displayCoefficient={displayCoefficient} messageLine={messageLine} />
      <CalibrationReadout />
      {calibration !== null &&
        (cells ? (
          <CalibrationGrid calibration={calibration} cells={cells} reportFailure={messageLine.reportFailure} />
        ) : (
          <p className="text-center text-sm text-red-600">
            This calibration's grid cannot be drawn: it needs a positive increment and at most {MAX_DRAWN_POINTS} points.
          </p>
        ))}
    </div>
  );
}
