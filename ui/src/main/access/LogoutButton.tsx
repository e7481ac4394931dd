// The first corner button while user management is on: logs the current user out.
import { LogOutIcon } from "lucide-react";

import { Button } from "../../components/ui/button";
import { Tooltip, TooltipContent, TooltipTrigger } from "../../components/ui/tooltip";
import { useCommands } from "../back-end";
import { useAppStore } from "../store/app-store-provider";
import { toast } from "../toast/toaster";

export function LogoutButton() {
  const commands = useCommands();
  const enableUserManagement = useAppStore((s) => s.enableUserManagement);
  const loggedIn = useAppStore((s) => s.currentUser !== null);
  if (!enableUserManagement) return null;

  function logOut() {
    // A successful log-out arrives as the current user becoming null, which opens the log-in dialog.
    commands.userLogout().catch((error: unknown) => {
      console.error("Error occurred during logout:", error);
      toast({
        title: "Error occurred during logout",
        description: `Failed to log out: ${String(error)}`,
        variant: "destructive",
      });
    });
  }

  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <Button variant="ghost" size="icon" aria-label="Log Out" className="size-10 [&_svg]:size-10" disabled={!loggedIn} onClick={logOut}>
          <LogOutIcon strokeWidth={1.75} aria-hidden="true" />
        </Button>
      </TooltipTrigger>
      <TooltipContent>Log Out</TooltipContent>
    </Tooltip>
  );
}
