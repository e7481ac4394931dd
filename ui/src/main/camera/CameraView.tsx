// The live picture of the selected camera with the aiming layers stacked over it in one grid
// cell. The picture appears 5 s after the page, and only while a camera is selected.
//
// The card is there from the start and takes the left panel's height that the measurement
// controls leave, whatever it shows: its size never comes from the picture, so the controls
// below it stay where they are when the first frame arrives, and stay in view with the picture
// shown. The picture's cell is the largest box of the picture's proportions that fits the card
// (until the first frame, those of 640 × 480), and the layers fill the cell, so they lie exactly
// over the picture. The layers are size-contained, so that they never size the cell themselves.
// A camera that gives no picture is said to have failed, in place of the picture and its layers.
import { useEffect, useRef, useState } from "react";

import type { CameraOverlayState } from "../../bindings/generated";
import { useAppStore } from "../store/app-store-provider";
import { ReticleOverlay } from "./ReticleOverlay";
import { shownVector, vectorImageUri } from "./vector-image";

export const CAMERA_SHOWN_AFTER_MS = 5000;
export const MJPEG_ADDRESS = "http://127.0.0.1:9000/mjpeg?device=";
/** The picture's proportions (width over height) until its first frame says otherwise. */
export const DEFAULT_PICTURE_RATIO = 640 / 480;

export function cameraStreamAddress(cameraIndex: number): string {
  return `${MJPEG_ADDRESS}${cameraIndex}`;
}

export function cameraFailedText(cameraIndex: number): string {
  return `Camera ${cameraIndex} failed: no picture`;
}

export function CameraView() {
  const cameraIndex = useAppStore((state) => state.cameraIndex);
  const overlay = useAppStore((state) => state.cameraOverlayState);
  const [shown, setShown] = useState(false);

  useEffect(() => {
    const timer = setTimeout(() => setShown(true), CAMERA_SHOWN_AFTER_MS);
    return () => clearTimeout(timer);
  }, []);

  return (
    <section
      aria-label="Camera"
      className="grid min-h-40 flex-1 place-items-center rounded-xl border border-zinc-200 bg-white p-2 shadow-sm [container-type:size]"
    >
      {/* One picture per camera: another camera starts with its own picture, not with the failure of the last. */}
      {shown && cameraIndex !== null && <CameraPicture key={cameraIndex} cameraIndex={cameraIndex} overlay={overlay} />}
    </section>
  );
}

function CameraPicture({ cameraIndex, overlay }: { cameraIndex: number; overlay: CameraOverlayState }) {
  const picture = usePictureFailure();
  const [ratio, setRatio] = useState(DEFAULT_PICTURE_RATIO);
  if (picture.failed) {
    return (
      <p role="alert" className="py-6 text-center text-sm font-medium text-red-700">
        {cameraFailedText(cameraIndex)}
      </p>
    );
  }
  const vector = shownVector(overlay);
  return (
    <div
      data-layer="picture-cell"
      className="grid grid-cols-1 grid-rows-1 overflow-hidden"
      style={{ aspectRatio: ratio, width: `min(100cqw, 100cqh * ${ratio})` }}
    >
      {/* Its height comes from its own picture (the cell's proportions once the first frame is
          in), so that a picture the web view drops changes its box: see usePictureFailure. */}
      <img
        ref={picture.ref}
        src={cameraStreamAddress(cameraIndex)}
        alt="Camera picture"
        className="col-start-1 row-start-1 w-full self-start"
        // Once per address, when its first frame has arrived; never per frame.
        onLoad={(event) => {
          const { naturalWidth, naturalHeight } = event.currentTarget;
          if (naturalWidth > 0 && naturalHeight > 0) setRatio(naturalWidth / naturalHeight);
          picture.onLoad();
        }}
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
    </div>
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
