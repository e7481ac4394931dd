// Shown while user management is on and no user exists: create the first administrator (who is
// then logged in), or switch user management off.
import { GateDialog } from "./GateDialog";
import { UserForm } from "./UserForm";

export function FirstAdministratorDialog() {
  return (
    <GateDialog
      title="Add Users"
      description="Please create an admin user, or disable user management"
      className="max-w-2xl"
    >
      <UserForm createInitialUser />
    </GateDialog>
  );
}
