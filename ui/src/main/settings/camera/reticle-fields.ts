// How the camera tab turns the operator's typing into overlay values. Each parser returns null when
// the text must send nothing.
import type { CameraOverlayGeneratedSettings } from "../../../bindings/generated";

/** The reticle record made valid: counts whole and at least 0, the three lengths whole and at least 1. */
export function validGeneratedSettings(settings: CameraOverlayGeneratedSettings): CameraOverlayGeneratedSettings {
  const atLeast = (value: number, least: number) => Math.max(least, Math.floor(value));
  return {
    ...settings,
    horizontalCount: atLeast(settings.horizontalCount, 0),
    verticalCount: atLeast(settings.verticalCount, 0),
    circleRadiusPx: atLeast(settings.circleRadiusPx, 1),
    dottedLength: atLeast(settings.dottedLength, 1),
    dottedGap: atLeast(settings.dottedGap, 1),
  };
}

/** A line count: the whole text must be a whole number; an empty text counts as 0. */
export function parseLineCount(text: string): number | null {
  if (text.trim() === "") return 0;
  const value = Number(text);
  return Number.isInteger(value) ? value : null;
}

/** A length in pixels: the leading decimal integer of the text (12.7 gives 12); empty sends nothing. */
export function parsePixelLength(text: string): number | null {
  const value = Number.parseInt(text, 10);
  return Number.isNaN(value) ? null : value;
}

/** "Opacity (%)" as the 0 to 1 opacity to send, clamped; an empty or unreadable text sends nothing. */
export function parseOpacityPercent(text: string): number | null {
  if (text.trim() === "") return null;
  const percent = Number(text);
  if (!Number.isFinite(percent)) return null;
  return Math.min(100, Math.max(0, percent)) / 100;
}

/** The opacity as the field shows it: a whole percentage. */
export function opacityPercentText(opacity: number): string {
  return String(Math.round(opacity * 100));
}
