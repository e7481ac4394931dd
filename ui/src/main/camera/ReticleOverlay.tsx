// The generated reticle on a canvas of the displayed size (one bitmap pixel per CSS pixel),
// redrawn when its inputs change and when the canvas is resized; never per frame.
import { useEffect, useRef } from "react";

import type { CameraOverlayGeneratedSettings } from "../../bindings/generated";
import { drawReticle } from "./reticle-drawing";

export interface ReticleOverlayProps {
  settings: CameraOverlayGeneratedSettings;
  colorHex: string;
  opacity: number;
}

export function ReticleOverlay({ settings, colorHex, opacity }: ReticleOverlayProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const draw = () => {
      const context = canvas.getContext("2d");
      if (!context) return;
      const width = canvas.clientWidth;
      const height = canvas.clientHeight;
      canvas.width = width;
      canvas.height = height;
      drawReticle(context, width, height, settings, colorHex, opacity);
    };
    draw();
    const observer = new ResizeObserver(draw);
    observer.observe(canvas);
    return () => observer.disconnect();
  }, [settings, colorHex, opacity]);

  return <canvas ref={canvasRef} data-layer="reticle" className="pointer-events-none col-start-1 row-start-1 size-full contain-size" />;
}
