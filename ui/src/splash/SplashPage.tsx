// The splash window's content: banner, heading, the start-up status and, after a failure, the
// error with the way to quit. The window is fitted to the content after every render.
import { useEffect, useLayoutEffect } from "react";
import { useStore } from "zustand";

import { Button } from "../components/ui/button";
import { fitWindowTo, onScaleFactorChanged } from "../shell/window";
import type { SplashStore } from "./splash-store";
import { initErrorText, statusLine } from "./splash-texts";

function fit(root: HTMLElement): void {
  fitWindowTo(root).catch((error) => console.warn("could not fit the splash window:", error));
}

export function SplashPage({ store, root }: { store: SplashStore; root: HTMLElement }) {
  const status = useStore(store, (state) => state.splashScreenStatus);
  const initError = useStore(store, (state) => state.applicationInitError);
  const quit = useStore(store, (state) => state.quit);

  useLayoutEffect(() => fit(root));
  useEffect(() => onScaleFactorChanged(() => fit(root)), [root]);

  return (
    <div className="flex w-fit flex-col items-center gap-3 p-3">
      <img
        src="/celvora_banner.webp"
        alt="Celvora Technology Incorporated"
        className="w-[650px]"
        onLoad={() => fit(root)}
      />
      <h1 className="w-full text-center text-3xl font-bold">Teravane Tabulon</h1>
      <p role="status">{statusLine(status)}</p>
      {initError && (
        <div className="flex flex-col items-center gap-3">
          {/* As wide as the banner at most: a long message wraps instead of widening the window. */}
          <p role="alert" className="max-w-[650px] text-center text-red-700 [overflow-wrap:anywhere]">
            {initErrorText(initError)}
          </p>
          <Button onClick={() => quit().catch((error) => console.error("quit failed:", error))}>Close</Button>
        </div>
      )}
    </div>
  );
}
