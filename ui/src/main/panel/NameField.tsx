// A measurement's name, renamed as the operator types. The field shows the back end's name, except
// while the operator is editing it: their text stays as typed until the field is left with no
// rename outstanding, when the latest event's name takes over again. A refused rename puts the
// back end's (old) name back at once and says why.
import { useRef, useState } from "react";

import { Input } from "../../components/ui/input";
import { cn } from "../../lib/cn";

export interface NameFieldProps {
  uuid: string;
  /** The name the latest event carried. */
  name: string;
  rename: (uuid: string, name: string) => Promise<unknown>;
  onRenameRefused: (error: unknown) => void;
  className?: string;
}

export function NameField({ uuid, name, rename, onRenameRefused, className }: NameFieldProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const pending = useRef(0);
  const editing = useRef(false);

  const settle = () => {
    pending.current -= 1;
    if (pending.current === 0 && !editing.current) setDraft(null);
  };

  const onChange = (text: string) => {
    setDraft(text);
    pending.current += 1;
    rename(uuid, text).then(settle, (error: unknown) => {
      settle();
      setDraft(null);
      onRenameRefused(error);
    });
  };

  return (
    <Input
      id={`name-${uuid}`}
      aria-label="Measurement name"
      className={cn("min-w-0 flex-1 border-zinc-300 bg-white shadow-none", className)}
      value={draft ?? name}
      onFocus={() => {
        editing.current = true;
      }}
      onBlur={() => {
        editing.current = false;
        if (pending.current === 0) setDraft(null);
      }}
      onChange={(event) => onChange(event.target.value)}
    />
  );
}
