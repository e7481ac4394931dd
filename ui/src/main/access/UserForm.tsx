// Enrols a user, or sets a new PIN for an existing one. Only the PIN's digest is sent.
import { useState, type FormEvent } from "react";

import type { User, UserRole } from "../../bindings/generated";
import { Button } from "../../components/ui/button";
import { Input } from "../../components/ui/input";
import { useCommands } from "../back-end";
import { useAppStoreApi } from "../store/app-store-provider";
import { Alert } from "./Alert";
import { pinDigest } from "./pin-digest";

export const MIN_USERNAME_LENGTH = 3;
export const MIN_PIN_LENGTH = 6;

export interface UserFormProps {
  /** The user whose PIN is changed; absent to enrol a new user. */
  user?: User;
  onUserAdded?: () => void;
  /** Only in the first-administrator dialog: the new user is an administrator who is then logged in. */
  createInitialUser?: boolean;
}

/** The first failed rule of a new user's name and PIN, or null. Lengths count UTF-16 code units. */
export function userFormProblem(username: string, pin: string, confirmation: string): string | null {
  if (username.length < MIN_USERNAME_LENGTH) return "Username must be at least 3 characters long";
  if (pin.length < MIN_PIN_LENGTH) return "Password must be at least 6 characters long";
  if (pin !== confirmation) return "Passwords do not match";
  return null;
}

export function UserForm({ user, onUserAdded, createInitialUser = false }: UserFormProps) {
  const commands = useCommands();
  const store = useAppStoreApi();
  const [username, setUsername] = useState(user?.username ?? "");
  const [pin, setPin] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [role, setRole] = useState<UserRole>(user?.role ?? (createInitialUser ? "admin" : "user"));
  const [message, setMessage] = useState("");
  const [succeeded, setSucceeded] = useState(false);

  async function submit(event: FormEvent) {
    event.preventDefault();
    // A message stays until a later failure replaces it.
    setSucceeded(false);
    const problem = userFormProblem(username, pin, confirmation);
    if (problem !== null) {
      setMessage(problem);
      return;
    }
    const logInAfterwards = user === undefined && createInitialUser;
    try {
      const digest = await pinDigest(pin);
      // Written before add_user is sent: the back end's new list arrives before its answer, and the
      // list's handler logs the new administrator in from it.
      if (logInAfterwards) store.setState({ autoLoginUserOnAdd: { username, passwordHash: digest } });
      await commands.addUser(user?.username ?? username, digest, user?.role ?? role);
      setSucceeded(true);
      onUserAdded?.();
    } catch (error) {
      store.setState({ autoLoginUserOnAdd: null });
      setMessage(String(error instanceof Error ? error.message : error));
    }
  }

  function disableUserManagement() {
    commands.setEnableUserManagement(false).catch((error: unknown) => {
      // A refusal changes nothing on the back end, so the dialog simply stays.
      console.warn("user management could not be disabled:", error);
    });
  }

  const isAdmin = role === "admin" || createInitialUser;
  return (
    <form className="grid gap-4" onSubmit={submit} noValidate>
      <div className="grid gap-2">
        <label htmlFor="username" className="text-sm font-medium">Username</label>
        <Input
          id="username"
          placeholder="Enter username"
          autoComplete="off"
          value={username}
          disabled={user !== undefined}
          onChange={(event) => setUsername(event.target.value)}
        />
      </div>
      <div className="grid gap-2">
        <label htmlFor="password" className="text-sm font-medium">{user ? "New Password" : "Password"}</label>
        <Input
          id="password"
          type="password"
          placeholder="Enter Password"
          autoComplete="new-password"
          value={pin}
          onChange={(event) => setPin(event.target.value)}
        />
      </div>
      <div className="grid gap-2">
        <label htmlFor="confirmPassword" className="text-sm font-medium">Confirm Password</label>
        <Input
          id="confirmPassword"
          type="password"
          placeholder="Confirm Password"
          autoComplete="new-password"
          value={confirmation}
          onChange={(event) => setConfirmation(event.target.value)}
        />
      </div>
      <div className="flex items-center gap-2">
        <input
          id="isAdmin"
          type="checkbox"
          className="size-4 accent-zinc-900 disabled:cursor-not-allowed disabled:opacity-50"
          checked={isAdmin}
          disabled={user !== undefined || createInitialUser}
          onChange={(event) => setRole(event.target.checked ? "admin" : "user")}
        />
        <label htmlFor="isAdmin" className="text-sm font-medium">Admin user</label>
      </div>
      {message !== "" && <Alert variant="destructive">{message}</Alert>}
      {succeeded && <Alert>{user ? "PIN successfully updated!" : "User successfully enrolled!"}</Alert>}
      <div className="flex flex-row gap-2">
        <Button type="submit">{user ? "Update PIN" : "Enroll User"}</Button>
        {createInitialUser && (
          <Button type="button" variant="secondary" onClick={disableUserManagement}>
            Disable User Management
          </Button>
        )}
      </div>
    </form>
  );
}
