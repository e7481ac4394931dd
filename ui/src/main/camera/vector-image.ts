// The vector layer: the selected drawing of the library, shown only as an image so that its
// markup never becomes part of the page's document.
import type { CameraOverlayState, CameraOverlayVector } from "../../bindings/generated";

/** The vector to show over the picture, or null when the layer is absent. */
export function shownVector(state: CameraOverlayState): CameraOverlayVector | null {
  if (!state.vectorSourceEnabled) return null;
  const selected = state.vectors.find((vector) => vector.id === state.selectedVectorId);
  return selected?.enabled ? selected : null;
}

/** The drawing as an image address: encodeURIComponent leaves exactly A-Z a-z 0-9 - _ . ! ~ * ' ( ). */
export function vectorImageUri(vectorSrc: string): string {
  return `data:image/svg+xml;utf8,${encodeURIComponent(vectorSrc)}`;
}
