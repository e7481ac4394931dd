// Each axis's datum preset (millimetres, whatever the display units) and scale factor, and the
// "Datum" button that makes the axes read their presets at the current position.
import { useState } from "react";

import type { LinearAxisConfiguration } from "../../bindings/generated";
import { Button } from "../../components/ui/button";
import { type Commands, useCommands } from "../back-end";
import type { AppStore } from "../store/app-store";
import { useAppStore, useAppStoreApi } from "../store/app-store-provider";
import { toast } from "../toast/toaster";
import { formatNumber } from "./numeric-text";
import { NumericInput } from "./NumericInput";

type Axis = "x" | "y";
type Field = "datumPreset" | "scale";

const FIELDS: Record<Field, { name: string; idSuffix: string; decimals: number; defaultValue: number }> = {
  datumPreset: { name: "Datum Preset", idSuffix: "preset", decimals: 3, defaultValue: 0 },
  scale: { name: "Scale Factor", idSuffix: "scale", decimals: 5, defaultValue: 1 },
};

function storedConfiguration(store: AppStore, axis: Axis): LinearAxisConfiguration {
  const state = store.getState();
  return axis === "x" ? state.linearCorrectionX : state.linearCorrectionY;
}

type SendField = (axis: Axis, field: Field, value: number) => void;

/**
 * Sends one field's value with the rest of the axis's configuration as the store holds it. Every
 * value goes out, also one equal to the stored value. A field whose last send has not been answered
 * yet goes along as it was sent: its event may not have reached the store, and an edit of the other
 * field on the same axis must not undo it.
 */
function fieldSender(store: AppStore, commands: Commands): SendField {
  const inFlight: Record<Axis, Partial<Record<Field, number>>> = { x: {}, y: {} };
  // Which send of a field is its last, so that an earlier one's answer does not end its stay.
  const lastSend: Record<Axis, Partial<Record<Field, number>>> = { x: {}, y: {} };
  let sends = 0;
  return (axis, field, value) => {
    const config = { ...storedConfiguration(store, axis), ...inFlight[axis], [field]: value };
    const send = ++sends;
    inFlight[axis][field] = value;
    lastSend[axis][field] = send;
    const sent = axis === "x" ? commands.setXLinearAxisCorrection(config) : commands.setYLinearAxisCorrection(config);
    sent
      .catch((error: unknown) => {
        toast({ title: "Error", description: `Failed to update linear correction: ${String(error)}`, variant: "destructive" });
      })
      .finally(() => {
        if (lastSend[axis][field] !== send) return;
        delete inFlight[axis][field];
        delete lastSend[axis][field];
      });
  };
}

function AxisFieldRow({ send, axis, field }: { send: SendField; axis: Axis; field: Field }) {
  const store = useAppStoreApi();
  const { name, idSuffix, decimals, defaultValue } = FIELDS[field];
  // Taken from the store once: a later event, even one for a value sent a moment ago, never
  // rewrites what the operator is typing.
  const [text, setText] = useState(() => formatNumber(storedConfiguration(store, axis)[field], decimals));
  const id = `${axis}-${idSuffix}`;
  return (
    <>
      <label htmlFor={id} className="self-center text-right text-sm">
        {`${axis.toUpperCase()} ${name}`}
      </label>
      <NumericInput
        id={id}
        defaultValue={defaultValue}
        decimals={decimals}
        text={text}
        onTextChange={setText}
        onValue={(value) => send(axis, field, value)}
        className="h-8 w-24"
      />
    </>
  );
}

export function LinearCorrectionTable() {
  const commands = useCommands();
  const store = useAppStoreApi();
  const xOnly = useAppStore((s) => s.enableXOnlyOperation);
  const deviceConnected = useAppStore((s) => s.connectedDevice !== null);
  const [send] = useState(() => fieldSender(store, commands));

  const datum = () => {
    const ignore = (error: unknown) => console.warn("datum failed:", error);
    commands.datumX().catch(ignore);
    if (!xOnly) commands.datumY().catch(ignore);
  };

  return (
    <div role="group" aria-label="Linear Correction" className="grid w-fit grid-cols-[auto_auto] gap-x-3 gap-y-2">
      <div className="col-span-2 flex items-center justify-between gap-4">
        <span className="font-medium">Linear Correction</span>
        <Button variant="destructive" size="sm" disabled={!deviceConnected} onClick={datum}>
          Datum
        </Button>
      </div>
      <AxisFieldRow send={send} axis="x" field="datumPreset" />
      <AxisFieldRow send={send} axis="x" field="scale" />
      {!xOnly && (
        <>
          <AxisFieldRow send={send} axis="y" field="datumPreset" />
          <AxisFieldRow send={send} axis="y" field="scale" />
        </>
      )}
    </div>
  );
}
