// The System tab: the device bar on top, the units and feature switches on the left, x-only
// operation and the linear correction on the right, the autoconfigure line at the foot.
import { useCommands } from "../back-end";
import { useAppStore } from "../store/app-store-provider";
import { AutoconfigureStatus } from "./AutoconfigureStatus";
import { DeviceConnectionRow } from "./DeviceConnectionRow";
import { FeatureSwitch } from "./FeatureSwitch";
import { LinearCorrectionTable } from "./LinearCorrectionTable";
import { UnitsSettings } from "./UnitsSettings";

export function SystemTab() {
  const commands = useCommands();
  const userManagement = useAppStore((s) => s.enableUserManagement);
  const nonlinear = useAppStore((s) => s.enableNonlinearCorrection);
  const skew = useAppStore((s) => s.enableSkewCorrection);
  const xOnly = useAppStore((s) => s.enableXOnlyOperation);

  return (
    <div className="flex flex-col gap-4">
      <DeviceConnectionRow />
      <div className="flex flex-row justify-center gap-8">
        <div className="flex flex-col gap-3">
          <UnitsSettings />
          <FeatureSwitch
            title="User Management:"
            idPrefix="user_management"
            enabled={userManagement}
            request={commands.setEnableUserManagement}
          />
          <FeatureSwitch
            title="2D Calibration:"
            idPrefix="2d"
            enabled={nonlinear}
            disabled={xOnly}
            request={commands.setEnableNonlinearCorrection}
          />
          <FeatureSwitch
            title="Free Skew Correction:"
            idPrefix="skew"
            enabled={skew}
            disabled={xOnly}
            request={commands.setEnableSkewCorrection}
          />
        </div>
        <div className="flex flex-col gap-3">
          <FeatureSwitch
            title="X Only Operation:"
            idPrefix="x_only_operation"
            enabled={xOnly}
            request={commands.setEnableXOnlyOperation}
          />
          <LinearCorrectionTable />
        </div>
      </div>
      <AutoconfigureStatus />
    </div>
  );
}
