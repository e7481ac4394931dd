// Each axis's datum preset (millimetres, whatever the display units) and scale factor, and the
// "Datum" button that makes the axes read their presets at the current position.
import { useState } from "react";
import { useStore } from "zustand";

import type { LinearAxisConfiguration } from "../../bindings/generated";
import { Button } from "../../components/ui/button";
import { type Commands, useCommands } from "../back-end";
import type { AppStore } from "../store/app-store";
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
 * Sends one changed field with the rest of the axis's configuration as the store holds it. A field
 * sent a moment ago whose event has not arrived yet goes along as sent, so two quick edits of one
 * axis cannot undo each other.
 */
function fieldSender(store: AppStore, commands: Commands): SendField {
  const inFlight: Record<Axis, Partial<Record<Field, number>>> = { x: {}, y: {} };
  return (axis, field, value) => {
    const base = { ...storedConfiguration(store, axis), ...inFlight[axis] };
    if (base[field] === value) return;
    const config = { ...base, [field]: value };
    inFlight[axis][field] = value;
    const sent = axis === "x" ? commands.setXLinearAxisCorrection(config) : commands.setYLinearAxisCorrection(config);
    sent
      .catch((error: unknown) => {
        toast({ title: "Error", description: `Failed to update linear correction: ${String(error)}`, variant: "destructive" });
      })
      .finally(() => {
        if (inFlight[axis][field] === value) delete inFlight[axis][field];
      });
  };
}

function AxisFieldRow({ store, send, axis, field }: { store: AppStore; send: SendField; axis: Axis; field: Field }) {
  const { name, idSuffix, decimals, defaultValue } = FIELDS[field];
  // Taken from the store once: later changes do not rewrite what the operator may be typing.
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
        onCommit={(value) => send(axis, field, value)}
        className="w-24"
      />
    </>
  );
}

export function LinearCorrectionTable({ store }: { store: AppStore }) {
  const commands = useCommands();
  const xOnly = useStore(store, (s) => s.enableXOnlyOperation);
  const deviceConnected = useStore(store, (s) => s.connectedDevice !== null);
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
      <AxisFieldRow store={store} send={send} axis="x" field="datumPreset" />
      <AxisFieldRow store={store} send={send} axis="x" field="scale" />
      {!xOnly && (
        <>
          <AxisFieldRow store={store} send={send} axis="y" field="datumPreset" />
          <AxisFieldRow store={store} send={send} axis="y" field="scale" />
        </>
      )}
    </div>
  );
}
