// The splash page's store: the last start-up status, the start-up error once it came, and quit.
import { createStore, type StoreApi } from "zustand/vanilla";

import type { CommandRejections, SplashScreenStatus } from "../bindings/generated";

/** What splashscreen_ready rejects with: the start-up error. */
type ApplicationInitError = CommandRejections["splashscreenReady"];

export interface SplashState {
  splashScreenStatus: SplashScreenStatus;
  applicationInitError: ApplicationInitError | null;
  quit: () => Promise<unknown>;
}

export type SplashStore = StoreApi<SplashState>;

export function createSplashStore(quit: () => Promise<unknown>): SplashStore {
  return createStore<SplashState>()(() => ({
    splashScreenStatus: { status: "empty" },
    applicationInitError: null,
    quit,
  }));
}

/**
 * The start-up error from a rejection of splashscreen_ready. The back end rejects with an
 * {type, message} object; any other rejection (the bridge itself failed) is a failure of the
 * application framework, so the page still offers the way out instead of waiting forever.
 */
export function toApplicationInitError(rejection: unknown): ApplicationInitError {
  if (rejection !== null && typeof rejection === "object") {
    const { type, message } = rejection as { type?: unknown; message?: unknown };
    if ((type === "db" || type === "io" || type === "frameworkRuntime") && typeof message === "string") {
      return { type, message };
    }
  }
  console.error("splashscreen_ready failed without a start-up error:", rejection);
  return { type: "frameworkRuntime", message: typeof rejection === "string" ? rejection : JSON.stringify(rejection) };
}
