// The main page until its full shell is built: it listens to every state event, asks the back end
// for the whole state once, and shows the last payload of each event.
import "../styles/app.css";

import { createRoot } from "react-dom/client";
import { createStore } from "zustand/vanilla";

import { commands, events } from "../bindings/generated";
import { suppressContextMenu } from "../shell/context-menu";
import { MainPage, type LastPayloads } from "./MainPage";

suppressContextMenu();

const lastPayloads = createStore<LastPayloads>()(() => ({}));

for (const [name, binding] of Object.entries(events)) {
  if (name === "splashScreenStatus") continue; // the splash page's alone
  binding
    .listen(({ event, payload }: { event: string; payload: unknown }) =>
      lastPayloads.setState({ [event]: payload }),
    )
    .catch((error: unknown) => console.error(`cannot listen to ${name}:`, error));
}

// Every registration above is posted before this, so none of the refresh's events is missed.
commands.requestAllState().catch(() => {});

createRoot(document.getElementById("root") as HTMLElement).render(<MainPage store={lastPayloads} />);
