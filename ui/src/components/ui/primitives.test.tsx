// What the project's own wrappers add to the component library: the dialog's close control,
// labelled "Close" and left out on request, and a button that submits its form only when asked to.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { Button } from "./button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "./dialog";

afterEach(cleanup);

describe("DialogContent", () => {
  function SettingsDialog({ showCloseButton }: { showCloseButton?: boolean }) {
    return (
      <Dialog defaultOpen>
        <DialogContent showCloseButton={showCloseButton}>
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

  it("offers a close control labelled Close that closes it", () => {
    render(<SettingsDialog />);
    const dialog = screen.getByRole("dialog", { name: "Settings" });
    expect(dialog).toHaveProperty("textContent", expect.stringContaining("Change the units"));

    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("leaves the close control out when asked to", () => {
    render(<SettingsDialog showCloseButton={false} />);
    screen.getByRole("dialog", { name: "Settings" });
    expect(screen.queryByRole("button", { name: "Close" })).toBeNull();
  });
});

describe("Button", () => {
  it.each([
    { name: "a plain button", button: <Button>Datum</Button>, submits: false },
    { name: "a submit button", button: <Button type="submit">Datum</Button>, submits: true },
  ])("inside a form, $name submits it: $submits", ({ button, submits }) => {
    let submitted = 0;
    render(
      <form
        onSubmit={(event) => {
          event.preventDefault();
          submitted += 1;
        }}
      >
        {button}
      </form>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Datum" }));
    expect(submitted).toBe(submits ? 1 : 0);
  });

  it("lends its look to its one child element, adding no button type", () => {
    render(
      <Button asChild variant="link">
        <a href="https://example.com/manual">Manual</a>
      </Button>,
    );
    const link = screen.getByRole("link", { name: "Manual" });
    expect(link.getAttribute("type")).toBeNull();
    expect(link.className).toContain("underline-offset-4");
    expect(screen.queryByRole("button")).toBeNull();
  });
});
