// The System tab: the device bar on top, the units and feature switches on the left, x-only
// operation and the linear correction on the right, the autoconfigure line at the foot.
import { useStore } from "zustand";

import { useCommands } from "../back-end";
import type { AppStore } from "../store/app-store";
import { AutoconfigureStatus } from "./AutoconfigureStatus";
import { DeviceConnectionRow } from "./DeviceConnectionRow";
import { FeatureSwitch } from "./FeatureSwitch";
import { LinearCorrectionTable } from "./LinearCorrectionTable";
import { UnitsSettings } from "./UnitsSettings";

export function SystemTab({ store }: { store: AppStore }) {
  const commands = useCommands();
  const userManagement = useStore(store, (s) => s.enableUserManagement);
  const nonlinear = useStore(store, (s) => s.enableNonlinearCorrection);
  const skew = useStore(store, (s) => s.enableSkewCorrection);
  const xOnly = useStore(store, (s) => s.enableXOnlyOperation);

  return (
    <div className="flex flex-col gap-4">
      <DeviceConnectionRow store={store} />
      <div className="flex flex-row justify-center gap-8">
        <div className="flex flex-col gap-3">
          <UnitsSettings store={store} />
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
          <LinearCorrectionTable store={store} />
        </div>
      </div>
      <AutoconfigureStatus store={store} />
    </div>
  );
}
