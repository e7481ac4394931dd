// Who may open the settings: anybody while user management is off, else a logged-in administrator.
import type { AppState } from "../store/app-store";

export function settingsAllowed(state: Pick<AppState, "enableUserManagement" | "currentUser">): boolean {
  return !state.enableUserManagement || state.currentUser?.role === "admin";
}
