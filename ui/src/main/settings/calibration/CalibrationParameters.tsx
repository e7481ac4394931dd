// The calibration's set-up: the increment and the two ranges in the operator's units, Start or
// Restart (behind a confirmation), Import and Export, and the message line for their refusals.
import { useState } from "react";

import type { NonLinearConfiguration, Units } from "../../../bindings/generated";
import { Button } from "../../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../components/ui/dialog";
import { useCommands } from "../../back-end";
import { DEFAULT_INCREMENT_MM, DEFAULT_X_RANGE_MM, DEFAULT_Y_RANGE_MM, setupProblem } from "./calibration-grid";
import type { MessageLine } from "./message-line";
import { NumericInput } from "../NumericInput";

const INSTRUCTIONS = [
  "Ensure the gauge is datumed to the intersection of the fixed fences.",
  "Find each point on the plane using gauge blocks, and click the matching dot to record the calibration point.",
  "Each point must be within 2% of the calibration increment, or it will be rejected.",
  "Once calibration is complete, use the export button to save the calibration to a file.",
];

interface FieldSpec {
  id: string;
  label: string;
  defaultMm: number;
  decimals: number;
  startDecimals: number;
}

const INCREMENT: FieldSpec = { id: "2d-calibration-index", label: "Calibration Increment", defaultMm: DEFAULT_INCREMENT_MM, decimals: 5, startDecimals: 4 };
const X_RANGE: FieldSpec = { id: "2d-area-horizontal", label: "Range in X", defaultMm: DEFAULT_X_RANGE_MM, decimals: 2, startDecimals: 2 };
const Y_RANGE: FieldSpec = { id: "2d-area-vertical", label: "Range in Y", defaultMm: DEFAULT_Y_RANGE_MM, decimals: 2, startDecimals: 2 };

interface FieldState {
  text: string;
  value: number;
}

/** A field's start: the calibration's value if there is one, else the default, in display units. */
function startField(spec: FieldSpec, storedMm: number | undefined, displayCoefficient: number): FieldState {
  const value = (storedMm ?? spec.defaultMm) * displayCoefficient;
  return { text: value.toFixed(spec.startDecimals), value };
}

export interface CalibrationParametersProps {
  calibration: NonLinearConfiguration | null;
  units: Units;
  displayCoefficient: number;
  messageLine: MessageLine;
}

export function CalibrationParameters({ calibration, units, displayCoefficient, messageLine }: CalibrationParametersProps) {
  const commands = useCommands();
  // Taken from the store once, when the panel is built; later store changes do not rewrite them.
  const [fields, setFields] = useState(() => ({
    increment: startField(INCREMENT, calibration?.referenceDistance, displayCoefficient),
    xRange: startField(X_RANGE, calibration?.xRange, displayCoefficient),
    yRange: startField(Y_RANGE, calibration?.yRange, displayCoefficient),
  }));
  const [busy, setBusy] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const exists = calibration !== null;

  const start = async () => {
    const [referenceDistance, xRange, yRange] = [fields.increment, fields.xRange, fields.yRange].map((f) => f.value / displayCoefficient);
    const problem = setupProblem(referenceDistance, xRange, yRange);
    if (problem !== null) {
      messageLine.show(problem);
      return;
    }
    setBusy(true);
    try {
      await messageLine.report(commands.initNonlinearConfiguration(referenceDistance, xRange, yRange));
    } finally {
      setBusy(false);
    }
  };
  const enter = () => {
    if (exists) setConfirmOpen(true);
    else void start();
  };

  const field = (key: keyof typeof fields, spec: FieldSpec) => (
    <>
      <label htmlFor={spec.id} className="text-right text-sm whitespace-nowrap">
        {spec.label}
      </label>
      <NumericInput
        id={spec.id}
        className="w-32 font-mono"
        defaultValue={spec.defaultMm * displayCoefficient}
        decimals={spec.decimals}
        text={fields[key].text}
        onTextChange={(text) => setFields((all) => ({ ...all, [key]: { ...all[key], text } }))}
        onValue={(value) => setFields((all) => ({ ...all, [key]: { ...all[key], value } }))}
        onEnter={enter}
        disabled={busy}
      />
    </>
  );

  // The fields on the left; while a calibration exists, its instructions on their right.
  return (
    <div className="flex items-start justify-center gap-6 rounded-lg bg-zinc-100 p-4">
      <div className="flex flex-col gap-3">
        <div className="grid grid-cols-[auto_auto_auto_auto] items-center gap-x-3 gap-y-3">
          <span className="text-sm whitespace-nowrap">Units: {units.startsWith("inches") ? "In" : "MM"}</span>
          <span />
          {field("increment", INCREMENT)}
          {field("xRange", X_RANGE)}
          {field("yRange", Y_RANGE)}
        </div>
        <div className="flex justify-end gap-2">
          {exists ? (
            <>
              <Button variant="destructive" onClick={() => setConfirmOpen(true)}>
                Restart
              </Button>
              <Button variant="outline" onClick={() => void messageLine.report(commands.importGageCalibration())}>
                Import
              </Button>
              <Button variant="outline" onClick={() => void messageLine.report(commands.exportGageCalibration())}>
                Export
              </Button>
            </>
          ) : (
            <>
              <Button onClick={() => void start()}>Start</Button>
              <Button variant="outline" onClick={() => void messageLine.report(commands.importGageCalibration())}>
                Import
              </Button>
            </>
          )}
        </div>
        <p role="status" aria-label="Calibration message" className="min-h-5 max-w-md text-sm text-red-600">
          {messageLine.message}
        </p>
      </div>
      {exists && (
        <ul aria-label="Instructions" className="flex w-80 shrink-0 list-disc flex-col gap-1 pl-5 text-xs">
          {INSTRUCTIONS.map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      )}
      <Dialog open={confirmOpen} onOpenChange={setConfirmOpen}>
        <DialogContent showCloseButton={false}>
          <DialogHeader>
            <DialogTitle>Delete all calibration data?</DialogTitle>
            <DialogDescription>
              This action cannot be undone. This will restart the planar calibration and permanently delete the system's calibration data.
            </DialogDescription>
          </DialogHeader>
          <DialogFooter>
            <Button variant="outline" onClick={() => setConfirmOpen(false)}>
              Cancel
            </Button>
            <Button
              variant="destructive"
              onClick={() => {
                setConfirmOpen(false);
                void start();
              }}
            >
              Restart
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </div>
  );
}
