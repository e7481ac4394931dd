// The "Camera" tab of the settings dialog: the camera choice and the aiming overlay. Every control
// shows the store and changes it only through a command; the new value arrives with the back end's
// event. Only the camera list and the vector texts being typed live here.
import { useEffect, useRef } from "react";

import type { CameraOverlayGeneratedSettings } from "../../../bindings/generated";
import { useCommands } from "../../back-end";
import { useAppStore, useAppStoreApi } from "../../store/app-store-provider";
import { toast as pageToast } from "../../toast/toaster";
import type { ToastFields } from "../../toast/toast-store";
import { CameraSelect } from "./CameraSelect";
import { CheckboxRow, NativeSelect, NumberField, Section } from "./controls";
import { destructiveNotifier, rejectionText, type Notify } from "./notify";
import {
  opacityPercentText,
  parseLineCount,
  parseOpacityPercent,
  parsePixelLength,
  validGeneratedSettings,
} from "./reticle-fields";
import { VectorLibrary } from "./VectorLibrary";

export interface CameraSettingsTabProps {
  /** Where failures are reported; the page's toast list unless given. */
  toast?: (fields: ToastFields) => unknown;
}

export function CameraSettingsTab({ toast = pageToast }: CameraSettingsTabProps) {
  const commands = useCommands();
  const store = useAppStoreApi();
  const cameraIndex = useAppStore((s) => s.cameraIndex);
  const overlay = useAppStore((s) => s.cameraOverlayState);
  const notify = destructiveNotifier(toast);
  // Every command is built from the store as it is at the moment of the change.
  const current = () => store.getState().cameraOverlayState;

  const setSources = (generatedEnabled: boolean, vectorEnabled: boolean) =>
    commands
      .setOverlaySourcesEnabled(generatedEnabled, vectorEnabled)
      .catch((error: unknown) => notify({ title: "Failed to update overlay sources", description: rejectionText(error) }));

  const setColor = (colorHex: string) =>
    commands.setOverlayColor(colorHex, current().opacity).then(
      () => true,
      (error: unknown) => {
        notify({ title: "Failed to update overlay color", description: rejectionText(error) });
        return false;
      },
    );

  const setOpacity = (text: string) => {
    const opacity = parseOpacityPercent(text);
    if (opacity === null) return;
    commands
      .setOverlayColor(current().colorHex, opacity)
      .catch((error: unknown) => notify({ title: "Failed to update overlay opacity", description: rejectionText(error) }));
  };

  return (
    <div className="flex flex-col gap-3">
      <Section title="Camera Device">
        <CameraSelect cameraIndex={cameraIndex} notify={notify} />
      </Section>

      <div className="grid grid-cols-1 gap-3 lg:grid-cols-2">
        <Section title="Overlay Sources">
          <CheckboxRow
            label="Generated overlay"
            checked={overlay.generatedSourceEnabled}
            onCheckedChange={(on) => setSources(on, current().vectorSourceEnabled)}
          />
          <CheckboxRow
            label="Vector overlay"
            checked={overlay.vectorSourceEnabled}
            onCheckedChange={(on) => setSources(current().generatedSourceEnabled, on)}
          />
        </Section>
        <Section title="Overlay Color">
          <div className="flex flex-wrap items-center gap-4">
            <ColorPicker colorHex={overlay.colorHex} onPick={setColor} />
            <NumberField
              id="overlay-opacity"
              label="Opacity (%)"
              min={0}
              max={100}
              value={opacityPercentText(overlay.opacity)}
              onText={setOpacity}
              inputClassName="w-24"
            />
          </div>
        </Section>
      </div>

      <Section title="Generated Reticle">
        <GeneratedReticle generated={overlay.generated} current={() => current().generated} notify={notify} />
      </Section>

      <Section title="Vector Library">
        <VectorLibrary vectors={overlay.vectors} selectedVectorId={overlay.selectedVectorId} notify={notify} />
      </Section>
    </div>
  );
}

/**
 * The colour picker sends every colour the operator moves through. It is left to the web view while
 * a pick is under way (a controlled field would be reset between the picker's events and its closing
 * change would send the old colour), and set from the store whenever the stored colour changes.
 */
function ColorPicker({ colorHex, onPick }: { colorHex: string; onPick: (colorHex: string) => Promise<boolean> }) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (input.current) input.current.value = colorHex;
  }, [colorHex]);
  return (
    <input
      ref={input}
      type="color"
      aria-label="Overlay color"
      className="h-9 w-20 cursor-pointer rounded-md border border-input bg-transparent p-1"
      defaultValue={colorHex}
      onInput={(event) => {
        void onPick(event.currentTarget.value).then((stored) => {
          // A refused colour: show the stored one again.
          if (!stored && input.current) input.current.value = colorHex;
        });
      }}
    />
  );
}

function GeneratedReticle({
  generated,
  current,
  notify,
}: {
  generated: CameraOverlayGeneratedSettings;
  current: () => CameraOverlayGeneratedSettings;
  notify: Notify;
}) {
  const commands = useCommands();
  const send = (change: Partial<CameraOverlayGeneratedSettings>) =>
    commands
      .setGeneratedOverlaySettings(validGeneratedSettings({ ...current(), ...change }))
      .catch((error: unknown) => notify({ title: "Failed to update generated overlay", description: rejectionText(error) }));
  const sendParsed = (parse: (text: string) => number | null, field: keyof CameraOverlayGeneratedSettings) => (text: string) => {
    const value = parse(text);
    if (value !== null) void send({ [field]: value });
  };
  const numberLayout = { labelClassName: "w-40", inputClassName: "w-24" };

  return (
    <div className="grid grid-cols-1 gap-3 lg:grid-cols-2">
      <div className="flex flex-col gap-3">
        <CheckboxRow label="Horizontal lines" checked={generated.horizontalEnabled} onCheckedChange={(on) => send({ horizontalEnabled: on })} />
        <CheckboxRow label="Vertical lines" checked={generated.verticalEnabled} onCheckedChange={(on) => send({ verticalEnabled: on })} />
        <CheckboxRow label="Circle" checked={generated.circleEnabled} onCheckedChange={(on) => send({ circleEnabled: on })} />
        <div className="flex items-center gap-2">
          <label htmlFor="reticle-line-mode" className="w-32 text-sm">
            Line mode
          </label>
          <NativeSelect
            id="reticle-line-mode"
            className="w-44"
            value={generated.lineMode}
            placeholder="Select line mode"
            options={[
              { value: "solid", label: "Solid" },
              { value: "dotted", label: "Dotted" },
            ]}
            onValueChange={(mode) => send({ lineMode: mode === "dotted" ? "dotted" : "solid" })}
          />
        </div>
      </div>
      <div className="flex flex-col gap-3">
        <NumberField
          id="reticle-horizontal-count"
          label="Horizontal line count"
          min={0}
          value={generated.horizontalCount}
          onText={sendParsed(parseLineCount, "horizontalCount")}
          {...numberLayout}
        />
        <NumberField
          id="reticle-vertical-count"
          label="Vertical line count"
          min={0}
          value={generated.verticalCount}
          onText={sendParsed(parseLineCount, "verticalCount")}
          {...numberLayout}
        />
        <NumberField
          id="reticle-circle-radius"
          label="Circle radius (px)"
          min={1}
          value={generated.circleRadiusPx}
          onText={sendParsed(parsePixelLength, "circleRadiusPx")}
          {...numberLayout}
        />
        {generated.lineMode === "dotted" && (
          <>
            <NumberField
              id="reticle-dotted-length"
              label="Dotted length"
              min={1}
              value={generated.dottedLength}
              onText={sendParsed(parsePixelLength, "dottedLength")}
              {...numberLayout}
            />
            <NumberField
              id="reticle-dotted-gap"
              label="Dotted gap"
              min={1}
              value={generated.dottedGap}
              onText={sendParsed(parsePixelLength, "dottedGap")}
              {...numberLayout}
            />
          </>
        )}
      </div>
    </div>
  );
}
