import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "./dialog";
import { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from "./tooltip";
import { Button } from "./button";

afterEach(cleanup);

describe("Dialog", () => {
  it("offers a close control labelled Close that closes it", () => {
    function Harness() {
      return (
        <Dialog defaultOpen>
          <DialogContent>
            <DialogHeader>
              <DialogTitle>Settings</DialogTitle>
              <DialogDescription>Change the units</DialogDescription>
            </DialogHeader>
            <DialogFooter>
              <Button>Save</Button>
            </DialogFooter>
          </DialogContent>
        </Dialog>
      );
    }
    render(<Harness />);
    const dialog = screen.getByRole("dialog", { name: "Settings" });
    expect(dialog).toHaveProperty("textContent", expect.stringContaining("Change the units"));

    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("Tooltip", () => {
  it("shows its text when the trigger gets keyboard focus", async () => {
    render(
      <TooltipProvider delayDuration={0}>
        <Tooltip>
          <TooltipTrigger asChild>
            <Button>Datum</Button>
          </TooltipTrigger>
          <TooltipContent>Sets the X datum</TooltipContent>
        </Tooltip>
      </TooltipProvider>,
    );
    await act(async () => {
      screen.getByRole("button", { name: "Datum" }).focus();
    });
    expect(screen.getByRole("tooltip").textContent).toBe("Sets the X datum");
  });
});
