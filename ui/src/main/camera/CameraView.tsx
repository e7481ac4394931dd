// The live picture of the selected camera with the aiming layers stacked over it in one grid
// cell. The picture appears 5 s after the page, and only while a camera is selected.
//
// The card is there from the start and takes the left panel's height that the measurement
// controls leave, whatever it shows: its size never comes from the picture, so the controls
// below it stay where they are when the first frame arrives, and stay in view with the picture
// shown. The picture's cell is the largest box of the picture's proportions that fits the card
// (until the first frame, those of 640 × 480), and the layers fill the cell, so they lie exactly
// over the picture. The layers are size-contained, so that they never size the cell themselves.
import { useEffect, useState } from "react";
import { useStore } from "zustand";

import type { AppStore } from "../store/app-store";
import { ReticleOverlay } from "./ReticleOverlay";
import { shownVector, vectorImageUri } from "./vector-image";

export const CAMERA_SHOWN_AFTER_MS = 5000;
export const MJPEG_ADDRESS = "http://127.0.0.1:9000/mjpeg?device=";
/** The picture's proportions (width over height) until its first frame says otherwise. */
export const DEFAULT_PICTURE_RATIO = 640 / 480;

export function cameraStreamAddress(cameraIndex: number): string {
  return `${MJPEG_ADDRESS}${cameraIndex}`;
}

export function CameraView({ store }: { store: AppStore }) {
  const cameraIndex = useStore(store, (state) => state.cameraIndex);
  const overlay = useStore(store, (state) => state.cameraOverlayState);
  const [shown, setShown] = useState(false);
  const [ratio, setRatio] = useState(DEFAULT_PICTURE_RATIO);

  useEffect(() => {
    const timer = setTimeout(() => setShown(true), CAMERA_SHOWN_AFTER_MS);
    return () => clearTimeout(timer);
  }, []);

  const vector = shownVector(overlay);
  return (
    <section
      aria-label="Camera"
      className="grid min-h-40 flex-1 place-items-center rounded-xl border border-zinc-200 bg-white p-2 shadow-sm [container-type:size]"
    >
      {shown && cameraIndex !== null && (
        <div
          data-layer="picture-cell"
          className="grid grid-cols-1 grid-rows-1"
          style={{ aspectRatio: ratio, width: `min(100cqw, 100cqh * ${ratio})` }}
        >
          <img
            src={cameraStreamAddress(cameraIndex)}
            alt="Camera picture"
            className="col-start-1 row-start-1 size-full object-contain"
            // Once per address, when its first frame has arrived; never per frame.
            onLoad={(event) => {
              const { naturalWidth, naturalHeight } = event.currentTarget;
              if (naturalWidth > 0 && naturalHeight > 0) setRatio(naturalWidth / naturalHeight);
            }}
          />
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
        </div>
      )}
    </section>
  );
}
