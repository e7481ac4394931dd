// The device bar at the top of the System tab: the detected devices, Connect or Disconnect, and
// Auto-Configure. While it is shown and nothing is connected it polls the back end for the devices
// on the serial ports; hiding it, connecting, or a new poll stops the running one.
import { useCallback, useEffect, useReducer, useRef } from "react";

import { Channel } from "../../bindings/bridge";
import type { DevicePort } from "../../bindings/generated";
import { Button } from "../../components/ui/button";
import { useCommands } from "../back-end";
import { useAppStore, useAppStoreApi } from "../store/app-store-provider";
import { toast } from "../toast/toaster";
import { deviceEntries, initialDeviceRowState, reduceDeviceRow } from "./device-row-state";

const PLACEHOLDER = "Select Teravane device";

function reportPortsError(error: string): void {
  console.error(`Error occurred: ${error}`);
  toast({ title: "Device Ports Error", description: `Failed to retrieve available device ports:\n${error}`, variant: "default" });
}

export function DeviceConnectionRow() {
  const commands = useCommands();
  const store = useAppStoreApi();
  const connectedDevice = useAppStore((s) => s.connectedDevice);
  const defaultDevice = useAppStore((s) => s.defaultDevice);
  const [state, dispatch] = useReducer(reduceDeviceRow, connectedDevice, initialDeviceRowState);
  const { ports, selection, connecting } = state;

  // The id of the running poll's refresh channel; null while none runs.
  const pollingId = useRef<number | null>(null);

  const stopPolling = useCallback((): Promise<unknown> => {
    const id = pollingId.current;
    if (id === null) return Promise.resolve();
    pollingId.current = null;
    return commands.stopTask(id).catch((error: unknown) => console.warn("could not stop the device poll:", error));
  }, []);

  // The connected or default device, as the store reports it, moves the selection.
  useEffect(() => {
    dispatch({ type: "deviceStateChanged", connectedDevice, defaultDevice });
  }, [connectedDevice, defaultDevice]);

  // A connection the back end could not open ends the attempt; the row is usable again.
  useEffect(
    () =>
      store.subscribe((now, before) => {
        if (now.hardwareError !== before.hardwareError && now.hardwareError?.type === "lunetConnectionFailed") {
          dispatch({ type: "connectFailed" });
        }
      }),
    [store],
  );

  const isConnected = connectedDevice !== null;
  const selectedPort = selection?.comPort ?? null;
  useEffect(() => {
    if (isConnected || connecting) return;
    const onRefresh = new Channel<DevicePort[]>((list) => {
      // A list still on its way from a stopped poll is not news.
      if (pollingId.current !== onRefresh.id) return;
      dispatch({ type: "portsArrived", ports: list, defaultDevice: store.getState().defaultDevice });
    });
    const onError = new Channel<string>((error) => {
      if (pollingId.current === onRefresh.id) reportPortsError(error);
    });
    pollingId.current = onRefresh.id;
    commands.pollAvailablePorts(onRefresh, onError).catch((error: unknown) => {
      console.warn("device polling ended with an error:", error);
    });
    return () => void stopPolling();
  }, [isConnected, connecting, selectedPort, store, stopPolling]);

  const connect = async () => {
    if (selection === null) return;
    dispatch({ type: "connectStarted" });
    await stopPolling();
    try {
      await commands.connect(selection.comPort);
    } catch (error) {
      // Told with the same title as a connection the back end could not open, and why.
      toast({ title: "Could not connect to Teravane hardware.", description: String(error), variant: "destructive" });
      dispatch({ type: "connectFailed" });
    }
  };

  const entries = deviceEntries(connectedDevice, ports, defaultDevice);
  return (
    <div role="group" aria-label="Device connection" className="flex w-full flex-row">
      <select
        aria-label="Device"
        value={selectedPort ?? ""}
        disabled={isConnected || connecting}
        onChange={(event) => dispatch({ type: "chosen", comPort: event.target.value })}
        className={
          "h-9 min-w-0 flex-1 rounded-l-md border border-input bg-background px-3 text-sm shadow-xs outline-none " +
          "focus-visible:ring-1 focus-visible:ring-ring disabled:cursor-not-allowed disabled:opacity-50"
        }
      >
        <option value="" disabled hidden>
          {PLACEHOLDER}
        </option>
        {entries.map((entry) => (
          <option key={entry.value} value={entry.value}>
            {entry.label}
          </option>
        ))}
      </select>
      {isConnected ? (
        <Button variant="destructive" className="rounded-none" disabled={connecting} onClick={() => void commands.disconnect().catch(() => {})}>
          Disconnect
        </Button>
      ) : (
        <Button className="rounded-none" disabled={connecting} onClick={() => void connect()}>
          Connect
        </Button>
      )}
      <Button
        variant="secondary"
        className="rounded-l-none border border-input"
        disabled={!isConnected}
        onClick={() => void commands.autoconfigureHardware().catch(() => {})}
      >
        Auto-Configure
      </Button>
    </div>
  );
}
