// The access-gate slot: while user management is on, the first-administrator dialog or the log-in
// dialog covers the window; otherwise the settings dialog has the slot. While a gate shows the
// settings dialog is not part of the page at all.
import type { ReactNode } from "react";
import { useStore } from "zustand";

import type { AppStore } from "../store/app-store";
import { accessGateState } from "./access-gate-state";
import { FirstAdministratorDialog } from "./FirstAdministratorDialog";
import { LoginDialog } from "./LoginDialog";

export interface AccessGateProps {
  store: AppStore;
  /** What the slot holds while no gate shows. */
  settingsDialog: ReactNode;
}

export function AccessGate({ store, settingsDialog }: AccessGateProps) {
  const enableUserManagement = useStore(store, (s) => s.enableUserManagement);
  const usersList = useStore(store, (s) => s.usersList);
  const currentUser = useStore(store, (s) => s.currentUser);
  switch (accessGateState(enableUserManagement, usersList, currentUser)) {
    case "firstAdministrator":
      return <FirstAdministratorDialog store={store} />;
    case "logIn":
      return <LoginDialog users={usersList} />;
    case "open":
      return <>{settingsDialog}</>;
  }
}
