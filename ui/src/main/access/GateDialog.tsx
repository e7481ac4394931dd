// A modal that the operator cannot dismiss: Escape and clicks outside are ignored and there is no
// close control. It stays until the back end's state lifts the gate.
import type { ReactNode } from "react";

import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { cn } from "../../lib/cn";

export interface GateDialogProps {
  title: string;
  description: string;
  className?: string;
  children: ReactNode;
}

const ignore = (event: Event) => event.preventDefault();

export function GateDialog({ title, description, className, children }: GateDialogProps) {
  return (
    <Dialog open modal>
      <DialogContent
        showCloseButton={false}
        className={cn(className)}
        onEscapeKeyDown={ignore}
        onPointerDownOutside={ignore}
        onInteractOutside={ignore}
      >
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription>{description}</DialogDescription>
        </DialogHeader>
        {children}
      </DialogContent>
    </Dialog>
  );
}
