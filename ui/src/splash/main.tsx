// The splash page: listen to the start-up statuses, start the start-up once, render.
import "../styles/app.css";

import { createRoot } from "react-dom/client";

import { commands, events } from "../bindings/generated";
import { suppressContextMenu } from "../shell/context-menu";
import { SplashPage } from "./SplashPage";
import { createSplashStore, toApplicationInitError } from "./splash-store";

suppressContextMenu();

const splashStore = createSplashStore(commands.quit);

events.splashScreenStatus
  .listen(({ payload }) => splashStore.setState({ splashScreenStatus: payload }))
  .catch((error) => console.error("cannot listen to the start-up statuses:", error));

// The listener's registration is posted first, so no status of this start-up can be missed.
commands.splashscreenReady().catch((rejection: unknown) => {
  splashStore.setState({ applicationInitError: toApplicationInitError(rejection) });
});

const root = document.getElementById("root") as HTMLElement;
createRoot(root).render(<SplashPage store={splashStore} root={root} />);
