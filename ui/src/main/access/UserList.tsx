// The users of the "Users" tab: "New User" first, then one row per user with a remove button that
// shows while the pointer is over the row.
import { SquarePlusIcon, Trash2Icon } from "lucide-react";

import type { User } from "../../bindings/generated";
import { Button } from "../../components/ui/button";
import { type Commands, useCommands } from "../back-end";
import { toast } from "../toast/toaster";

export interface UserListProps {
  users: User[];
  /** The selected username, or null while "New User" is active. */
  selected: string | null;
  onSelect: (username: string | null) => void;
}

function removeUser(commands: Commands, username: string) {
  // Removed at once, without waiting: the new list arrives as an event. A refusal (the last
  // administrator, say) changes nothing, so the operator is told why the row stays.
  commands.removeUser(username).catch((error: unknown) => {
    toast({ title: "Could not remove the user", description: String(error), variant: "destructive" });
  });
}

export function UserList({ users, selected, onSelect }: UserListProps) {
  const commands = useCommands();
  return (
    <ul className="flex flex-col gap-1" aria-label="User list">
      <li>
        <Button
          variant={selected === null ? "default" : "ghost"}
          aria-pressed={selected === null}
          className="w-full justify-start"
          onClick={() => onSelect(null)}
        >
          <SquarePlusIcon aria-hidden="true" />
          New User
        </Button>
      </li>
      {users.map((user) => (
        <li key={user.username} className="group relative">
          <Button
            variant={selected === user.username ? "default" : "ghost"}
            aria-pressed={selected === user.username}
            className="w-full justify-start pr-10"
            onClick={() => onSelect(user.username)}
          >
            {user.username}
          </Button>
          <Button
            variant="destructive"
            size="icon"
            aria-label={`Remove ${user.username}`}
            className="absolute top-0 right-0 opacity-0 group-hover:opacity-100 focus-visible:opacity-100"
            onClick={() => removeUser(commands, user.username)}
          >
            <Trash2Icon aria-hidden="true" />
          </Button>
        </li>
      ))}
    </ul>
  );
}
