// One feature's "Enabled" / "Disabled" pair. It mirrors the store; a choice only asks the back end,
// so a refused change leaves the previous choice selected.
import { RadioGroupBox } from "./RadioGroupBox";

export interface FeatureSwitchProps {
  title: string;
  /** The element ids are this followed by "_enabled" and "_disabled". */
  idPrefix: string;
  enabled: boolean;
  request: (enabled: boolean) => Promise<unknown>;
  disabled?: boolean;
}

export function FeatureSwitch({ title, idPrefix, enabled, request, disabled }: FeatureSwitchProps) {
  return (
    <RadioGroupBox<"enabled" | "disabled">
      title={title}
      name={idPrefix}
      options={[
        { id: `${idPrefix}_enabled`, value: "enabled", label: "Enabled" },
        { id: `${idPrefix}_disabled`, value: "disabled", label: "Disabled" },
      ]}
      selected={enabled ? "enabled" : "disabled"}
      disabled={disabled}
      onChoose={(chosen) => {
        request(chosen === "enabled").catch((error: unknown) => {
          console.warn(`${title} could not be changed:`, error);
        });
      }}
    />
  );
}
