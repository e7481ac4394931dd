// The main page's single copy of the back end's state. Only the event wiring writes it, except
// `settingsOpen` (through `setSettingsOpen`) and `autoLoginUserOnAdd`.
import { createStore, type StoreApi } from "zustand/vanilla";

import type {
  CameraOverlayState,
  DevicePort,
  HardwareAutoconfigureMessage,
  HardwareError,
  LinearAxisConfiguration,
  Measurement,
  NonLinearConfiguration,
  Point,
  SkewState,
  Units,
  User,
} from "../../bindings/generated";
import { unitDisplay } from "./units";

/**
 * A measurement as the store holds it: an in-progress straightness may carry unset (null) points,
 * so that its card always has at least two point rows.
 */
export type StoredMeasurement =
  | Exclude<Measurement, { type: "lineStraightness" }>
  | (Omit<Extract<Measurement, { type: "lineStraightness" }>, "lineStraightness"> & {
      lineStraightness: Omit<Extract<Measurement, { type: "lineStraightness" }>["lineStraightness"], "points"> & {
        points: (Point | null)[];
      };
    });

/** A recorded measurement: never a placeholder of no measurement. */
export type RecordedMeasurement = Exclude<Measurement, { type: "none" }>;

export interface AutoLogin {
  username: string;
  passwordHash: string;
}

export interface AppState {
  hardwareError: HardwareError | null;
  hardwareErrorToastDismiss: () => void;
  enableUserManagement: boolean;
  enableXOnlyOperation: boolean;
  enableNonlinearCorrection: boolean;
  enableSkewCorrection: boolean;
  connectedDevice: DevicePort | null;
  defaultDevice: string | null;
  currentUser: User | null;
  hardwareAutoConfigureMessage: HardwareAutoconfigureMessage | null;
  /** Item 0 of the back end's list, the measurement in progress; none for an empty list. */
  ongoingMeasurement: StoredMeasurement | undefined;
  /** The recorded measurements, oldest first: the same array for as long as none of them changes. */
  recordedMeasurements: RecordedMeasurement[];
  nonLinearCorrection: NonLinearConfiguration | null;
  linearCorrectedPosition: [number | null, number | null];
  nonLinearCorrectedPosition: [number, number] | null;
  skewCorrectedPosition: [number, number] | null;
  skewAdjustmentStatus: SkewState;
  units: Units;
  displayCoefficient: number;
  precision: number;
  unitsSuffix: string;
  usersList: User[];
  linearCorrectionX: LinearAxisConfiguration;
  linearCorrectionY: LinearAxisConfiguration;
  cameraIndex: number | null;
  cameraOverlayState: CameraOverlayState;
  autoLoginUserOnAdd: AutoLogin | null;
  settingsOpen: boolean;
  setSettingsOpen: (open: boolean) => void;
}

export type AppStore = StoreApi<AppState>;

export const NO_HARDWARE_ERROR_TOAST_WARNING =
  "Attempted to dismiss the hardware error toast where no toast exists to dismiss";

/** What `hardwareErrorToastDismiss` is while no hardware-error toast is shown. */
export function dismissNoHardwareErrorToast(): void {
  console.warn(NO_HARDWARE_ERROR_TOAST_WARNING);
}

const INITIAL_UNITS: Units = "millimeters2Dp";

function initialAxisCorrection(): LinearAxisConfiguration {
  return { offset: 0, datumPreset: 0, scale: 0, angleGagePivotDistance: null };
}

export function initialCameraOverlayState(): CameraOverlayState {
  return {
    generatedSourceEnabled: true,
    vectorSourceEnabled: false,
    selectedVectorId: null,
    colorHex: "#FF0000",
    opacity: 1,
    generated: {
      horizontalEnabled: true,
      verticalEnabled: true,
      circleEnabled: true,
      horizontalCount: 1,
      verticalCount: 1,
      circleRadiusPx: 40,
      lineMode: "solid",
      dottedLength: 16,
      dottedGap: 16,
    },
    vectors: [],
  };
}

/** A store with the values every load starts from, until the state refresh arrives. */
export function createAppStore(): AppStore {
  return createStore<AppState>()((set) => ({
    hardwareError: null,
    hardwareErrorToastDismiss: dismissNoHardwareErrorToast,
    enableUserManagement: false,
    enableXOnlyOperation: false,
    enableNonlinearCorrection: false,
    enableSkewCorrection: false,
    connectedDevice: null,
    defaultDevice: null,
    currentUser: null,
    hardwareAutoConfigureMessage: null,
    ongoingMeasurement: { type: "none" },
    recordedMeasurements: [],
    nonLinearCorrection: null,
    linearCorrectedPosition: [null, null],
    nonLinearCorrectedPosition: null,
    skewCorrectedPosition: null,
    skewAdjustmentStatus: "none",
    units: INITIAL_UNITS,
    ...unitDisplay(INITIAL_UNITS),
    usersList: [],
    linearCorrectionX: initialAxisCorrection(),
    linearCorrectionY: initialAxisCorrection(),
    cameraIndex: null,
    cameraOverlayState: initialCameraOverlayState(),
    autoLoginUserOnAdd: null,
    settingsOpen: false,
    setSettingsOpen: (open) => set({ settingsOpen: open }),
  }));
}
