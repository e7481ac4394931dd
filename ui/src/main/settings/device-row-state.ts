// What the device row holds between renders, and how each happening changes it. Pure, so the rules
// can be tested without a page.
import type { DevicePort } from "../../bindings/generated";

export interface DeviceRowState {
  /** The latest list from polling, in the order received. */
  ports: DevicePort[];
  selection: DevicePort | null;
  /** A connection attempt started by Connect is under way. */
  connecting: boolean;
}

export type DeviceRowAction =
  | { type: "portsArrived"; ports: DevicePort[]; defaultDevice: string | null }
  | { type: "deviceStateChanged"; connectedDevice: DevicePort | null; defaultDevice: string | null }
  | { type: "chosen"; comPort: string }
  | { type: "connectStarted" }
  | { type: "connectFailed" };

export function initialDeviceRowState(connectedDevice: DevicePort | null): DeviceRowState {
  return { ports: [], selection: connectedDevice, connecting: false };
}

function listed(ports: DevicePort[], comPort: string | null): DevicePort | null {
  return comPort === null ? null : (ports.find((port) => port.comPort === comPort) ?? null);
}

export function reduceDeviceRow(state: DeviceRowState, action: DeviceRowAction): DeviceRowState {
  switch (action.type) {
    case "portsArrived":
      return {
        ...state,
        ports: action.ports,
        selection: state.selection ?? listed(action.ports, action.defaultDevice),
      };
    case "deviceStateChanged":
      if (action.connectedDevice !== null) return { ...state, selection: action.connectedDevice, connecting: false };
      if (action.defaultDevice !== null) return { ...state, selection: listed(state.ports, action.defaultDevice) };
      return state;
    case "chosen":
      // The bare default-port entry is not in the list, so it never becomes a selection.
      return { ...state, selection: listed(state.ports, action.comPort) };
    case "connectStarted":
      return { ...state, connecting: true };
    case "connectFailed":
      return { ...state, connecting: false };
  }
}

export interface DeviceEntry {
  value: string;
  label: string;
}

const KIND_NAMES: Record<DevicePort["type"], string> = {
  lunetV3: "Lunet v3",
  lunetV4: "Lunet v4",
  vornixV3: "Vornix v3",
};

export function deviceLabel(device: DevicePort): string {
  return `${KIND_NAMES[device.type]} (fw: ${device.fwVersion}) @${device.comPort}`;
}

/** The select's entries: the connected device alone, else the listed ones, else the bare default port. */
export function deviceEntries(
  connectedDevice: DevicePort | null,
  ports: DevicePort[],
  defaultDevice: string | null,
): DeviceEntry[] {
  const entry = (device: DevicePort) => ({ value: device.comPort, label: deviceLabel(device) });
  if (connectedDevice !== null) return [entry(connectedDevice)];
  if (ports.length > 0) return ports.map(entry);
  if (defaultDevice !== null) return [{ value: defaultDevice, label: defaultDevice }];
  return [];
}
