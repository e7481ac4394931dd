// The live picture of the selected camera with the aiming layers stacked over it in one grid
// cell. The picture appears 5 s after the page, and only while a camera is selected. The layers
// are size-contained, so that only the picture decides the cell's height and they fill it. A
// camera that gives no picture is said to have failed, in place of the picture and its layers.
import { useEffect, useRef, useState } from "react";
import { useStore } from "zustand";

import type { CameraOverlayState } from "../../bindings/generated";
import type { AppStore } from "../store/app-store";
import { ReticleOverlay } from "./ReticleOverlay";
import { shownVector, vectorImageUri } from "./vector-image";

export const CAMERA_SHOWN_AFTER_MS = 5000;
export const MJPEG_ADDRESS = "http://127.0.0.1:9000/mjpeg?device=";

export function cameraStreamAddress(cameraIndex: number): string {
  return `${MJPEG_ADDRESS}${cameraIndex}`;
}

export function cameraFailedText(cameraIndex: number): string {
  return `Camera ${cameraIndex} failed: no picture`;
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
  // One card per camera: another camera starts with its own picture, not with the failure of the last.
  return <CameraCard key={cameraIndex} cameraIndex={cameraIndex} overlay={overlay} />;
}

const CARD = "grid grid-cols-1 grid-rows-1 rounded-xl border border-zinc-200 bg-white p-2 shadow-sm";

function CameraCard({ cameraIndex, overlay }: { cameraIndex: number; overlay: CameraOverlayState }) {
  const picture = usePictureFailure();
  if (picture.failed) {
    return (
      <section aria-label="Camera" className={CARD}>
        <p role="alert" className="py-6 text-center text-sm font-medium text-red-700">
          {cameraFailedText(cameraIndex)}
        </p>
      </section>
    );
  }
  const vector = shownVector(overlay);
  return (
    <section aria-label="Camera" className={CARD}>
      <img
        ref={picture.ref}
        src={cameraStreamAddress(cameraIndex)}
        alt="Camera picture"
        className="col-start-1 row-start-1 w-full"
        onLoad={picture.onLoad}
        onError={picture.onError}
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
    </section>
  );
}

/**
 * Whether the picture's stream has failed: refused (the server's error status, or no server at
 * all), or ended after its pictures. An end fires no event: the web view drops the picture it
 * showed, which changes the element's box, and a picture once loaded that has no size left is gone.
 */
function usePictureFailure() {
  const [failed, setFailed] = useState(false);
  const ref = useRef<HTMLImageElement>(null);
  const loaded = useRef(false);

  useEffect(() => {
    const image = ref.current;
    if (!image || failed || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      if (loaded.current && image.complete && image.naturalWidth === 0) setFailed(true);
    });
    observer.observe(image);
    return () => observer.disconnect();
  }, [failed]);

  return {
    failed,
    ref,
    onLoad: () => {
      loaded.current = true;
    },
    onError: () => setFailed(true),
  };
}
