// The log-in dialog: pick a name, type the PIN, and only the PIN's digest goes to the back end.
import { useState, type FormEvent } from "react";

import type { User, UserLoginResult } from "../../bindings/generated";
import { Button } from "../../components/ui/button";
import { DialogFooter } from "../../components/ui/dialog";
import { Input } from "../../components/ui/input";
import { useCommands } from "../back-end";
import { GateDialog } from "./GateDialog";
import { NativeSelect } from "./NativeSelect";
import { pinDigest } from "./pin-digest";

export interface LoginDialogProps {
  users: User[];
}

const LOGIN_FAILURE_MESSAGES: Record<Exclude<UserLoginResult, "Success">, string> = {
  UserNotFound: "User not found",
  PasswordIncorrect: "Incorrect PIN",
};

function failureMessage(result: unknown): string {
  return Object.hasOwn(LOGIN_FAILURE_MESSAGES, String(result))
    ? LOGIN_FAILURE_MESSAGES[result as keyof typeof LOGIN_FAILURE_MESSAGES]
    : "Unknown Error";
}

export function LoginDialog({ users }: LoginDialogProps) {
  const commands = useCommands();
  const [username, setUsername] = useState("");
  const [pin, setPin] = useState("");
  const [message, setMessage] = useState("");

  // No busy state: every submission sends a request of its own.
  async function logIn(event: FormEvent) {
    event.preventDefault();
    if (username === "") {
      setMessage("Please select a name");
      return;
    }
    try {
      const result = await commands.userAuthenticate(username, await pinDigest(pin));
      if (result === "Success") {
        // The back end has already sent the new current user, which lifts the gate.
        setMessage("");
        setUsername("");
        setPin("");
      } else {
        // The name and the PIN stay, so the operator can correct the PIN and try again.
        setMessage(failureMessage(result));
      }
    } catch (error) {
      setMessage(String(error instanceof Error ? error.message : error));
    }
  }

  return (
    <GateDialog
      title="Secure Access Required"
      description="Please select your name and enter your PIN to continue."
      className="max-w-md"
    >
      <form className="grid gap-4" onSubmit={logIn} noValidate>
        <NativeSelect
          aria-label="Name"
          placeholder="Select your name"
          value={username}
          onChange={(event) => setUsername(event.target.value)}
          options={users.map((user) => user.username)}
        />
        <Input
          type="password"
          name="operator password"
          aria-label="PIN"
          placeholder="Enter PIN"
          autoComplete="off"
          value={pin}
          onChange={(event) => setPin(event.target.value)}
        />
        {message !== "" && <p className="text-sm text-red-600" role="alert">{message}</p>}
        <DialogFooter>
          <Button type="submit">Log In</Button>
        </DialogFooter>
      </form>
    </GateDialog>
  );
}
