// The live picture of the selected camera with the aiming layers stacked over it in one grid
// cell. The picture appears 5 s after the page, and only while a camera is selected. The layers
// are size-contained, so that only the picture decides the cell's height and they fill it.
import { useEffect, useState } from "react";
import { useStore } from "zustand";

import type { AppStore } from "../store/app-store";
import { ReticleOverlay } from "./ReticleOverlay";
import { shownVector, vectorImageUri } from "./vector-image";

export const CAMERA_SHOWN_AFTER_MS = 5000;
export const MJPEG_ADDRESS = "http://127.0.0.1:9000/mjpeg?device=";

export function cameraStreamAddress(cameraIndex: number): string {
  return `${MJPEG_ADDRESS}${cameraIndex}`;
}

export function CameraView({ store }: { store: AppStore }) {
  const cameraIndex = useStore(store, (state) => state.cameraIndex);
  const overlay = useStore(store, (state) => state.cameraOverlayState);
  const [shown, setShown] = useState(false);

  useEffect(() => {
    const timer = setTimeout(() => setShown(true), CAMERA_SHOWN_AFTER_MS);
    return () => clearTimeout(timer);
  }, []);

  if (!shown || cameraIndex === null) return null;
  const vector = shownVector(overlay);
  return (
    <section
      aria-label="Camera"
      className="grid grid-cols-1 grid-rows-1 rounded-xl border border-zinc-200 bg-white p-2 shadow-sm"
    >
      <img src={cameraStreamAddress(cameraIndex)} alt="Camera picture" className="col-start-1 row-start-1 w-full" />
      {overlay.generatedSourceEnabled && (
        <ReticleOverlay settings={overlay.generated} colorHex={overlay.colorHex} opacity={overlay.opacity} />
      )}
      {vector && (
        <img
          src={vectorImageUri(vector.vectorSrc)}
          alt={vector.name}
          data-layer="vector"
          className="pointer-events-none col-start-1 row-start-1 size-full contain-size"
        />
      )}
    </section>
  );
}
