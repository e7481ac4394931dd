import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createAppStore, initialCameraOverlayState } from "../store/app-store";
import { renderWithStore } from "../store/test-support/render-with-store";
import { CAMERA_SHOWN_AFTER_MS, CameraView } from "./CameraView";

// The size observers the page made; the test calls them as the browser would on a change of box.
let observers: ResizeObserverCallback[] = [];
class RecordedResizeObserver {
  constructor(private readonly callback: ResizeObserverCallback) {}
  observe() {
    observers.push(this.callback);
  }
  disconnect() {
    observers = observers.filter((c) => c !== this.callback);
  }
  unobserve() {}
}
const boxChanged = () => act(() => observers.forEach((c) => c([], {} as ResizeObserver)));

beforeEach(() => {
  observers = [];
  vi.useFakeTimers();
  vi.stubGlobal("ResizeObserver", RecordedResizeObserver);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

// No reticle (the simulated document draws no canvas); the vector layer stands for the layers.
const OVERLAY = {
  ...initialCameraOverlayState(),
  generatedSourceEnabled: false,
  vectorSourceEnabled: true,
  selectedVectorId: 1,
  vectors: [{ id: 1, name: "Cross", vectorSrc: "<svg/>", enabled: true }],
};

function showCamera(index: number) {
  const store = createAppStore();
  store.setState({ cameraIndex: index, cameraOverlayState: OVERLAY });
  renderWithStore(store, <CameraView />);
  act(() => vi.advanceTimersByTime(CAMERA_SHOWN_AFTER_MS));
  return store;
}

const picture = () => screen.queryByRole("img", { name: "Camera picture" }) as HTMLImageElement | null;
const alert = () => screen.queryByRole("alert")?.textContent ?? null;
const vectorLayer = () => screen.queryByRole("img", { name: "Cross" });

/** What the picture element holds: decoded or not, and its natural width. */
function holds(image: HTMLImageElement, complete: boolean, naturalWidth: number) {
  Object.defineProperty(image, "complete", { configurable: true, get: () => complete });
  Object.defineProperty(image, "naturalWidth", { configurable: true, get: () => naturalWidth });
}

describe("CameraView when the camera gives no picture", () => {
  it.each([
    ["its stream is refused (an error status, or no server)", (image: HTMLImageElement) => fireEvent.error(image)],
    [
      "its stream ends after its pictures (the web view drops the picture)",
      (image: HTMLImageElement) => {
        holds(image, true, 640);
        fireEvent.load(image);
        holds(image, true, 0);
        boxChanged();
      },
    ],
  ])("says the camera failed when %s, in place of the picture and its layers", (_, fail) => {
    showCamera(2);
    const image = picture();
    expect(image?.getAttribute("src")).toBe("http://127.0.0.1:9000/mjpeg?device=2");
    expect(vectorLayer()).not.toBeNull();
    fail(image!);
    expect(alert()).toBe("Camera 2 failed: no picture");
    expect(picture()).toBeNull();
    expect(vectorLayer()).toBeNull();
    expect(screen.getByRole("region", { name: "Camera" })).toBeTruthy();
  });

  it("takes a change of box for a failure only once a picture had loaded and is gone", () => {
    showCamera(0);
    const image = picture()!;
    holds(image, false, 0); // waiting for the first picture
    boxChanged();
    holds(image, true, 0); // a browser that calls a pending stream complete
    boxChanged();
    expect(alert()).toBeNull();
    holds(image, true, 640);
    fireEvent.load(image);
    boxChanged(); // the panel was resized: the picture is still there
    expect(alert()).toBeNull();
    expect(picture()).toBe(image);
  });

  it("shows another camera's picture, and the failed one's again once it is chosen anew", () => {
    const store = showCamera(0);
    fireEvent.error(picture()!);
    expect(alert()).toBe("Camera 0 failed: no picture");
    act(() => store.setState({ cameraIndex: 1 }));
    expect(alert()).toBeNull();
    expect(picture()?.getAttribute("src")).toBe("http://127.0.0.1:9000/mjpeg?device=1");
    act(() => store.setState({ cameraIndex: null }));
    act(() => store.setState({ cameraIndex: 0 }));
    expect(picture()?.getAttribute("src")).toBe("http://127.0.0.1:9000/mjpeg?device=0");
  });
});
