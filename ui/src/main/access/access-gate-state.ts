// Which dialog, if any, covers the main window while user management is on.
import type { User } from "../../bindings/generated";

export type AccessGateState = "firstAdministrator" | "logIn" | "open";

export function accessGateState(enableUserManagement: boolean, usersList: User[], currentUser: User | null): AccessGateState {
  if (!enableUserManagement) return "open";
  // With no user at all, even a stale current user must create the first administrator first.
  if (usersList.length === 0) return "firstAdministrator";
  return currentUser === null ? "logIn" : "open";
}
