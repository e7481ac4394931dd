// The dialog's frame: who sees it, which tabs it offers, and that leaving the System tab or closing
// the dialog stops the device poll.
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { FakeShell } from "../../bindings/test-support/fake-shell";
import { TooltipProvider } from "../../components/ui/tooltip";
import { createAppStore, type AppStore } from "../store/app-store";
import { renderWithStore } from "../store/test-support/render-with-store";
import { SettingsDialog } from "./SettingsDialog";

let shell: FakeShell;
let store: AppStore;

beforeEach(() => {
  shell = new FakeShell();
  shell.install();
  store = createAppStore();
});

afterEach(() => {
  cleanup();
  shell.uninstall();
});

function renderDialog() {
  renderWithStore(
    store,
    <TooltipProvider>
      <SettingsDialog
        appVersionText="v1.2.5"
        cameraTab={<p>camera content</p>}
        usersTab={<p>users content</p>}
        calibrationTab={<p>calibration content</p>}
      />
    </TooltipProvider>,
  );
}

const tabNames = () => screen.queryAllByRole("tab").map((tab) => tab.textContent);
const invoked = (cmd: string) => shell.posted.filter((m) => m.kind === "invoke" && m.cmd === cmd);

describe("SettingsDialog", () => {
  it.each<[string, { enableUserManagement: boolean; currentUser: null | { username: string; role: "user" | "admin" } }, boolean]>([
    ["user management off", { enableUserManagement: false, currentUser: null }, true],
    ["nobody logged in", { enableUserManagement: true, currentUser: null }, false],
    ["a user", { enableUserManagement: true, currentUser: { username: "u", role: "user" } }, false],
    ["an administrator", { enableUserManagement: true, currentUser: { username: "a", role: "admin" } }, true],
  ])("with %s it is shown: %s", (_name, state, shown) => {
    store.setState({ ...state, settingsOpen: true });
    renderDialog();
    expect(screen.queryByRole("dialog", { name: "Settings" }) !== null).toBe(shown);
  });

  it("offers Users only with user management, 2D Calibration only with nonlinear correction", () => {
    store.setState({ settingsOpen: true });
    renderDialog();
    expect(tabNames()).toEqual(["System", "Camera"]);
    expect(screen.getByText("v1.2.5")).toBeTruthy();
    act(() => store.setState({ enableNonlinearCorrection: true }));
    expect(tabNames()).toEqual(["System", "Camera", "2D Calibration"]);
    act(() => store.setState({ enableUserManagement: true, currentUser: { username: "a", role: "admin" } }));
    expect(tabNames()).toEqual(["System", "Camera", "Users", "2D Calibration"]);
  });

  it("falls back to System when the active calibration tab is withdrawn, and keeps its tab over closing", () => {
    store.setState({ settingsOpen: true, enableNonlinearCorrection: true });
    renderDialog();
    fireEvent.click(screen.getByRole("tab", { name: "2D Calibration" }));
    expect(screen.getByText("calibration content")).toBeTruthy();
    act(() => store.setState({ enableNonlinearCorrection: false }));
    expect(screen.getByRole("tab", { name: "System", selected: true })).toBeTruthy();
    expect(screen.queryByText("calibration content")).toBeNull();

    fireEvent.click(screen.getByRole("tab", { name: "Camera" }));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(store.getState().settingsOpen).toBe(false);
    act(() => store.setState({ settingsOpen: true }));
    expect(screen.getByRole("tab", { name: "Camera", selected: true })).toBeTruthy();
    expect(screen.getByText("camera content")).toBeTruthy();
  });

  it("leaving the System tab and closing the dialog each stop the running device poll", () => {
    store.setState({ settingsOpen: true });
    renderDialog();
    const pollId = () => {
      const payload = invoked("poll_available_ports").at(-1)!.payload as { onRefresh: string };
      return Number(payload.onRefresh.replace("__CHANNEL__:", ""));
    };
    expect(invoked("poll_available_ports")).toHaveLength(1);
    const first = pollId();
    fireEvent.click(screen.getByRole("tab", { name: "Camera" }));
    expect(invoked("stop_task").map((m) => m.payload)).toEqual([{ id: first }]);

    fireEvent.click(screen.getByRole("tab", { name: "System" }));
    expect(invoked("poll_available_ports")).toHaveLength(2);
    const second = pollId();
    expect(second).not.toBe(first);
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(store.getState().settingsOpen).toBe(false);
    expect(invoked("stop_task").map((m) => m.payload)).toEqual([{ id: first }, { id: second }]);
  });
});
