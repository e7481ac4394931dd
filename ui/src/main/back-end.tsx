// How the main page's components reach the back end: the generated commands, handed down through
// one context. A component asks for them with useCommands(); a test or a harness page can give a
// part of the page a stand-in with <CommandsProvider>. Without a provider it gets the real ones.
import { createContext, useContext, type ReactNode } from "react";

import { commands as generatedCommands } from "../bindings/generated";

export type Commands = typeof generatedCommands;

const CommandsContext = createContext<Commands>(generatedCommands);

export function CommandsProvider({ commands, children }: { commands: Commands; children: ReactNode }) {
  return <CommandsContext.Provider value={commands}>{children}</CommandsContext.Provider>;
}

export function useCommands(): Commands {
  return useContext(CommandsContext);
}
