// The page's own window, through the shell's window operations (docs/page-bridge.md).
import { invoke } from "../bindings/bridge";

/** Sets the calling window's inner size, in logical pixels. */
export function setWindowInnerSize(width: number, height: number): Promise<void> {
  return invoke<void>("plugin:window|set_size", { width, height });
}

/** Centres the calling window on its screen. */
export function centerWindow(): Promise<void> {
  return invoke<void>("plugin:window|center", {});
}

/** Sizes the window to the element's scroll size, then centres it with that size. */
export async function fitWindowTo(element: HTMLElement): Promise<void> {
  await setWindowInnerSize(element.scrollWidth, element.scrollHeight);
  await centerWindow();
}

/**
 * Calls `handler` whenever the window's scale factor (the device pixel ratio) changes. Returns a
 * function that stops watching.
 */
export function onScaleFactorChanged(handler: () => void): () => void {
  let query: MediaQueryList | null = null;
  const watch = () => {
    query?.removeEventListener("change", onChange);
    query = window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
    query.addEventListener("change", onChange);
  };
  // A resolution query matches one ratio only, so it is renewed after every change.
  const onChange = () => {
    watch();
    handler();
  };
  watch();
  return () => query?.removeEventListener("change", onChange);
}
