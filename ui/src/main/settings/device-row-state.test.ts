import { describe, expect, it } from "vitest";

import type { DevicePort } from "../../bindings/generated";
import { deviceEntries, deviceLabel, initialDeviceRowState, reduceDeviceRow, type DeviceRowState } from "./device-row-state";

const A: DevicePort = { type: "lunetV3", comPort: "/dev/ttyUSB0", baudRate: "b115200", fwVersion: "3.1" };
const B: DevicePort = { type: "vornixV3", comPort: "/dev/ttyACM1", baudRate: "b9600", fwVersion: "v3.0.7" };

describe("device labels", () => {
  it.each<[DevicePort, string]>([
    [A, "Lunet v3 (fw: 3.1) @/dev/ttyUSB0"],
    [{ ...A, type: "lunetV4", fwVersion: "4.0 beta" }, "Lunet v4 (fw: 4.0 beta) @/dev/ttyUSB0"],
    [B, "Vornix v3 (fw: v3.0.7) @/dev/ttyACM1"],
  ])("%j reads %s", (device, label) => {
    expect(deviceLabel(device)).toBe(label);
  });
});

describe("device entries", () => {
  it.each<[string, DevicePort | null, DevicePort[], string | null, string[]]>([
    ["connected: only the connected device", B, [A], "/dev/ttyUSB0", ["/dev/ttyACM1"]],
    ["listed devices in list order", null, [B, A], "/dev/ttyUSB0", ["/dev/ttyACM1", "/dev/ttyUSB0"]],
    ["empty list: the bare default port", null, [], "COM7", ["COM7"]],
    ["nothing known", null, [], null, []],
  ])("%s", (_name, connected, ports, defaultDevice, values) => {
    expect(deviceEntries(connected, ports, defaultDevice).map((e) => e.value)).toEqual(values);
  });

  it("labels the bare default port with its name", () => {
    expect(deviceEntries(null, [], "COM7")).toEqual([{ value: "COM7", label: "COM7" }]);
  });
});

describe("device row state", () => {
  const idle: DeviceRowState = initialDeviceRowState(null);

  it("a list selects the default device when nothing is selected, and only then", () => {
    const first = reduceDeviceRow(idle, { type: "portsArrived", ports: [B, A], defaultDevice: A.comPort });
    expect(first.selection).toBe(A);
    const chosenB = reduceDeviceRow(first, { type: "chosen", comPort: B.comPort });
    expect(reduceDeviceRow(chosenB, { type: "portsArrived", ports: [A, B], defaultDevice: A.comPort }).selection).toBe(B);
    expect(reduceDeviceRow(idle, { type: "portsArrived", ports: [B], defaultDevice: A.comPort }).selection).toBeNull();
  });

  it("choosing a port that is not listed selects nothing", () => {
    const listed = reduceDeviceRow(idle, { type: "portsArrived", ports: [B], defaultDevice: null });
    expect(reduceDeviceRow(listed, { type: "chosen", comPort: "COM7" }).selection).toBeNull();
  });

  it("a connected device is selected and ends the attempt; a disconnect reselects the listed default", () => {
    const connecting = reduceDeviceRow({ ...idle, ports: [A, B], selection: B }, { type: "connectStarted" });
    const connected = reduceDeviceRow(connecting, { type: "deviceStateChanged", connectedDevice: B, defaultDevice: B.comPort });
    expect(connected).toMatchObject({ selection: B, connecting: false });
    const disconnected = reduceDeviceRow(
      { ...connected, selection: A },
      { type: "deviceStateChanged", connectedDevice: null, defaultDevice: B.comPort },
    );
    expect(disconnected.selection).toBe(B);
    const neither = reduceDeviceRow(disconnected, { type: "deviceStateChanged", connectedDevice: null, defaultDevice: null });
    expect(neither).toBe(disconnected);
  });

  it("a failed attempt leaves the selection and makes the row usable again", () => {
    const connecting = reduceDeviceRow({ ...idle, ports: [A], selection: A }, { type: "connectStarted" });
    expect(connecting.connecting).toBe(true);
    expect(reduceDeviceRow(connecting, { type: "connectFailed" })).toMatchObject({ selection: A, connecting: false });
  });
});
