// Shown while user management is on and no user exists: create the first administrator (who is
// then logged in), or switch user management off.
import type { AppStore } from "../store/app-store";
import { GateDialog } from "./GateDialog";
import { UserForm } from "./UserForm";

export function FirstAdministratorDialog({ store }: { store: AppStore }) {
  return (
    <GateDialog
      title="Add Users"
      description="Please create an admin user, or disable user management"
      className="max-w-2xl"
    >
      <UserForm store={store} createInitialUser />
    </GateDialog>
  );
}
