// The settings dialog's "Users" tab: the user list on the left, and on the right the form that
// enrols a new user or sets the selected user's PIN.
import { useState, type ReactNode } from "react";

import { useAppStore } from "../store/app-store-provider";
import { UserForm } from "./UserForm";
import { UserList } from "./UserList";

function Card({ title, className, children }: { title: string; className: string; children: ReactNode }) {
  return (
    <section aria-label={title} className={`flex flex-col gap-4 rounded-xl border border-border bg-background p-6 shadow-sm ${className}`}>
      <h3 className="leading-none font-semibold">{title}</h3>
      {children}
    </section>
  );
}

export function UsersTab() {
  const usersList = useAppStore((s) => s.usersList);
  const [selectedName, setSelectedName] = useState<string | null>(null);
  // Looked up by name, so a user who leaves the list is no longer selected and cannot be re-created
  // by an "Update PIN" for it.
  const selected = usersList.find((user) => user.username === selectedName);
  const clearSelection = () => setSelectedName(null);

  return (
    <div className="mx-auto grid w-full max-w-4xl grid-cols-5 items-start gap-4">
      <Card title="Users" className="col-span-2">
        <UserList users={usersList} selected={selected?.username ?? null} onSelect={setSelectedName} />
      </Card>
      <Card title={selected ? "Update Password" : "Add New User"} className="col-span-3">
        {/* A fresh form, with empty fields and messages, for every change of the selection. */}
        <UserForm key={selected ? `user:${selected.username}` : "new"} user={selected} onUserAdded={clearSelection} />
      </Card>
    </div>
  );
}
