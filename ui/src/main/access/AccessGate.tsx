// The access-gate slot: while user management is on, the first-administrator dialog or the log-in
// dialog covers the window; otherwise the settings dialog has the slot. While a gate shows the
// settings dialog is not part of the page at all.
import type { ReactNode } from "react";

import { useAppStore } from "../store/app-store-provider";
import { accessGateState } from "./access-gate-state";
import { FirstAdministratorDialog } from "./FirstAdministratorDialog";
import { LoginDialog } from "./LoginDialog";

export interface AccessGateProps {
  /** What the slot holds while no gate shows. */
  settingsDialog: ReactNode;
}

export function AccessGate({ settingsDialog }: AccessGateProps) {
  const enableUserManagement = useAppStore((s) => s.enableUserManagement);
  const usersList = useAppStore((s) => s.usersList);
  const currentUser = useAppStore((s) => s.currentUser);
  switch (accessGateState(enableUserManagement, usersList, currentUser)) {
    case "firstAdministrator":
      return <FirstAdministratorDialog />;
    case "logIn":
      return <LoginDialog users={usersList} />;
    case "open":
      return <>{settingsDialog}</>;
  }
}
