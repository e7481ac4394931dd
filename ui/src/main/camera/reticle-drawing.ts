// Draws the generated reticle: evenly spaced horizontal and vertical lines and a centred circle.
import type { CameraOverlayGeneratedSettings } from "../../bindings/generated";
import { overlayStrokeColor } from "./overlay-color";

export type ReticleContext = Pick<
  CanvasRenderingContext2D,
  "clearRect" | "beginPath" | "moveTo" | "lineTo" | "arc" | "stroke" | "setLineDash" | "lineWidth" | "strokeStyle"
>;

/**
 * How many lines to draw across `extent` pixels. More lines than pixels would only paint the
 * whole canvas, and a stored count of up to 4294967295 would freeze the page, so the count stops
 * at the number of pixels.
 */
export function lineCount(stored: number, extent: number): number {
  return Math.min(Math.max(0, Math.floor(stored)), Math.max(0, Math.floor(extent)));
}

/** The positions of n lines that divide `extent` into n+1 equal parts. */
export function linePositions(n: number, extent: number): number[] {
  const spacing = extent / (n + 1);
  const first = extent / 2 - ((n - 1) / 2) * spacing;
  return Array.from({ length: n }, (_, k) => first + k * spacing);
}

export function drawReticle(
  context: ReticleContext,
  width: number,
  height: number,
  settings: CameraOverlayGeneratedSettings,
  colorHex: string,
  opacity: number,
): void {
  context.clearRect(0, 0, width, height);
  context.strokeStyle = overlayStrokeColor(colorHex, Math.min(1, Math.max(0, opacity)));
  context.lineWidth = 1;
  context.setLineDash(
    settings.lineMode === "dotted" ? [Math.max(1, settings.dottedLength), Math.max(1, settings.dottedGap)] : [],
  );

  if (settings.horizontalEnabled) {
    const ys = linePositions(lineCount(settings.horizontalCount, height), height);
    if (ys.length > 0) {
      context.beginPath();
      for (const y of ys) {
        context.moveTo(0, y);
        context.lineTo(width, y);
      }
      context.stroke();
    }
  }
  if (settings.verticalEnabled) {
    const xs = linePositions(lineCount(settings.verticalCount, width), width);
    if (xs.length > 0) {
      context.beginPath();
      for (const x of xs) {
        context.moveTo(x, 0);
        context.lineTo(x, height);
      }
      context.stroke();
    }
  }
  if (settings.circleEnabled) {
    context.beginPath();
    context.arc(width / 2, height / 2, Math.max(1, settings.circleRadiusPx), 0, 2 * Math.PI);
    context.stroke();
  }
}
